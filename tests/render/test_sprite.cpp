// Sprites and sprite frames: creation, texture rectangles, flips, offsets,
// blending, colour, and the references they hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "drawfixture.h"
#include "logcapture.h"
#include "tempfolder.h"

using namespace cocos2d;
using rendertest::DrawTest;
using rendertest::solidTexture;

namespace {

// A pair of texture coordinates as fractions of the whole texture, with v growing downwards, so
// the top edge has the smaller v.
struct UV {
    float u, v;
};

void expectUV(const V3F_C4B_T2F& corner, UV want, const char* what)
{
    EXPECT_FLOAT_EQ(corner.texCoords.u, want.u) << what;
    EXPECT_FLOAT_EQ(corner.texCoords.v, want.v) << what;
}

} // namespace

using SpriteTest = DrawTest;

TEST_F(SpriteTest, CreateFromEachSource)
{
    testsupport::LogCapture logs;
    Sprite* empty = Sprite::create();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getTexture(), nullptr);
    EXPECT_EQ(empty->getContentSize(), Size::ZERO);
    EXPECT_EQ(empty->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(empty->getGLProgram(),
              GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));

    Sprite* fromFile = Sprite::create("quads.png");
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(fromFile->getTexture(), director->getTextureCache()->getTextureForKey("quads.png"));
    EXPECT_EQ(fromFile->getContentSize(), Size(64, 64));
    EXPECT_EQ(fromFile->getTextureRect(), Rect(0, 0, 64, 64));

    Sprite* part = Sprite::create("quads.png", Rect(32, 0, 32, 16));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->getContentSize(), Size(32, 16));

    Texture2D* texture = solidTexture(8, 4, Color4B::WHITE);
    Sprite* fromTexture = Sprite::createWithTexture(texture, Rect(2, 0, 4, 4));
    ASSERT_NE(fromTexture, nullptr);
    EXPECT_EQ(fromTexture->getContentSize(), Size(4, 4));

    EXPECT_EQ(Sprite::create("no-such.png"), nullptr);
    EXPECT_FALSE(logs.contains("Sprite::initWithFile")) << "the texture cache names a missing file";
    EXPECT_EQ(Sprite::createWithTexture(nullptr), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrameName("no-such-frame"), nullptr);
    EXPECT_TRUE(logs.contains("no-such-frame"));
}

TEST_F(SpriteTest, TextureCoordinatesFollowRectFlipAndRotation)
{
    // 64 x 32 texture, rectangle x 16..48, y 8..24 (y down from the top).
    Texture2D* texture = solidTexture(64, 32, Color4B::WHITE);
    Sprite* sprite = Sprite::createWithTexture(texture, Rect(16, 8, 32, 16));
    // Dividing by the texture size gives these edges: 16 / 64 and 48 / 64 across, 8 / 32 and 24 /
    // 32 down, so 0.25 and 0.75 both ways.
    const float l = 0.25f, r = 0.75f, t = 0.25f, b = 0.75f;
    struct Case {
        bool flipX, flipY;
        UV tl, bl, tr, br;
    };
    // A flip leaves the corners where they are and swaps the coordinates they read: with flipX the
    // top left corner takes {r, t}, the top right's pair in the first row.
    const Case plain[] = {
        {false, false, {l, t}, {l, b}, {r, t}, {r, b}},
        {true, false, {r, t}, {r, b}, {l, t}, {l, b}},
        {false, true, {l, b}, {l, t}, {r, b}, {r, t}},
        {true, true, {r, b}, {r, t}, {l, b}, {l, t}},
    };
    for (const Case& c : plain) {
        sprite->setFlippedX(c.flipX);
        sprite->setFlippedY(c.flipY);
        const V3F_C4B_T2F_Quad& q = sprite->getQuad();
        expectUV(q.tl, c.tl, "tl");
        expectUV(q.bl, c.bl, "bl");
        expectUV(q.tr, c.tr, "tr");
        expectUV(q.br, c.br, "br");
    }

    // Stored turned clockwise: a shown 16 x 32 rectangle takes 32 x 16 texels;
    // the shown bottom left is the stored top left.
    sprite->setFlippedX(false);
    sprite->setFlippedY(false);
    // The size is passed as shown, 16 x 32, while the texels read span 32 x 16 from (16, 8). That
    // is the same area as before, so l, r, t and b still hold.
    sprite->setTextureRect(Rect(16, 8, 16, 32), true, Size(16, 32));
    const V3F_C4B_T2F_Quad& q = sprite->getQuad();
    expectUV(q.bl, {l, t}, "rotated bl");
    expectUV(q.tl, {r, t}, "rotated tl");
    expectUV(q.br, {l, b}, "rotated br");
    expectUV(q.tr, {r, b}, "rotated tr");
    EXPECT_FLOAT_EQ(q.tr.vertices.x, 16.0f) << "vertices keep the shown size";
    EXPECT_FLOAT_EQ(q.tr.vertices.y, 32.0f);
    sprite->setFlippedX(true);
    // Across the shown picture it is the stored v that changes, so a horizontal flip of a turned
    // frame swaps v and not u: the bottom left now reads what the bottom right read, {l, b}.
    expectUV(sprite->getQuad().bl, {l, b}, "rotated and flipped bl");
}

TEST_F(SpriteTest, FrameOffsetPlacesTheTrimmedRectangle)
{
    Texture2D* texture = solidTexture(64, 64, Color4B::WHITE);
    // 32 x 32 trimmed out of a 40 x 36 picture, its centre 2 right and 3 down.
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, Rect(0, 0, 32, 32), false, Vec2(2, -3), Size(40, 36));
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(40, 36));
    // Half the trimmed margin plus the frame's offset: (40 - 32) / 2 + 2 = 6 and (36 - 32) / 2 - 3
    // = -1. The negative y puts the quad's lower edge below the sprite's own box.
    EXPECT_EQ(sprite->getOffsetPosition(), Vec2(6, -1));
    EXPECT_EQ(sprite->getQuad().bl.vertices, Vec3(6, -1, 0));
    EXPECT_EQ(sprite->getQuad().tr.vertices, Vec3(38, 31, 0));
    sprite->setFlippedX(true);
    // The margin stays and the frame's offset changes sign: 4 - 2 = 2 here, and 2 + 3 = 5 for y
    // after the second flip.
    EXPECT_EQ(sprite->getOffsetPosition(), Vec2(2, -1)) << "the offset mirrors with the picture";
    sprite->setFlippedY(true);
    EXPECT_EQ(sprite->getOffsetPosition(), Vec2(2, 5));
    EXPECT_TRUE(sprite->isFrameDisplayed(frame));
}

// The sprite picks its blend function from the texture's premultiplied flag until setBlendFunc is
// called; the same flag decides whether opacity is multiplied into the colour.
TEST_F(SpriteTest, BlendFollowsTheTextureUnlessGiven)
{
    Texture2D* premultiplied = solidTexture(4, 4, Color4B::WHITE, "", true);
    Texture2D* straight = solidTexture(4, 4, Color4B::WHITE, "", false);
    Sprite* sprite = Sprite::createWithTexture(premultiplied);
    EXPECT_EQ(sprite->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_TRUE(sprite->isOpacityModifyRGB());
    sprite->setOpacity(128);
    // Premultiplied, so opacity scales each channel: 255 * 128 / 255 = 128.
    EXPECT_EQ(sprite->getQuad().tl.colors, Color4B(128, 128, 128, 128));

    sprite->setTexture(straight);
    EXPECT_EQ(sprite->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_FALSE(sprite->isOpacityModifyRGB());
    // Straight alpha leaves the colour at 255 and carries the opacity in the alpha channel alone;
    // the texture change recomputed the corners with no new call to setOpacity.
    EXPECT_EQ(sprite->getQuad().tl.colors, Color4B(255, 255, 255, 128));

    sprite->setBlendFunc(BlendFunc::ADDITIVE);
    sprite->setTexture(premultiplied);
    sprite->setSpriteFrame(SpriteFrame::createWithTexture(straight, Rect(0, 0, 2, 2)));
    EXPECT_EQ(sprite->getBlendFunc(), BlendFunc::ADDITIVE) << "a given blend stays through texture changes";

    sprite->setColor(Color3B(255, 0, 51));
    sprite->setOpacity(255);
    // At opacity 255 the multiplied and the plain colour are equal, so this value does not depend
    // on which kind of texture is shown.
    EXPECT_EQ(sprite->getQuad().br.colors, Color4B(255, 0, 51, 255));
}

TEST_F(SpriteTest, NullTextureAndEmptyFrameDrawNothing)
{
    Texture2D* texture = solidTexture(4, 4, Color4B::WHITE);
    texture->retain();  // given back after the sprite let it go
    Sprite* sprite = Sprite::createWithTexture(texture);
    scene->addChild(sprite);
    frame();
    EXPECT_EQ(records().size(), 1u);

    sprite->setTexture(nullptr);
    frame();
    EXPECT_TRUE(records().empty());

    sprite->setTexture(texture);
    // Our reference goes back once the sprite holds the texture again; released earlier, it could
    // have been the last one.
    texture->release();
    sprite->setTextureRect(Rect(0, 0, 4, 4));
    frame();
    EXPECT_EQ(records().size(), 1u);

    SpriteFrame* empty = SpriteFrame::createWithTexture(nullptr, Rect::ZERO);
    sprite->setSpriteFrame(empty);
    EXPECT_EQ(sprite->getTexture(), nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size::ZERO);
    frame();
    EXPECT_TRUE(records().empty());

    // A texture that was never given pixels (a placeholder) draws nothing either.
    Texture2D* placeholder = new Texture2D();
    placeholder->autorelease();
    // The texture pointer is set and the rectangle is 1 x 1, so neither a null check nor an empty
    // size would stop this draw; the missing pixels must.
    sprite->setSpriteFrame(SpriteFrame::createWithTexture(placeholder, Rect(0, 0, 1, 1)));
    frame();
    EXPECT_TRUE(records().empty());
}

TEST_F(SpriteTest, SetTextureByFileShowsTheWholePicture)
{
    testsupport::LogCapture logs;
    Sprite* sprite = Sprite::create();
    sprite->setTexture("quads.png");
    ASSERT_NE(sprite->getTexture(), nullptr);
    EXPECT_EQ(sprite->getTextureRect(), Rect(0, 0, 64, 64));
    // A failed load takes the old picture away instead of leaving it on show.
    sprite->setTexture("no-such.png");
    EXPECT_EQ(sprite->getTexture(), nullptr);
    EXPECT_FALSE(logs.contains("Sprite::setTexture")) << "the texture cache names a missing file";
}

// A picture asked for again and again (a placeholder on every name rebuild)
// that is there but does not decode is named once by each way of asking.
TEST_F(SpriteTest, APictureThatDoesNotDecodeIsNamedOncePerCaller)
{
    testsupport::TempFolder folder("quenmar-sprite");
    const std::string bad = folder / "broken.png";
    testsupport::writeFile(bad, "not a picture");
    // Each entry pairs the start of the expected log line with one way of asking; the broken path
    // is appended when the lines are searched.
    const struct {
        const char* line;
        std::function<void()> ask;
    } cases[] = {
        {"Sprite::initWithFile: cannot load ", [&] { EXPECT_EQ(nullptr, Sprite::create(bad)); }},
        {"Sprite::initWithFile: cannot load ", [&] { EXPECT_EQ(nullptr, Sprite::create(bad, Rect(0, 0, 4, 4))); }},
        {"Sprite::setTexture: cannot load ", [&] { Sprite::create()->setTexture(bad); }},
    };
    // One capture spans the loop, so the second case also counts the lines of the first. Both
    // forms of Sprite::create share a prefix, and their six calls together must leave one line.
    testsupport::LogCapture logs;
    for (const auto& c : cases) {
        for (int i = 0; i < 3; ++i) c.ask();
        const std::vector<std::string> lines = logs.lines();
        EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return l.find(c.line + bad) != std::string::npos; }))
            << c.line;
    }
}

TEST_F(SpriteTest, SpritesAndFramesRetainWhatTheyHold)
{
    Texture2D* a = solidTexture(4, 4, Color4B::WHITE);
    Texture2D* b = solidTexture(4, 4, Color4B::RED);
    a->retain();
    b->retain();
    // Drops the pool's references at a chosen moment, so the counts that follow hold just the ones
    // the test names. Left in the pool, they would go later and shift the numbers.
    PoolManager::getInstance()->getCurrentPool()->clear();
    ASSERT_EQ(a->getReferenceCount(), 1u);

    Sprite* sprite = Sprite::createWithTexture(a);
    // Keeps the sprite alive through the second clearing of the pool, and makes the release() near
    // the end the one that destroys it.
    sprite->retain();
    EXPECT_EQ(a->getReferenceCount(), 2u) << "the sprite holds its texture";
    sprite->setTexture(b);
    EXPECT_EQ(a->getReferenceCount(), 1u) << "the old texture is let go";
    EXPECT_EQ(b->getReferenceCount(), 2u);
    sprite->setTexture(b);
    EXPECT_EQ(b->getReferenceCount(), 2u) << "the same texture again holds no more";

    SpriteFrame* frame = SpriteFrame::createWithTexture(a, Rect(0, 0, 4, 4));
    frame->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(a->getReferenceCount(), 2u) << "the frame holds its texture";
    EXPECT_EQ(frame->getReferenceCount(), 1u);

    sprite->setSpriteFrame(frame);
    EXPECT_EQ(frame->getReferenceCount(), 2u) << "the sprite holds the frame it shows";
    // Three holders: the test, the frame and the sprite, which retains the texture besides the
    // frame that brought it.
    EXPECT_EQ(a->getReferenceCount(), 3u);
    EXPECT_EQ(b->getReferenceCount(), 1u);

    SpriteFrameCache::getInstance()->addSpriteFrame(frame, "f");
    EXPECT_EQ(frame->getReferenceCount(), 3u) << "the cache holds the frame";
    SpriteFrameCache::getInstance()->removeSpriteFrameByName("f");
    EXPECT_EQ(frame->getReferenceCount(), 2u);

    // Destroying the sprite gives back its frame and its texture: the frame falls from 2 to 1 and
    // a from 3 to 2.
    sprite->release();
    EXPECT_EQ(frame->getReferenceCount(), 1u);
    EXPECT_EQ(a->getReferenceCount(), 2u);
    frame->release();
    EXPECT_EQ(a->getReferenceCount(), 1u);

    // A program given to a node is held by it.
    GLProgram* grey = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_GRAYSCALE);
    // The program is shared through its cache and its count here is not known, so the checks
    // compare with the count before.
    const unsigned int before = grey->getReferenceCount();
    Node* node = Node::create();
    node->setGLProgram(grey);
    node->setGLProgram(grey);
    EXPECT_EQ(grey->getReferenceCount(), before + 1);
    node->setGLProgram(nullptr);
    EXPECT_EQ(grey->getReferenceCount(), before);

    a->release();
    b->release();
}

TEST_F(SpriteTest, FrameFromAFileLoadsItsTextureWhenAsked)
{
    SpriteFrame* frame = SpriteFrame::create("quads.png", Rect(0, 0, 32, 32));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(director->getTextureCache()->getTextureForKey("quads.png"), nullptr) << "not loaded yet";
    // Making the sprite asks the frame for its texture, and that triggers the load through the
    // shared texture cache.
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    ASSERT_NE(sprite, nullptr);
    EXPECT_NE(sprite->getTexture(), nullptr);
    EXPECT_EQ(sprite->getTexture(), director->getTextureCache()->getTextureForKey("quads.png"));
}
