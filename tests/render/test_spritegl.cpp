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

TEST_F(SpriteGLTest, OneBytePixelsDrawLikeTheirFourByteTwin)
{
    // A ramp of coverage 15 wide (rows of odd length) by 9 high, as one byte a
    // pixel and as premultiplied white with that byte in every channel.
    const int w = 15, h = 9;
    std::vector<unsigned char> coverage(static_cast<size_t>(w * h));
    std::vector<unsigned char> rgba;
    for (int i = 0; i < w * h; ++i) {
        coverage[static_cast<size_t>(i)] = static_cast<unsigned char>((i * 37) % 256);
        rgba.insert(rgba.end(), 4, coverage[static_cast<size_t>(i)]);
    }
    auto make = [&](const std::vector<unsigned char>& pixels, Texture2D::PixelFormat format) {
        auto* texture = new Texture2D();
        EXPECT_TRUE(
            texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), format, w, h, Size(w, h), true));
        texture->autorelease();
        return texture;
    };
    Texture2D* twin = make(rgba, Texture2D::PixelFormat::RGBA8888);
    Texture2D* whole = make(coverage, Texture2D::PixelFormat::I8);
    // Blank at the first frame, then filled by two rectangles of 7 and 8 columns.
    Texture2D* patched = make(std::vector<unsigned char>(coverage.size(), 0), Texture2D::PixelFormat::I8);

    LayerColor* background = LayerColor::create(Color4B(0, 60, 120, 255));
    scene->addChild(background, -1);
    const float xs[] = {200.0f, 400.0f, 600.0f};
    Texture2D* textures[] = {twin, whole, patched};
    for (int i = 0; i < 3; ++i) {
        Sprite* sprite = Sprite::createWithTexture(textures[i]);
        sprite->setAnchorPoint(Vec2::ZERO);
        sprite->setScale(3.5f); // filtered between texels
        sprite->setPosition(Vec2(xs[i], 300.0f));
        scene->addChild(sprite);
    }
    ASSERT_NE(drawAndGrab(), nullptr);
    ASSERT_TRUE(patched->isUploaded());

    std::vector<unsigned char> left, right;
    for (int y = 0; y < h; ++y) {
        const auto row = coverage.begin() + y * w;
        left.insert(left.end(), row, row + 7);
        right.insert(right.end(), row + 7, row + w);
    }
    ASSERT_TRUE(patched->updateRegion(left.data(), 0, 0, 7, h));
    ASSERT_TRUE(patched->updateRegion(right.data(), 7, 0, 8, h));

    Image* frame = drawAndGrab();
    ASSERT_NE(frame, nullptr);
    int differing[2] = {0, 0}, inked = 0;
    for (int y = 300; y < 300 + static_cast<int>(h * 3.5f); ++y) {
        for (int x = 0; x < static_cast<int>(w * 3.5f); ++x) {
            const Rgb want = at(frame, 200 + x, y);
            inked += want.r > 0 ? 1 : 0;
            for (int k = 0; k < 2; ++k) {
                const Rgb got = at(frame, 400 + 200 * k + x, y);
                differing[k] += (got.r != want.r || got.g != want.g || got.b != want.b) ? 1 : 0;
            }
        }
    }
    EXPECT_GT(inked, 1000);
    EXPECT_EQ(differing[0], 0) << "one byte a pixel, given whole";
    EXPECT_EQ(differing[1], 0) << "one byte a pixel, given by rectangles after the upload";
}
