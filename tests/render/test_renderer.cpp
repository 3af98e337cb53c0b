// The draw pass seen through the headless records: order, batching, culling.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cocos2d.h"
#include "drawfixture.h"

using namespace cocos2d;
using rendertest::DrawTest;
using rendertest::solidTexture;

namespace {

// Builds small scenes, draws them with frame() and reads back what the renderer kept: records,
// vertices, batches and counts. This helper gives a sprite a name that comes back through
// drawnNames(), so draw order can be compared as a list of strings. A scene change shows in those
// results only after the next frame(), while a new texture slot limit regroups the last frame at
// once. Tests that draw several scenes retain their textures and own programs, since removing the
// sprites would otherwise drop them. The last test needs no scene and feeds commands straight to a
// renderer of its own.
Sprite* named(Texture2D* texture, const std::string& name, const Vec2& position = Vec2(100, 100))
{
    Sprite* sprite = Sprite::createWithTexture(texture);
    sprite->setName(name);
    sprite->setPosition(position);
    return sprite;
}

} // namespace

// Children are added with their z values mixed, so the expected list can only come from sorting:
// negative z first, then the parent itself, then zero and above.
TEST_F(DrawTest, NegativeZBeforeTheParentAndTiesByArrival)
{
    Texture2D* texture = solidTexture(4, 4, Color4B::WHITE);
    Sprite* parent = named(texture, "parent");
    scene->addChild(parent);
    parent->addChild(named(texture, "plus1-a"), 1);
    parent->addChild(named(texture, "minus1-a"), -1);
    parent->addChild(named(texture, "zero"), 0);
    parent->addChild(named(texture, "minus1-b"), -1);
    parent->addChild(named(texture, "plus1-b"), 1);
    parent->addChild(named(texture, "minus2"), -2);
    frame();
    EXPECT_EQ(drawnNames(), (std::vector<std::string>{"minus2", "minus1-a", "minus1-b", "parent", "zero", "plus1-a",
                                                      "plus1-b"}));

    // A reordered child arrives anew among its equals.
    parent->reorderChild(parent->getChildByName("plus1-a"), 1);
    // The z value stays 1, yet plus1-a now follows plus1-b: reordering renews the arrival even
    // when z does not change.
    frame();
    EXPECT_EQ(drawnNames(), (std::vector<std::string>{"minus2", "minus1-a", "minus1-b", "parent", "zero", "plus1-b",
                                                      "plus1-a"}));
}

TEST_F(DrawTest, GlobalZOrderSortsTheListStably)
{
    Texture2D* texture = solidTexture(4, 4, Color4B::WHITE);
    for (const char* name : {"a", "b", "c", "d"}) scene->addChild(named(texture, name));
    // The global values are c = -1, b and d = 0, a = 2. The tie between b and d keeps their scene
    // order, which is what a stable sort means here.
    scene->getChildByName("c")->setGlobalZOrder(-1.0f);
    scene->getChildByName("a")->setGlobalZOrder(2.0f);
    frame();
    EXPECT_EQ(drawnNames(), (std::vector<std::string>{"c", "b", "d", "a"}));
    // The quads follow the records: the first batch starts with c's quad.
    ASSERT_FALSE(renderer()->getVertices().empty());
    // Sorting moves quads but changes no texture, program or blend function, so nothing splits the
    // batch.
    EXPECT_EQ(renderer()->getBatches().size(), 1u) << "same state, so still one batch";
}

TEST_F(DrawTest, SortedFramesInARowEachDrawOnlyTheirOwnQuadsInOrder)
{
    // The sort reuses its buffers from frame to frame: neither an earlier
    // sorted frame's quads nor its order may leak into the next frame.
    Texture2D* texture = solidTexture(4, 4, Color4B::WHITE);
    const char* names[] = {"a", "b", "c", "d"};
    // The sprites stand 10 apart, so the x of the first vertex tells which sprite's quad leads the
    // buffer.
    for (int i = 0; i < 4; ++i) scene->addChild(named(texture, names[i], Vec2(100.0f + 10.0f * float(i), 100)));
    // Reads the bottom left corner, which is the centre minus 2 for a 4 x 4 texture. The buffer
    // must not be empty when this is called.
    const auto firstX = [this] { return renderer()->getVertices().front().bl.vertices.x; };

    scene->getChildByName("d")->setGlobalZOrder(-1.0f);
    frame();
    EXPECT_EQ(drawnNames(), (std::vector<std::string>{"d", "a", "b", "c"}));
    EXPECT_EQ(renderer()->getVertices().size(), 4u);
    // d stands at 100 + 3 * 10 = 130, so its left edge is 128.
    EXPECT_FLOAT_EQ(firstX(), 128.0f);

    // d goes back to zero while b is lifted forward, so an order kept from the frame before would
    // put the wrong quad first.
    scene->getChildByName("d")->setGlobalZOrder(0.0f);
    scene->getChildByName("b")->setGlobalZOrder(-2.0f);
    // Moving b as well shows that its vertices are fresh: 300 - 2 gives the 298 checked below,
    // while a stale quad would still hold 98.
    scene->getChildByName("b")->setPositionY(300.0f);
    frame();
    EXPECT_EQ(drawnNames(), (std::vector<std::string>{"b", "a", "c", "d"}));
    ASSERT_EQ(renderer()->getVertices().size(), 4u);
    EXPECT_FLOAT_EQ(firstX(), 108.0f);
    EXPECT_FLOAT_EQ(renderer()->getVertices().front().bl.vertices.y, 298.0f);

    // With every global z back at zero the plain scene order must return, with a at 100 - 2 = 98
    // in front.
    scene->getChildByName("b")->setGlobalZOrder(0.0f);
    frame();
    EXPECT_EQ(drawnNames(), (std::vector<std::string>{"a", "b", "c", "d"}));
    ASSERT_EQ(renderer()->getVertices().size(), 4u);
    EXPECT_FLOAT_EQ(firstX(), 98.0f);
}

// Each case spells a scene as a string and states how many draw calls it should take. Sprites stay
// in scene order, so a batch can only grow with the next node and breaks where that node does not
// fit.
TEST_F(DrawTest, BatchesBreakOnProgramBlendAndFullSlotsNeverOnTheTextureAlone)
{
    // Nine textures, one more than a batch's slots; held here: each case
    // drops the sprites of the one before.
    std::vector<Texture2D*> textures;
    for (int i = 0; i < 9; ++i) {
        textures.push_back(solidTexture(4, 4, Color4B(static_cast<GLubyte>(20 * i), 0, 0, 255), "t" + std::to_string(i)));
        textures.back()->retain();
    }
    GLProgramCache* programs = GLProgramCache::getInstance();
    GLProgram* grey = programs->getGLProgram(GLProgram::SHADER_NAME_POSITION_GRAYSCALE);
    ASSERT_NE(grey, nullptr);
    // A program that reads only CC_Texture0 draws one texture per call.
    GLProgram* single = GLProgram::createWithFragmentSource(
        "#version 120\nvarying vec2 v_texCoord;\nuniform sampler2D CC_Texture0;\n"
        "void main() { gl_FragColor = texture2D(CC_Texture0, v_texCoord); }\n");
    ASSERT_NE(single, nullptr);
    // The program is used by a case late in the table, after many frames, so the test keeps its
    // own reference until the end.
    single->retain();
    EXPECT_EQ(single->getTextureSlots(), 1);

    struct Case {
        const char* what;
        // One letter per node: a digit is a sprite of that texture; g and h
        // grey sprites of textures 1 and 2; + an additive sprite of texture 1;
        // o and p sprites of textures 1 and 2 with the one-texture program;
        // c a colour layer.
        std::string nodes;
        size_t drawCalls;
    };
    // In "123456780" textures 1 to 8 fill the slots and texture 0 opens the second batch. In
    // "opop" each node changes the texture of a program with one slot, which makes four. In
    // "1c2c1" sprites and layers alternate, so none of the five can join its neighbour.
    const Case cases[] = {
        {"one texture", "1111111111", 1},
        {"texture change", "1111122222", 1},
        {"interleaved textures", "12121", 1},
        {"eight textures fill the slots", "12345678", 1},
        {"a ninth breaks", "123456780", 2},
        {"the new batch starts with the ninth and takes the first again", "1234567801", 2},
        {"program change breaks", "11gg11", 3},
        {"grey sprites of two textures", "ghgh", 1},
        {"blend change breaks", "11++1", 3},
        {"one-texture program breaks on its texture", "opop", 4},
        {"colour layers between sprites", "1c2c1", 5},
        {"colour layers together", "cc", 1},
        {"empty scene", "", 0},
    };
    // The cases fill eight slots, as a driver with eight texture units has.
    renderer()->setTextureSlotLimit(8);
    for (const Case& c : cases) {
        scene->removeAllChildren();
        // Counts colour layers too, since each of them draws one quad.
        size_t sprites = 0;
        for (char kind : c.nodes) {
            if (kind == 'c') {
                scene->addChild(LayerColor::create(Color4B(0, 0, 255, 255), 50, 50));
                ++sprites;
                continue;
            }
            // The default serves g, o and +, which all use texture 1. Digits stop at 8, the last
            // index of the nine textures.
            int texture = 1;
            if (kind >= '0' && kind <= '8') texture = kind - '0';
            if (kind == 'h' || kind == 'p') texture = 2;
            Sprite* sprite = named(textures[static_cast<size_t>(texture)], std::string(1, kind));
            if (kind == 'g' || kind == 'h') sprite->setGLProgram(grey);
            if (kind == 'o' || kind == 'p') sprite->setGLProgram(single);
            if (kind == '+') sprite->setBlendFunc(BlendFunc::ADDITIVE);
            scene->addChild(sprite);
            ++sprites;
        }
        frame();
        EXPECT_EQ(renderer()->getDrawnBatches(), c.drawCalls) << c.what;
        EXPECT_EQ(renderer()->getDrawnQuads(), sprites) << c.what;
        EXPECT_TRUE(rendertest::slotsMatchTheRecords(*renderer())) << c.what;
        // Adding up the batches shows that no quad is lost or counted twice where one batch ends
        // and the next begins.
        size_t quads = 0;
        for (const auto& batch : renderer()->getBatches()) quads += batch.quadCount;
        EXPECT_EQ(quads, sprites) << c.what;
    }
    single->release();
    // The last case is the empty scene, so no sprite is left that draws with these textures.
    for (Texture2D* texture : textures) texture->release();
}

TEST_F(DrawTest, RandomOrderSceneOfFourTexturesIsOneDrawCallInPaintersOrder)
{
    // 5,000 sprites of 4 textures under one parent in random order, some
    // lifted by global z: the draw order is the scene order (then global z)
    // whatever the textures.
    std::vector<Texture2D*> textures;
    for (int i = 0; i < 4; ++i) {
        textures.push_back(solidTexture(32, 32, Color4B(static_cast<GLubyte>(60 * i), 90, 128, 255), "b" + std::to_string(i)));
    }
    Node* parent = Node::create();
    scene->addChild(parent);
    // A fixed seed makes the scene repeatable. The result is taken from the high bits because the
    // low bits of such a generator repeat after short periods, and the unsigned multiplication
    // wraps by rule.
    uint32_t seed = 1;
    const auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    std::vector<std::string> expected;
    std::vector<std::string> lifted;
    for (int i = 0; i < 5000; ++i) {
        // Centres lie in 30 to 929 by 30 to 609 and the sprites are 32 wide, so none is culled and
        // all 5,000 must be drawn. The compiler may order the next() calls in the arguments as it
        // likes; the expected list depends only on names.
        Sprite* sprite = named(textures[next(4)], std::to_string(i),
                               Vec2(static_cast<float>(next(900) + 30), static_cast<float>(next(580) + 30)));
        // Lifts sprites 999, 1999, 2999, 3999 and 4999.
        if (i % 1000 == 999) {
            sprite->setGlobalZOrder(1.0f);
            lifted.push_back(sprite->getName());
        } else {
            expected.push_back(sprite->getName());
        }
        parent->addChild(sprite);
    }
    // The lifted sprites share one global z, so they come after all the others and keep their
    // scene order among themselves.
    expected.insert(expected.end(), lifted.begin(), lifted.end());
    frame();
    EXPECT_LE(renderer()->getDrawnBatches(), 8u);
    EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
    ASSERT_EQ(renderer()->getBatches().size(), 1u);
    // The textures alternate at random, yet each takes just one slot in the batch.
    EXPECT_EQ(renderer()->getBatches()[0].textureCount, 4);
    EXPECT_EQ(renderer()->getDrawnQuads(), 5000u);
    EXPECT_EQ(drawnNames(), expected);
    EXPECT_TRUE(rendertest::slotsMatchTheRecords(*renderer()));
}

// Textures of one kind (pixel format, power-of-two sides) take the same slots
// whatever order they come in, so a software rasteriser meets one
// combination of kinds per set of kinds instead of one per order.
TEST_F(DrawTest, ABatchGivesItsTexturesSlotsInTheOrderOfTheirKind)
{
    // One byte per pixel for the I8 format: 16 * 8 = 128 bytes.
    const std::vector<unsigned char> coverage(16 * 8, 200);
    auto* mask = new Texture2D();
    mask->initWithData(coverage.data(), static_cast<ssize_t>(coverage.size()), Texture2D::PixelFormat::I8, 16, 8,
                       Size(16, 8), true);
    mask->autorelease();
    Texture2D* square = solidTexture(32, 32, Color4B::RED, "square");  // both sides powers of two
    Texture2D* wide = solidTexture(32, 20, Color4B::GREEN, "wide");    // width only
    Texture2D* odd = solidTexture(30, 20, Color4B::BLUE, "odd");       // neither
    Texture2D* odd2 = solidTexture(6, 6, Color4B::WHITE, "odd2");      // neither
    // Kept past the frames' autorelease pools: each case draws them again.
    for (Texture2D* texture : {mask, square, wide, odd, odd2}) texture->retain();
    struct Case {
        std::vector<Texture2D*> order;
    };
    // The third case draws seven sprites with five textures: square and odd come back and must
    // reuse their slots, so the count stays at five.
    const std::vector<Case> cases = {
        {{mask, square, odd, wide, odd2}},
        {{odd2, wide, square, odd, mask}},
        {{square, odd, mask, odd2, wide, square, odd}},
    };
    for (const Case& c : cases) {
        scene->removeAllChildren();
        for (size_t i = 0; i < c.order.size(); ++i) {
            scene->addChild(named(c.order[i], std::to_string(i), Vec2(40.0f + 40.0f * static_cast<float>(i), 100)));
        }
        frame();
        ASSERT_EQ(renderer()->getBatches().size(), 1u);
        const Renderer::Batch& batch = renderer()->getBatches()[0];
        ASSERT_EQ(batch.textureCount, 5);
        // RGBA before I8; within a format, neither side a power of two, then
        // the height only, the width only, both. Equal kinds keep first use.
        EXPECT_TRUE(batch.textures[0] == odd || batch.textures[0] == odd2);
        EXPECT_TRUE(batch.textures[1] == odd || batch.textures[1] == odd2);
        EXPECT_EQ(batch.textures[2], wide);
        EXPECT_EQ(batch.textures[3], square);
        EXPECT_EQ(batch.textures[4], mask);
        EXPECT_TRUE(rendertest::slotsMatchTheRecords(*renderer()));
        std::vector<std::string> expected;
        for (size_t i = 0; i < c.order.size(); ++i) expected.push_back(std::to_string(i));
        // Slots may be shuffled by kind, but the sprites must still be drawn in the order they
        // were added.
        EXPECT_EQ(drawnNames(), expected) << "painter's order";
    }
    scene->removeAllChildren();
    for (Texture2D* texture : {mask, square, wide, odd, odd2}) texture->release();
}

TEST_F(DrawTest, LoweringTheSlotLimitBatchesTheFrameAgain)
{
    Texture2D* t1 = solidTexture(4, 4, Color4B::WHITE, "t1");
    Texture2D* t2 = solidTexture(4, 4, Color4B::RED, "t2");
    // The runs of one texture are t1, t2, t1, t2 t2, t1: five batches with one slot, and a single
    // batch when both textures have a slot.
    for (Texture2D* texture : {t1, t2, t1, t2, t2, t1}) scene->addChild(named(texture, "s"));
    frame();
    EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
    // One slot: a batch per run of one texture, as a driver with one unit needs.
    renderer()->setTextureSlotLimit(1);
    // No frame() comes between the setter and this check: changing the limit regroups the quads
    // already collected.
    EXPECT_EQ(renderer()->getDrawnBatches(), 5u);
    EXPECT_TRUE(rendertest::slotsMatchTheRecords(*renderer()));
    // A new frame must be built under the same limit, not only the regrouped one.
    frame();
    EXPECT_EQ(renderer()->getDrawnBatches(), 5u);
    renderer()->setTextureSlotLimit(0);
    EXPECT_EQ(renderer()->getTextureSlotLimit(), 1) << "clamped";
    renderer()->setTextureSlotLimit(100);
    EXPECT_EQ(renderer()->getTextureSlotLimit(), Renderer::MAX_TEXTURE_SLOTS);
    // Back to one batch, again without a new frame, as two textures fit in the raised limit.
    EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
}

TEST_F(DrawTest, SpritesWhollyOutsideTheVisibleRectAreCulled)
{
    Texture2D* texture = solidTexture(20, 20, Color4B::WHITE);
    struct Case {
        const char* name;
        Vec2 position;  // centre; the sprite is 20 x 20
        bool drawn;
    };
    // The visible rectangle is 960 x 640 and a sprite reaches 10 from its centre. At x = -10.5 the
    // right edge is at -0.5, outside; at -9 it is at 1, inside. At x = 971 the left edge is at
    // 961, outside; at 969 it is at 959, inside.
    const Case cases[] = {
        {"inside", Vec2(480, 320), true},
        {"left-out", Vec2(-10.5f, 320), false},
        {"left-partly", Vec2(-9, 320), true},
        {"right-out", Vec2(971, 320), false},
        {"right-partly", Vec2(969, 320), true},
        {"below-out", Vec2(480, -11), false},
        {"above-out", Vec2(480, 651), false},
        {"above-partly", Vec2(480, 645), true},
    };
    for (const Case& c : cases) scene->addChild(named(texture, c.name, c.position));
    // Moved off screen by its parent, and a big one whose centre is off screen.
    Node* holder = Node::create();
    holder->setPosition(Vec2(2000, 0));
    // Its own position is the middle of the view, but the parent carries it to x = 2480. Culling
    // by the local position would draw it.
    holder->addChild(named(texture, "moved-out", Vec2(480, 320)));
    scene->addChild(holder);
    Sprite* big = named(texture, "scaled-in", Vec2(-100, 320));
    // Scaled to 400 x 400 it spans x from -300 to 100. Testing only the centre, or the unscaled
    // size, would drop it.
    big->setScale(20.0f);
    scene->addChild(big);
    frame();

    std::vector<std::string> expected;
    for (const Case& c : cases) {
        if (c.drawn) expected.push_back(c.name);
    }
    expected.push_back("scaled-in");
    EXPECT_EQ(drawnNames(), expected);
    // The four cases marked as out plus moved-out.
    EXPECT_EQ(renderer()->getCulledCount(), 5u);
}

TEST_F(DrawTest, RecordsTellWhatWasDrawn)
{
    Sprite* fromFile = Sprite::create("quads.png");
    ASSERT_NE(fromFile, nullptr);
    fromFile->setPosition(Vec2(100, 200));
    fromFile->setColor(Color3B(255, 128, 0));
    fromFile->setOpacity(200);
    scene->addChild(fromFile);

    Sprite* grey = named(solidTexture(10, 6, Color4B::WHITE, "made-in-memory"), "grey", Vec2(300, 300));
    grey->setGLProgram(GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_GRAYSCALE));
    grey->setBlendFunc(BlendFunc::ADDITIVE);
    grey->setScale(2.0f);
    scene->addChild(grey);

    Sprite* hidden = named(solidTexture(4, 4, Color4B::WHITE), "hidden");
    // This sprite has a texture and stands inside the view, so only its visibility keeps it out of
    // the records.
    hidden->setVisible(false);
    scene->addChild(hidden);
    scene->addChild(Sprite::create());  // no texture: draws nothing
    Sprite* emptyFrame = Sprite::createWithSpriteFrame(SpriteFrame::createWithTexture(nullptr, Rect::ZERO));
    ASSERT_NE(emptyFrame, nullptr) << "a frame without texture is legal";
    scene->addChild(emptyFrame);
    frame();

    // Five nodes were added, but the hidden one and the two without a texture leave no record. The
    // check also guards the two index reads below.
    ASSERT_EQ(records().size(), 2u);
    const Renderer::Record& a = records()[0];
    EXPECT_EQ(a.textureKey, std::string(QUENMAR_TEST_DATA) + "/quads.png") << "full path";
    EXPECT_EQ(a.owner, fromFile);
    // The record's position is the lower left corner, not the centre: 100 - 32 and 200 - 32 for a
    // 64 x 64 picture.
    EXPECT_EQ(a.position, Vec2(68, 168));
    EXPECT_EQ(a.size, Size(64, 64));
    EXPECT_EQ(a.color, Color3B(255, 128, 0));
    EXPECT_EQ(a.opacity, 200);
    EXPECT_EQ(a.programName, GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    EXPECT_EQ(a.blendFunc, BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_EQ(a.quadCount, 1u);
    // Premultiplied texture: the vertex colour carries the opacity.
    EXPECT_EQ(a.quad.tl.colors, Color4B(200, 100, 0, 200));

    const Renderer::Record& b = records()[1];
    EXPECT_EQ(b.textureKey, "made-in-memory");
    // The scale of 2 makes 10 x 6 into 20 x 12, so the corner is at 300 - 10 and 300 - 6.
    EXPECT_EQ(b.position, Vec2(290, 294));
    EXPECT_EQ(b.size, Size(20, 12));
    EXPECT_EQ(b.programName, GLProgram::SHADER_NAME_POSITION_GRAYSCALE);
    EXPECT_EQ(b.blendFunc, BlendFunc::ADDITIVE);
}

TEST_F(DrawTest, DirectorSetsTheCullRectFromTheView)
{
    // The design size changes after the fixture is set up, so a rectangle remembered from before
    // would fail the comparison.
    view->setDesignResolutionSize(480, 320, ResolutionPolicy::NO_BORDER);
    frame();
    EXPECT_EQ(renderer()->getVisibleRect(), view->getVisibleRect());
    EXPECT_EQ(renderer()->getRenderCount(), director->getTotalFrames());
}

TEST_F(DrawTest, DirectorOwnsTheTextureCacheAndPumpsIt)
{
    TextureCache* cache = director->getTextureCache();
    ASSERT_NE(cache, nullptr);
    // The callback writes to this local by reference. It runs inside frame(), on this thread, so
    // the loop can read it without a lock.
    Texture2D* delivered = nullptr;
    ASSERT_TRUE(cache->addImageAsync("small.png", [&](Texture2D* t) { delivered = t; }));
    // The decode is on the loader thread; frames deliver it. The deadline
    // only fails a hung test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!delivered && std::chrono::steady_clock::now() < deadline) {
        frame(1.0f / 60.0f);
        // Gives the loader thread a chance to run between frames.
        std::this_thread::yield();
    }
    ASSERT_NE(delivered, nullptr);
    EXPECT_EQ(cache->getTextureForKey("small.png"), delivered);
}

// A batch counts as opaque only if texture, opacity, blend function and program together leave
// nothing of what is below. Each case but the last starts from an opaque sprite and changes one of
// them.
TEST_F(DrawTest, OnlyBatchesThatCoverWhatIsBelowAreMarkedOpaque)
{
    Texture2D* solid = solidTexture(4, 4, Color4B::WHITE, "solid");
    Texture2D* seeThrough = solidTexture(4, 4, Color4B(100, 100, 100, 100), "see-through");
    solid->retain();
    seeThrough->retain();
    GLProgram* grey = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_GRAYSCALE);
    // Its alpha of 0.5 is written in the shader, so neither the texture nor the vertex colour
    // reveals it. The flag must stay off although both are fully opaque.
    GLProgram* custom = GLProgram::createWithFragmentSource(
        "#version 120\nvoid main() { gl_FragColor = vec4(cc_texel(vec2(0.0)).rgb, 0.5); }\n");
    custom->retain();
    struct Case {
        const char* what;
        bool seeThroughTexture;
        GLubyte opacity;
        BlendFunc blend;
        GLProgram* program;
        bool opaque;
    };
    // A null program leaves the sprite with its default one. In the last row texture and opacity
    // both let light through, but with blending off the source simply replaces what is below.
    const Case cases[] = {
        {"opaque texture, premultiplied blend", false, 255, BlendFunc::ALPHA_PREMULTIPLIED, nullptr, true},
        {"opaque texture, straight alpha blend", false, 255, BlendFunc::ALPHA_NON_PREMULTIPLIED, nullptr, true},
        {"grey program", false, 255, BlendFunc::ALPHA_PREMULTIPLIED, grey, true},
        {"faded", false, 254, BlendFunc::ALPHA_PREMULTIPLIED, nullptr, false},
        {"additive", false, 255, BlendFunc::ADDITIVE, nullptr, false},
        {"texture with alpha", true, 255, BlendFunc::ALPHA_PREMULTIPLIED, nullptr, false},
        {"a program that sets its own alpha", false, 255, BlendFunc::ALPHA_PREMULTIPLIED, custom, false},
        {"blending off", true, 100, BlendFunc::DISABLE, nullptr, true},
    };
    for (const Case& c : cases) {
        scene->removeAllChildren();
        Sprite* sprite = named(c.seeThroughTexture ? seeThrough : solid, "s");
        sprite->setOpacity(c.opacity);
        sprite->setBlendFunc(c.blend);
        // Set only when the case names a program, because null here means no change.
        if (c.program) sprite->setGLProgram(c.program);
        scene->addChild(sprite);
        frame();
        ASSERT_EQ(renderer()->getBatches().size(), 1u) << c.what;
        EXPECT_EQ(renderer()->getBatches()[0].opaque, c.opaque) << c.what;
    }
    // One quad with alpha makes its whole batch blend.
    scene->removeAllChildren();
    scene->addChild(named(solid, "a"));
    scene->addChild(named(seeThrough, "b"));
    scene->addChild(named(solid, "c"));
    frame();
    // All three share one batch, so the flag must account for every quad in it, not just the first
    // or the last.
    ASSERT_EQ(renderer()->getBatches().size(), 1u);
    EXPECT_FALSE(renderer()->getBatches()[0].opaque);
    custom->release();
    seeThrough->release();
    solid->release();
}

// The same corners go in once as a ready quad and once as a rectangle, and the two results are
// compared corner by corner.
TEST(RendererRectsTest, ARectangleWritesTheQuadOfItsCorners)
{
    // Text hands the renderer rectangles: each must come out as the quad a
    // node would have handed for the same corners, texture points and colour.
    Mat4 transform = Mat4::rotationZ(0.6f);
    // Uneven scales and a mirrored y axis, on top of the rotation, make a swapped corner or a
    // missed part of the transform show up.
    transform.scale(1.5f, -0.75f, 1.0f);
    transform.translate(40.0f, -12.5f, 0.0f);
    const Color4B colour(200, 100, 50, 128);
    // The second rectangle runs one texture axis backwards, from 1 to 0, so the coordinates must
    // be taken as given and not sorted.
    const TexRect rects[] = {{-3.0f, 2.0f, 9.5f, 17.0f, 0.125f, 0.25f, 0.5f, 0.875f},
                             {0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f}};
    for (const TexRect& r : rects) {
        V3F_C4B_T2F_Quad quad;
        quad.tl = {Vec3(r.left, r.top, 0.0f), colour, Tex2F(r.u0, r.v0)};
        quad.bl = {Vec3(r.left, r.bottom, 0.0f), colour, Tex2F(r.u0, r.v1)};
        quad.tr = {Vec3(r.right, r.top, 0.0f), colour, Tex2F(r.u1, r.v0)};
        quad.br = {Vec3(r.right, r.bottom, 0.0f), colour, Tex2F(r.u1, r.v1)};
        // A new renderer for each rectangle, so its vertex list holds just the two quads compared
        // here.
        Renderer renderer;
        QuadCommand command;
        command.init(0.0f, nullptr, nullptr, BlendFunc::ALPHA_PREMULTIPLIED, &quad, 1, transform);
        renderer.addCommand(&command);
        // The command is filled again right after it was added. That works because addCommand()
        // has already written the first quad to the vertex list.
        command.initRects(0.0f, nullptr, nullptr, BlendFunc::ALPHA_PREMULTIPLIED, &r, 1, colour, transform);
        renderer.addCommand(&command);
        ASSERT_EQ(renderer.getVertices().size(), 2u);
        // Walks the quad as an array of four vertices. This relies on tl being its first member
        // and the corners following without gaps.
        const V3F_C4B_T2F* want = &renderer.getVertices()[0].tl;
        const V3F_C4B_T2F* got = &renderer.getVertices()[1].tl;
        for (int corner = 0; corner < 4; ++corner) {
            SCOPED_TRACE(corner);
            // Compared exactly, without tolerance: both paths must do the same arithmetic on the
            // same numbers.
            EXPECT_EQ(got[corner].vertices, want[corner].vertices);
            EXPECT_EQ(got[corner].texCoords.u, want[corner].texCoords.u);
            EXPECT_EQ(got[corner].texCoords.v, want[corner].texCoords.v);
            EXPECT_EQ(got[corner].colors, want[corner].colors);
        }
    }
}
