// Batches that span textures, drawn by the GL view under a private Xvfb
// server: the frame must be the one that one draw call per run of one
// texture gives (slot limit 1, drawn by the programs' one-sampler forms), in
// both forms of the texture lookup, with
// overlapping sprites of different textures, additive blending, the grey
// program and colour layers breaking the batches; and a crowd of avatars
// whose name labels, blood bars and floating numbers join the batch of
// their sprites.

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "cocos2d.h"
#include "glscenetest.h"
#include "renderer/renderergl.h"

using namespace cocos2d;

namespace {

using rendertest::Rgb;

Texture2D* solid(Color4B color, int side = 16)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(side * side * 4));
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = color.r;
        pixels[i + 1] = color.g;
        pixels[i + 2] = color.b;
        pixels[i + 3] = color.a;
    }
    auto* texture = new Texture2D();
    texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), Texture2D::PixelFormat::RGBA8888, side,
                          side, Size(static_cast<float>(side), static_cast<float>(side)), true);
    texture->autorelease();
    return texture;
}

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool same(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

class BatchGLTest : public rendertest::GLSceneTest {
protected:
    BatchGLTest() : GLSceneTest("batch test") {}

    void TearDown() override
    {
        GLProgram::setTextureLookup(GLProgram::TextureLookup::AUTO);
        GLSceneTest::TearDown();
    }

    // The frame drawn with the given slot limit, as raw RGBA rows.
    std::vector<unsigned char> drawWithSlots(int slots)
    {
        director->getRenderer()->setTextureSlotLimit(slots);
        Image* image = drawAndGrab();
        if (!image) return {};
        lastBatches = director->getRenderer()->getDrawnBatches();
        return std::vector<unsigned char>(image->getData(), image->getData() + image->getDataLen());
    }

    Image* drawWithAllSlots()
    {
        director->getRenderer()->setTextureSlotLimit(Renderer::MAX_TEXTURE_SLOTS);
        return drawAndGrab();
    }

    size_t lastBatches = 0;
};

// Index of the first differing pixel, or -1.
long firstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return static_cast<long>(i / 4);
    }
    return -1;
}

} // namespace

TEST_F(BatchGLTest, SpanningTexturesDrawsTheSamePixelsAsOneTexturePerCall)
{
    // Overlapping sprites of ten textures at fractional places, some turned
    // and scaled and faded (filtering and blending at their edges), with an
    // additive run, grey sprites and a colour layer in the middle.
    std::vector<Texture2D*> textures;
    for (int i = 0; i < 10; ++i) {
        textures.push_back(solid(Color4B(static_cast<GLubyte>(25 * i), static_cast<GLubyte>(250 - 20 * i),
                                         static_cast<GLubyte>((70 * i) % 256), static_cast<GLubyte>(i == 3 ? 128 : 255))));
    }
    GLProgram* grey = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_GRAYSCALE);
    Node* parent = Node::create();
    scene->addChild(parent);
    uint32_t seed = 7;
    const auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int i = 0; i < 400; ++i) {
        Sprite* sprite = Sprite::createWithTexture(textures[next(10)]);
        sprite->setPosition(Vec2(static_cast<float>(next(10800)) / 10.0f + 20.0f,
                                 static_cast<float>(next(6000)) / 10.0f + 20.0f));
        if (i % 7 == 0) sprite->setRotation(static_cast<float>(next(360)));
        if (i % 5 == 0) sprite->setScale(1.0f + static_cast<float>(next(30)) / 10.0f);
        if (i % 11 == 0) sprite->setOpacity(static_cast<GLubyte>(next(256)));
        if (i >= 150 && i < 170) sprite->setBlendFunc(BlendFunc::ADDITIVE);
        if (i >= 200 && i < 230) sprite->setGLProgram(grey);
        parent->addChild(sprite);
        if (i == 300) parent->addChild(LayerColor::create(Color4B(0, 0, 200, 100), 300, 200));
    }

    for (GLProgram::TextureLookup lookup : {GLProgram::TextureLookup::BRANCHES, GLProgram::TextureLookup::INDEXED}) {
        GLProgram::setTextureLookup(lookup);
        const std::vector<unsigned char> reference = drawWithSlots(1);
        const size_t referenceBatches = lastBatches;
        const char* form = lookup == GLProgram::TextureLookup::BRANCHES ? "branches" : "indexed";
        ASSERT_FALSE(reference.empty()) << form;
        EXPECT_GT(referenceBatches, 300u) << form;
        // Every slot limit draws batches of more than one texture with the
        // form that declares every slot, the units beyond them filled.
        for (int limit : {2, 4, 8, Renderer::MAX_TEXTURE_SLOTS}) {
            const std::vector<unsigned char> spanning = drawWithSlots(limit);
            EXPECT_LT(lastBatches, referenceBatches) << form << ": " << limit;
            const long pixel = firstDifference(reference, spanning);
            EXPECT_EQ(pixel, -1) << form << ", limit " << limit << ": first different pixel at x " << pixel % 1136
                                 << ", y " << pixel / 1136;
        }
        EXPECT_LT(lastBatches, 80u) << form;
        for (GLProgram* program :
             {GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP),
              grey}) {
            EXPECT_NE(program->getProgram(1), 0u) << form << ": " << program->getName();
            EXPECT_NE(program->getProgram(1), program->getProgram()) << form << ": " << program->getName();
            for (int textures : {1, 2, 3, 5, 8, 9}) {
                const int samplers = textures == 1 ? 1 : RendererGL::getTextureUnits();
                EXPECT_EQ(program->getFormSamplers(textures), samplers) << form << ": " << program->getName();
                EXPECT_NE(program->getProgram(textures), 0u) << form << ": " << program->getName();
            }
        }
    }
}

TEST_F(BatchGLTest, OverlapsKeepPaintersOrderAcrossTexturesAndBreaks)
{
    Texture2D* red = solid(Color4B(255, 0, 0, 255));
    Texture2D* green = solid(Color4B(0, 255, 0, 255));
    Texture2D* blue = solid(Color4B(0, 0, 255, 255));
    GLProgram* grey = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_GRAYSCALE);
    struct Piece {
        Texture2D* texture;
        float x;
        BlendFunc blend;
        GLProgram* program;
    };
    // Each 16 x 16 at y 300, every one over half of the one before:
    // red, green, red, blue (additive), green (grey), red.
    const Piece pieces[] = {
        {red, 100, BlendFunc::ALPHA_PREMULTIPLIED, nullptr},  {green, 108, BlendFunc::ALPHA_PREMULTIPLIED, nullptr},
        {red, 116, BlendFunc::ALPHA_PREMULTIPLIED, nullptr},  {blue, 124, BlendFunc::ADDITIVE, nullptr},
        {green, 132, BlendFunc::ALPHA_PREMULTIPLIED, grey},   {red, 140, BlendFunc::ALPHA_PREMULTIPLIED, nullptr},
    };
    for (const Piece& p : pieces) {
        Sprite* sprite = Sprite::createWithTexture(p.texture);
        sprite->setPosition(Vec2(p.x, 300));
        sprite->setBlendFunc(p.blend);
        if (p.program) sprite->setGLProgram(p.program);
        scene->addChild(sprite);
    }
    for (GLProgram::TextureLookup lookup : {GLProgram::TextureLookup::BRANCHES, GLProgram::TextureLookup::INDEXED}) {
        GLProgram::setTextureLookup(lookup);
        Image* frame = drawWithAllSlots();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 4u) << "3 sprites | additive | grey | last";
        const char* form = lookup == GLProgram::TextureLookup::BRANCHES ? "branches" : "indexed";
        struct Probe {
            int x;
            Rgb want;
            const char* what;
        };
        const Probe probes[] = {
            {95, {255, 0, 0}, "first red alone"},
            {104, {0, 255, 0}, "green over red"},
            {112, {255, 0, 0}, "red again over green"},
            {120, {255, 0, 255}, "blue added to red"},
            {128, {150, 150, 150}, "grey of green over blue"},
            {136, {255, 0, 0}, "last red over the grey"},
        };
        for (const Probe& probe : probes) {
            const Rgb got = rendertest::GLSceneTest::at(frame, probe.x, 300);
            EXPECT_TRUE(same(got, probe.want)) << form << ": " << probe.what << ": got " << got << ", want " << probe.want;
        }
    }
}

TEST_F(BatchGLTest, AvatarsWithNamesBarsAndNumbersAreOneBatchOfTheSamePixels)
{
    // Each avatar as the world draws it: six part sheets, a blood bar (its
    // background and a cut fill), an outlined name of the TTF atlas and a
    // fading number of the bitmap font: ten textures, more than eight slots.
    // The avatars overlap, so painter's order across them shows.
    std::vector<Texture2D*> parts;
    for (int i = 0; i < 6; ++i) {
        parts.push_back(solid(Color4B(static_cast<GLubyte>(40 * i), static_cast<GLubyte>(200 - 30 * i), 90,
                                      static_cast<GLubyte>(i == 2 ? 160 : 255)),
                              24 + 4 * i));
    }
    Texture2D* barBack = solid(Color4B(30, 30, 30, 255), 8);
    Texture2D* barFill = solid(Color4B(220, 0, 0, 255), 8);
    for (int i = 0; i < 60; ++i) {
        Node* avatar = Node::create();
        avatar->setPosition(
            Vec2(60.0f + static_cast<float>(i % 12) * 41.5f, 80.0f + static_cast<float>(i / 12) * 57.25f));
        scene->addChild(avatar);
        for (size_t p = 0; p < parts.size(); ++p) {
            Sprite* part = Sprite::createWithTexture(parts[p]);
            part->setPosition(Vec2(static_cast<float>(p % 3) * 5.0f, static_cast<float>(p) * 4.0f));
            avatar->addChild(part);
        }
        Sprite* back = Sprite::createWithTexture(barBack);
        back->setScale(7.5f, 1.0f);
        back->setPosition(Vec2(0.0f, 48.0f));
        avatar->addChild(back, 99);
        Sprite* fill = Sprite::createWithTexture(barFill, Rect(0.0f, 0.0f, static_cast<float>(1 + i % 8), 6.0f));
        fill->setAnchorPoint(Vec2(0.0f, 0.5f));
        fill->setScale(7.0f, 1.0f);
        fill->setPosition(Vec2(-28.0f, 48.0f));
        avatar->addChild(fill, 99);
        Label* name = Label::createWithTTF("Player" + std::to_string(i), kDejaVu, 12);
        ASSERT_NE(name, nullptr);
        name->enableOutline(Color4B(0, 0, 0, 255), 1);
        name->setTextColor(Color4B(255, 255, 160, 255));
        name->setPosition(Vec2(0.5f, -22.0f));
        avatar->addChild(name, 100);
        Label* number = Label::createWithBMFont("digits.fnt", std::to_string(100 + i));
        ASSERT_NE(number, nullptr);
        number->setPosition(Vec2(8.0f, 30.0f + static_cast<float>(i % 5) * 3.5f));
        number->setOpacity(static_cast<GLubyte>(255 - 4 * i));
        avatar->addChild(number, 20);
    }

    for (GLProgram::TextureLookup lookup : {GLProgram::TextureLookup::BRANCHES, GLProgram::TextureLookup::INDEXED}) {
        GLProgram::setTextureLookup(lookup);
        const char* form = lookup == GLProgram::TextureLookup::BRANCHES ? "branches" : "indexed";
        // Every label page and every sprite texture in a draw of its own.
        const std::vector<unsigned char> alone = drawWithSlots(1);
        EXPECT_GT(lastBatches, 60u * 9u) << form;
        const std::vector<unsigned char> eight = drawWithSlots(8);
        EXPECT_GT(lastBatches, 30u) << form << ": eight slots break at about every avatar";
        const std::vector<unsigned char> batched = drawWithSlots(Renderer::MAX_TEXTURE_SLOTS);
        EXPECT_EQ(lastBatches, 1u) << form;
        ASSERT_FALSE(alone.empty()) << form;
        long pixel = firstDifference(alone, batched);
        EXPECT_EQ(pixel, -1) << form << ": first different pixel at x " << pixel % 1136 << ", y " << pixel / 1136;
        pixel = firstDifference(alone, eight);
        EXPECT_EQ(pixel, -1) << form << ": eight slots: first different pixel at x " << pixel % 1136 << ", y "
                             << pixel / 1136;
    }
}

namespace {

// A picture whose every pixel differs from its neighbours, so filtering and
// the texels read at each edge show in the frame.
Texture2D* patterned(int wide, int high)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(wide * high * 4));
    for (int y = 0; y < high; ++y) {
        for (int x = 0; x < wide; ++x) {
            unsigned char* p = &pixels[static_cast<size_t>((y * wide + x) * 4)];
            p[0] = static_cast<unsigned char>(x * 37 + y * 11);
            p[1] = static_cast<unsigned char>(x * 5 + y * 53);
            p[2] = static_cast<unsigned char>((x ^ y) * 29);
            p[3] = 255;
        }
    }
    auto* texture = new Texture2D();
    texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), Texture2D::PixelFormat::RGBA8888, wide,
                          high, Size(static_cast<float>(wide), static_cast<float>(high)), true);
    texture->autorelease();
    return texture;
}

// Sprites of pictures with and without power-of-two sides (1 to 64 texels),
// magnified, turned and at fractional places, so every edge of every
// picture is filtered; then a label, whose glyph page fills by regions.
void buildEdgeScene(Scene* scene)
{
    scene->removeAllChildren();
    const int sides[][2] = {{16, 16}, {1, 1}, {2, 7}, {64, 30}, {30, 32}, {5, 5}, {1, 9}, {8, 4}};
    float x = 40.0f;
    int i = 0;
    for (const auto& side : sides) {
        Sprite* sprite = Sprite::createWithTexture(patterned(side[0], side[1]));
        sprite->setPosition(Vec2(x + 0.37f, 300.61f));
        sprite->setScale(i % 2 ? 3.3f : 4.0f);
        if (i % 3 == 1) sprite->setRotation(17.0f * static_cast<float>(i));
        scene->addChild(sprite);
        // A part of the picture: its edges lie inside, not at the border.
        if (side[0] > 2 && side[1] > 2) {
            Sprite* part = Sprite::createWithTexture(
                sprite->getTexture(), Rect(1, 1, static_cast<float>(side[0] - 2), static_cast<float>(side[1] - 2)));
            part->setPosition(Vec2(x + 0.5f, 450.25f));
            part->setScale(5.0f);
            scene->addChild(part);
        }
        x += 130.0f;
        ++i;
    }
    Label* label = Label::createWithTTF("Edges Wg|", kDejaVu, 40.0f);
    label->setPosition(Vec2(500.3f, 120.7f));
    label->setScale(1.7f);
    scene->addChild(label);
}

} // namespace

// Under the software rasteriser every picture is stored without a
// power-of-two side (one or two texels repeating its last column or row);
// a frame of pictures of every kind of size, magnified so each edge is
// filtered, is the frame of the same pictures stored as they are, give or
// take the last step of a few filtered pixels.
TEST_F(BatchGLTest, PaddedPicturesDrawTheSamePixelsAsUnpadded)
{
    ASSERT_TRUE(Texture2D::padsPowerOfTwoSides()) << "the GL view under Mesa's llvmpipe pads";
    std::vector<unsigned char> frames[2];
    for (bool pad : {false, true}) {
        Texture2D::setPadsPowerOfTwoSides(pad);
        FontAtlasCache::purgeCachedData();
        buildEdgeScene(scene);
        Image* image = drawWithAllSlots();
        ASSERT_NE(image, nullptr);
        frames[pad] = std::vector<unsigned char>(image->getData(), image->getData() + image->getDataLen());
        auto* sixteen = static_cast<Sprite*>(scene->getChildren().front())->getTexture();
        EXPECT_EQ(sixteen->getStorageWide(), pad ? 17 : 16);
    }
    Texture2D::setPadsPowerOfTwoSides(true);
    // Texture coordinates measured against 17 instead of 16 texels round a
    // little differently: a handful of filtered pixels may move by one step.
    ASSERT_EQ(frames[0].size(), frames[1].size());
    size_t differing = 0;
    for (size_t i = 0; i < frames[0].size(); ++i) {
        const int step = std::abs(int(frames[0][i]) - int(frames[1][i]));
        EXPECT_LE(step, 1) << "pixel at x " << (i / 4) % 1136 << ", y " << (i / 4) / 1136;
        if (step != 0) ++differing;
    }
    EXPECT_LT(differing, 50u);
}

// After a batch of textures of mixed sizes, every unit the every-slot form
// declares holds a texture whose sides are not powers of two (the filler
// beyond the batch's own): the one kind a software rasteriser then meets,
// whatever the batch holds.
TEST_F(BatchGLTest, EveryDeclaredUnitHoldsATextureOfOneKind)
{
    for (const auto& side : std::vector<std::pair<int, int>>{{16, 16}, {32, 20}, {30, 20}}) {
        Sprite* sprite = Sprite::createWithTexture(patterned(side.first, side.second));
        sprite->setPosition(Vec2(static_cast<float>(100 + side.first * 5), 300));
        scene->addChild(sprite);
    }
    ASSERT_NE(drawWithAllSlots(), nullptr);
    ASSERT_EQ(director->getRenderer()->getDrawnBatches(), 1u);
    const int units = RendererGL::getTextureUnits();
    ASSERT_GT(units, 3);
    const auto powerOfTwo = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
    for (int unit = 0; unit < units; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        GLint wide = 0, high = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &wide);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &high);
        EXPECT_GT(wide, 0) << "unit " << unit;
        EXPECT_FALSE(powerOfTwo(wide) || powerOfTwo(high)) << "unit " << unit << ": " << wide << " x " << high;
    }
    glActiveTexture(GL_TEXTURE0);
}
