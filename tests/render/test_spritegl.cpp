// Sprites drawn by the GL view under a private Xvfb server, read back through
// the frame grab: a picture from a PNG, a rotated and flipped one, additive
// blending and the grey program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "glscenetest.h"

using namespace cocos2d;

namespace {

using rendertest::Rgb;

::testing::AssertionResult near(const Rgb& got, const Rgb& want)
{
    if (std::abs(got.r - want.r) <= 2 && std::abs(got.g - want.g) <= 2 && std::abs(got.b - want.b) <= 2) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got " << got << ", want " << want;
}

Texture2D* solid(Color4B color)
{
    unsigned char pixels[16 * 16 * 4];
    for (int i = 0; i < 16 * 16; ++i) {
        pixels[i * 4] = color.r;
        pixels[i * 4 + 1] = color.g;
        pixels[i * 4 + 2] = color.b;
        pixels[i * 4 + 3] = color.a;
    }
    auto* texture = new Texture2D();
    texture->initWithData(pixels, sizeof(pixels), Texture2D::PixelFormat::RGBA8888, 16, 16, Size(16, 16), true);
    texture->autorelease();
    return texture;
}

class SpriteGLTest : public rendertest::GLSceneTest {
protected:
    SpriteGLTest() : GLSceneTest("sprite test") {}
};

} // namespace

// quads.png is 64 x 64: red top left, green top right, blue bottom left,
// yellow bottom right.

TEST_F(SpriteGLTest, PictureFromAPngAndARotatedFlippedOne)
{
    Sprite* plain = Sprite::create("quads.png");
    ASSERT_NE(plain, nullptr);
    plain->setPosition(Vec2(200, 200));
    scene->addChild(plain);

    // Mirrored (green | red over yellow | blue), then turned 90 degrees clockwise.
    Sprite* turned = Sprite::create("quads.png");
    turned->setFlippedX(true);
    turned->setRotation(90.0f);
    turned->setPosition(Vec2(400, 200));
    scene->addChild(turned);

    // A frame stored turned clockwise in its texture shows upright: the top
    // half (red | green) read as a stored 32 x 64 picture is green over red.
    Sprite* packed = Sprite::createWithSpriteFrame(SpriteFrame::createWithTexture(
        plain->getTexture(), Rect(0, 0, 32, 64), true, Vec2::ZERO, Size(32, 64)));
    ASSERT_NE(packed, nullptr);
    packed->setPosition(Vec2(600, 200));
    scene->addChild(packed);

    Image* frame = drawAndGrab();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(near(at(frame, 20, 20), {0, 0, 0})) << "clear colour";
    EXPECT_TRUE(near(at(frame, 184, 216), {255, 0, 0})) << "top left";
    EXPECT_TRUE(near(at(frame, 216, 216), {0, 255, 0})) << "top right";
    EXPECT_TRUE(near(at(frame, 184, 184), {0, 0, 255})) << "bottom left";
    EXPECT_TRUE(near(at(frame, 216, 184), {255, 255, 0})) << "bottom right";
    EXPECT_TRUE(near(at(frame, 240, 200), {0, 0, 0})) << "outside the sprite";

    EXPECT_TRUE(near(at(frame, 384, 216), {255, 255, 0})) << "turned: top left";
    EXPECT_TRUE(near(at(frame, 416, 216), {0, 255, 0})) << "turned: top right";
    EXPECT_TRUE(near(at(frame, 384, 184), {0, 0, 255})) << "turned: bottom left";
    EXPECT_TRUE(near(at(frame, 416, 184), {255, 0, 0})) << "turned: bottom right";

    EXPECT_TRUE(near(at(frame, 600, 216), {0, 255, 0})) << "packed: top";
    EXPECT_TRUE(near(at(frame, 600, 184), {255, 0, 0})) << "packed: bottom";
    EXPECT_TRUE(near(at(frame, 620, 200), {0, 0, 0})) << "packed: 32 wide";
}

TEST_F(SpriteGLTest, AdditiveSpriteAddsToWhatIsBelow)
{
    Sprite* base = Sprite::createWithTexture(solid(Color4B(100, 100, 100, 255)));
    base->setScale(4.0f);  // 64 x 64 around (600, 300)
    base->setPosition(Vec2(600, 300));
    scene->addChild(base);
    Sprite* glow = Sprite::createWithTexture(solid(Color4B(120, 40, 0, 255)));
    glow->setBlendFunc(BlendFunc::ADDITIVE);
    glow->setPosition(Vec2(620, 300));  // 16 x 16, overlapping the base's right part
    scene->addChild(glow);
    Sprite* over = Sprite::createWithTexture(solid(Color4B(120, 40, 0, 255)));
    over->setPosition(Vec2(580, 300));  // the same colour, normal blending
    scene->addChild(over);

    Image* frame = drawAndGrab();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(near(at(frame, 620, 300), {220, 140, 100})) << "added";
    EXPECT_TRUE(near(at(frame, 580, 300), {120, 40, 0})) << "covered";
    EXPECT_TRUE(near(at(frame, 600, 320), {100, 100, 100})) << "base alone";
}

TEST_F(SpriteGLTest, GreyProgramKeepsColourAndOpacity)
{
    GLProgram* grey = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_GRAYSCALE);
    Sprite* a = Sprite::create("quads.png");
    a->setGLProgram(grey);
    a->setPosition(Vec2(200, 400));
    scene->addChild(a);
    Sprite* b = Sprite::create("quads.png");
    b->setGLProgram(grey);
    b->setOpacity(128);
    b->setColor(Color3B(255, 0, 255));
    b->setPosition(Vec2(400, 400));
    scene->addChild(b);

    Image* frame = drawAndGrab();
    ASSERT_NE(frame, nullptr);
    // Luminance 0.299 R + 0.587 G + 0.114 B.
    EXPECT_TRUE(near(at(frame, 184, 416), {76, 76, 76})) << "red";
    EXPECT_TRUE(near(at(frame, 216, 416), {150, 150, 150})) << "green";
    EXPECT_TRUE(near(at(frame, 184, 384), {29, 29, 29})) << "blue";
    EXPECT_TRUE(near(at(frame, 216, 384), {226, 226, 226})) << "yellow";
    // Yellow's grey 226, tinted magenta at half opacity over black.
    EXPECT_TRUE(near(at(frame, 416, 384), {113, 0, 113})) << "tinted and faded";
}
