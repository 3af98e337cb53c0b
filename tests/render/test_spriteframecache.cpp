// The sprite frame cache: sheets of formats 0 to 2, replacement by name and
// the removals.

#include <gtest/gtest.h>

#include <string>

#include "cocos2d.h"
#include "drawfixture.h"
#include "logcapture.h"

using namespace cocos2d;
using rendertest::DrawTest;
using rendertest::solidTexture;

using SpriteFrameCacheTest = DrawTest;

TEST_F(SpriteFrameCacheTest, ReadsSheetsOfFormatsZeroToTwo)
{
    testsupport::LogCapture logs;
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    // Format 0 names no texture: it is the plist's name with .png, which is
    // missing here, so the quads picture is given.
    Texture2D* quads = director->getTextureCache()->addImage("quads.png");
    ASSERT_NE(quads, nullptr);
    // The quads texture is passed in, and loading it first also puts it in the texture cache; the
    // frames of sheets 1 and 2, added without a texture, must end up with that same object.
    ASSERT_TRUE(cache->addSpriteFramesWithFile("sheet0.plist", quads));
    ASSERT_TRUE(cache->addSpriteFramesWithFile("sheet1.plist"));
    ASSERT_TRUE(cache->addSpriteFramesWithFile("sheet2.plist"));

    struct Case {
        const char* name;
        Rect rect;
        bool rotated;
        Vec2 offset;
        Size original;
    };
    // red0 differs from what sheet0 alone gives (40 x 36 with offset (2, -3), as in the next
    // test), which shows that the later sheet wins.
    const Case cases[] = {
        {"red0", Rect(0, 0, 16, 16), false, Vec2(0, 0), Size(16, 16)},  // sheet2 replaced sheet0's
        {"flat0", Rect(32, 32, 32, 32), false, Vec2(0, 0), Size(0, 32)},
        {"green1", Rect(32, 0, 32, 32), false, Vec2(1, -1), Size(34, 34)},  // format 1 ignores rotated
        {"blue2", Rect(0, 32, 32, 16), true, Vec2(0, 4), Size(32, 24)},
    };
    for (const Case& c : cases) {
        SpriteFrame* frame = cache->getSpriteFrameByName(c.name);
        ASSERT_NE(frame, nullptr) << c.name;
        EXPECT_EQ(frame->getRect(), c.rect) << c.name;
        EXPECT_EQ(frame->isRotated(), c.rotated) << c.name;
        EXPECT_EQ(frame->getOffset(), c.offset) << c.name;
        EXPECT_EQ(frame->getOriginalSize(), c.original) << c.name;
        EXPECT_EQ(frame->getTexture(), quads) << c.name;
    }
    // A frame with a zero in its original size is still added with its rectangle; the log line is
    // the sign that something was off.
    EXPECT_TRUE(logs.contains("frame flat0 has no original size"));
    // Four names from three sheets, because red0 is in both sheet0 and sheet2 and counts once.
    EXPECT_EQ(cache->getSpriteFrameCount(), 4u);
}

TEST_F(SpriteFrameCacheTest, FormatZeroTakesTheAbsoluteOriginalSize)
{
    Texture2D* texture = solidTexture(64, 64, Color4B::WHITE);
    // Only sheet0 is loaded, so red0 is its own entry and not the replacement from sheet2.
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet0.plist", texture));
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName("red0");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getOriginalSize(), Size(40, 36));
    EXPECT_EQ(frame->getOffset(), Vec2(2, -3));
    EXPECT_EQ(frame->getTexture(), texture);
}

TEST_F(SpriteFrameCacheTest, BadSheetsAreRefusedWithoutChangingTheCache)
{
    testsupport::LogCapture logs;
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    // A valid texture goes with the bad sheets, so a refusal has to come from the sheet and not
    // from a missing picture.
    Texture2D* texture = solidTexture(8, 8, Color4B::WHITE);
    EXPECT_FALSE(cache->addSpriteFramesWithFile("sheet3.plist", texture));
    EXPECT_TRUE(logs.contains("sheet format 3 is not supported"));
    EXPECT_FALSE(cache->addSpriteFramesWithFile("no-such.plist", texture));
    EXPECT_TRUE(logs.contains("file not found: no-such.plist"));
    // The cast makes the argument a texture pointer, so this is the call with a texture whose
    // value is null; the next line leaves it out and lets the cache look for sheet0.png.
    EXPECT_FALSE(cache->addSpriteFramesWithFile("sheet0.plist", static_cast<Texture2D*>(nullptr)));
    EXPECT_FALSE(cache->addSpriteFramesWithFile("sheet0.plist")) << "sheet0.png does not exist";
    // A file that is no property list at all.
    EXPECT_FALSE(cache->addSpriteFramesWithFile("quads.png", texture));
    EXPECT_EQ(cache->getSpriteFrameCount(), 0u);
}

TEST_F(SpriteFrameCacheTest, AddingUnderATakenNameReplacesAndReleases)
{
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    Texture2D* texture = solidTexture(8, 8, Color4B::WHITE);
    SpriteFrame* first = SpriteFrame::createWithTexture(texture, Rect(0, 0, 4, 4));
    SpriteFrame* second = SpriteFrame::createWithTexture(texture, Rect(4, 4, 4, 4));
    first->retain();
    cache->addSpriteFrame(first, "name");
    EXPECT_EQ(first->getReferenceCount(), 3u) << "ours, the pool's and the cache's";
    cache->addSpriteFrame(second, "name");
    // Replacing drops the cache's reference to the old frame: ours and the pool's remain.
    EXPECT_EQ(first->getReferenceCount(), 2u);
    EXPECT_EQ(cache->getSpriteFrameByName("name"), second);
    cache->addSpriteFrame(second, "name");
    EXPECT_EQ(second->getReferenceCount(), 2u) << "the same frame again is held once";
    first->release();
}

TEST_F(SpriteFrameCacheTest, RemovalsByTextureNameAndUse)
{
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    Texture2D* t1 = solidTexture(8, 8, Color4B::WHITE);
    Texture2D* t2 = solidTexture(8, 8, Color4B::RED);
    cache->addSpriteFrame(SpriteFrame::createWithTexture(t1, Rect(0, 0, 4, 4)), "a1");
    cache->addSpriteFrame(SpriteFrame::createWithTexture(t1, Rect(4, 0, 4, 4)), "b1");
    cache->addSpriteFrame(SpriteFrame::createWithTexture(t2, Rect(0, 0, 4, 4)), "a2");
    cache->addSpriteFrame(SpriteFrame::createWithTexture(t2, Rect(4, 0, 4, 4)), "b2");
    // A frame without a texture sits among the rest to check that removal by texture passes over
    // it.
    cache->addSpriteFrame(SpriteFrame::createWithTexture(nullptr, Rect::ZERO), "empty");

    cache->removeSpriteFramesFromTexture(t1);
    EXPECT_FALSE(cache->hasSpriteFrame("a1"));
    EXPECT_FALSE(cache->hasSpriteFrame("b1"));
    EXPECT_TRUE(cache->hasSpriteFrame("a2"));
    EXPECT_TRUE(cache->hasSpriteFrame("empty"));

    cache->removeSpriteFrameByName("empty");
    // Removing an unknown name does nothing; a2 and b2 are the two left.
    cache->removeSpriteFrameByName("never-there");
    EXPECT_EQ(cache->getSpriteFrameCount(), 2u);

    // a2 is shown by a sprite; b2 only the cache (and the pool, drained here) holds.
    Sprite* sprite = Sprite::createWithSpriteFrameName("a2");
    ASSERT_NE(sprite, nullptr);
    scene->addChild(sprite);
    // Running a frame drains the pool, which leaves b2 with the cache's reference alone. Before
    // that the pool would make it look used.
    frame();
    cache->removeUnusedSpriteFrames();
    EXPECT_TRUE(cache->hasSpriteFrame("a2"));
    EXPECT_FALSE(cache->hasSpriteFrame("b2"));

    // The sheet brings in red0 and blue2. Taking it out by file name must remove both and leave
    // a2, which was added by hand.
    ASSERT_TRUE(cache->addSpriteFramesWithFile("sheet2.plist"));
    EXPECT_TRUE(cache->hasSpriteFrame("blue2"));
    cache->removeSpriteFramesFromFile("sheet2.plist");
    EXPECT_FALSE(cache->hasSpriteFrame("blue2"));
    EXPECT_FALSE(cache->hasSpriteFrame("red0"));
    EXPECT_TRUE(cache->hasSpriteFrame("a2"));
}

TEST_F(SpriteFrameCacheTest, DirectorPurgeEmptiesTheCache)
{
    SpriteFrameCache::getInstance()->addSpriteFrame(
        SpriteFrame::createWithTexture(solidTexture(2, 2, Color4B::WHITE), Rect(0, 0, 2, 2)), "x");
    Director::destroyInstance();
    // getInstance() is called afresh, as the purge may have destroyed the old cache object.
    EXPECT_FALSE(SpriteFrameCache::getInstance()->hasSpriteFrame("x"));
    // The fixture's pointer still names the destroyed director, so it is replaced before anything
    // uses it again.
    director = Director::getInstance();
}
