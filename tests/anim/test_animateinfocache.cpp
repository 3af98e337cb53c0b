// Animation records cut from their textures, and their cache on the cache clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animfixture.h"
#include "assets/animresourceloader.h"
#include "syncanimresourceloader.h"
#include "core/appdelegate.h"
#include "logcapture.h"

using animtest::AnimTest;
using cocos2d::Rect;

namespace {

// Serves as both the cache key and the image path in build().
const char* const kSheet = "anim/1500.png";

// Counts what the cache reports to the resource loader.
class RecordingLoader : public AnimResourceLoader {
public:
    // Keeps the key and never calls the completion, so a load started here stays pending. The ids
    // count up from 1.
    int asyncLoadRes(const std::string& key, const std::string&, int, int, Completion) override
    {
        requests.push_back(key);
        return int(requests.size());
    }
    void cancelLoadRes(const std::string&, int) override {}
    void registerPlistInfo(const std::string& key, const std::string&, const std::string& fullPath) override
    {
        registered.push_back(key + "|" + fullPath);
    }
    void releasePlistInfo(const std::string& key, int count, bool stamp) override
    {
        released.push_back(key + "|" + std::to_string(count) + "|" + (stamp ? "stamp" : "keep"));
    }

    std::vector<std::string> requests;
    std::vector<std::string> registered;
    std::vector<std::string> released;
};

// Its loader member hides the one of AnimTest. The base SetUp installs its own loader, so the
// recording one has to be set after it. In TearDown the base runs first, and its clean-up still
// reports to the recording loader.
class AnimateInfoCacheTest : public AnimTest {
protected:
    void SetUp() override
    {
        AnimTest::SetUp();
        AnimResourceLoader::setCurrent(&loader);
    }
    void TearDown() override
    {
        AnimTest::TearDown();
        AnimResourceLoader::setCurrent(nullptr);
    }

    AnimateInfo* build(int id = 1300) { return cache()->createAnimateInfo(kSheet, 0, id, kSheet, ""); }
    static AnimateInfoCache* cache() { return AnimateInfoCache::getInstance(); }

    RecordingLoader loader;
};

} // namespace

TEST_F(AnimateInfoCacheTest, RecordCutsEverySlotOfTheTable)
{
    AnimateInfo* info = build();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getDirCount(), 8);
    EXPECT_EQ(info->getFrameCount(), 6);
    // 8 directions of 6 frames each.
    EXPECT_EQ(info->getSlotCount(), 48);
    EXPECT_EQ(info->getReferenceCount(), 1u);  // the cache's
    EXPECT_EQ(info->getUserCount(), 2);
    EXPECT_DOUBLE_EQ(info->getLastUse(), 100.0);
    EXPECT_EQ(info->getKey(), kSheet);
    EXPECT_EQ(info->getFullPath(), animtest::fixtureDir() + "/" + kSheet);
    ASSERT_EQ(loader.registered.size(), 1u);
    EXPECT_EQ(loader.registered[0], std::string(kSheet) + "|" + info->getFullPath());

    // Frame 2 of direction 3 is slot 20.
    cocos2d::SpriteFrame* frame = info->getSpriteFrame(3, 2);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getRect(), Rect(1, 2, 3, 4));
    EXPECT_EQ(frame->getTexture(), director->getTextureCache()->getTextureForKeyEx(info->getFullPath()));
    SpriteFrameInfo* geometry = info->getFrameInfo(3, 2);
    EXPECT_EQ(geometry->name, "2");
    EXPECT_EQ(geometry->rect, Rect(1, 2, 3, 4));
    EXPECT_EQ(geometry->offset, cocos2d::Vec2(-22.5f, 14));
    EXPECT_EQ(geometry->rotated, 0);

    // An empty slot is an empty frame, so indices stay dense.
    EXPECT_EQ(info->getSpriteFrame(0, 0)->getTexture(), nullptr);
    EXPECT_EQ(info->getSpriteFrame(0, 0)->getRect(), Rect(0, 0, 0, 0));
    EXPECT_EQ(info->getFrameInfo(0, 0)->name, "0");
    EXPECT_EQ(info->getFrameInfo(0, 5)->name, "5");

    // Out of range, each coordinate on its own: (0, 6) is not (1, 0).
    for (auto [d, f] : std::vector<std::pair<int, int>>{{-1, 0}, {8, 0}, {255, 0}, {0, 6}, {1, -1}, {3, 2000}}) {
        EXPECT_EQ(info->getSpriteFrame(d, f), nullptr) << d << "," << f;
        EXPECT_EQ(info->getFrameInfo(d, f), nullptr) << d << "," << f;
    }
}

TEST_F(AnimateInfoCacheTest, SameKeyGivesTheSameRecordAndStampsIt)
{
    AnimateInfo* first = build();
    getAnimateClock()->total = 103.0;
    // A hit needs the key only: the empty path does no harm here, and the differing type and id in
    // the next request are ignored. Both calls return the existing record, and the texture stays
    // registered once.
    EXPECT_EQ(cache()->createAnimateInfo(kSheet, 0, 1300, "", ""), first);
    EXPECT_DOUBLE_EQ(first->getLastUse(), 103.0);
    EXPECT_EQ(cache()->createAnimateInfo(kSheet, 9, 9, kSheet, ""), first);
    EXPECT_EQ(loader.registered.size(), 1u);
    EXPECT_FALSE(cache()->addAnimateInfo(kSheet, nullptr));
}

TEST_F(AnimateInfoCacheTest, ReleasedFiveSecondsAfterTheLastUseAndNotBefore)
{
    AnimateInfo* info = build();
    const unsigned firstId = info->_ID;
    info->retain();  // a sprite binds it
    // The record was last used at 100 s, so by age it is long due. The extra reference alone keeps
    // it, however often the clean-up runs.
    getAnimateClock()->total = 1000.0;
    cache()->releaseUnused(true);
    cache()->releaseUnused(true);
    ASSERT_TRUE(cache()->contains(kSheet));

    getAnimateClock()->total = 1001.0;
    // releaseUse both drops the reference and restarts the waiting time, so the 900 idle seconds
    // before it do not count. The record is due at 1001 + 5 = 1006 s: at 1005.99 s it has to stay,
    // at 1006 s exactly it goes.
    info->releaseUse();  // the sprite lets go: stamped 1001
    EXPECT_EQ(info->getReferenceCount(), 1u);
    getAnimateClock()->total = 1005.99;
    cache()->releaseUnused(true);
    ASSERT_TRUE(cache()->contains(kSheet));
    EXPECT_TRUE(loader.released.empty());

    getAnimateClock()->total = 1006.0;
    cache()->releaseUnused(true);
    EXPECT_FALSE(cache()->contains(kSheet));
    ASSERT_EQ(loader.released.size(), 1u);
    // The count is the record's user count, 2 for this sheet, and the stamp flag is false.
    EXPECT_EQ(loader.released[0], std::string(kSheet) + "|2|keep");

    AnimateInfo* again = build();
    ASSERT_NE(again, nullptr);
    // The id tells a newly built record from the old one even if the allocator reuses the same
    // address.
    EXPECT_NE(again->_ID, firstId);
    EXPECT_DOUBLE_EQ(again->getLastUse(), 1006.0);
}

TEST_F(AnimateInfoCacheTest, ReleaseWithoutTimeDropsEveryRecordOnlyTheCacheHolds)
{
    AnimateInfo* kept = build();
    kept->retain();
    // The same image under a second key makes a second record, so the two can be released
    // independently.
    ASSERT_NE(cache()->createAnimateInfo("other", 0, 1500, kSheet, ""), nullptr);
    // The clock has not moved since both records were made. With false the age is ignored and only
    // the reference count decides: "other" is held by the cache alone, the first record also by
    // this test.
    cache()->releaseUnused(false);
    EXPECT_TRUE(cache()->contains(kSheet));
    EXPECT_FALSE(cache()->contains("other"));
    // Gives back the reference taken above; otherwise the clean-up in TearDown would have to leave
    // the record in the cache for the following tests.
    kept->releaseUse();
}

TEST_F(AnimateInfoCacheTest, WhatIsMissingGivesNull)
{
    testsupport::LogCapture log;
    // Unknown key and empty path: nothing started.
    EXPECT_EQ(cache()->createAnimateInfo("anim/none.png", 0, 1300, "", ""), nullptr);
    EXPECT_TRUE(loader.requests.empty());
    // Missing image: a load starts under the key.
    EXPECT_EQ(cache()->createAnimateInfo("anim/none.png", 0, 1300, "anim/none.png", ""), nullptr);
    EXPECT_EQ(loader.requests, std::vector<std::string>{"anim/none.png"});
    // Missing frame table: null, silent.
    EXPECT_EQ(cache()->createAnimateInfo(kSheet, 0, 4242, kSheet, ""), nullptr);
    EXPECT_TRUE(log.lines().empty());
    // A table without slots.
    EXPECT_EQ(cache()->createAnimateInfo(kSheet, 0, 1700, kSheet, ""), nullptr);
    EXPECT_TRUE(log.contains("createAnimateInfo fail! name:anim/1500.png"));
    // Neither failed attempt may leave an entry behind, or a later request under this key would
    // hit it.
    EXPECT_FALSE(cache()->contains(kSheet));
}

TEST_F(AnimateInfoCacheTest, TheApplicationAdvancesTheClockAndRunsTheCleanUp)
{
    // The addresses are compared, not the values: the application has to advance the very clock by
    // which the cache measures age.
    EXPECT_EQ(AppDelegate::cacheClock, &getAnimateClock()->total);
    ASSERT_TRUE(bool(AppDelegate::cleanupSlots().animations));
    build();
    // Exactly the age at which a record that only the cache holds is released.
    getAnimateClock()->total += 5.0;
    AppDelegate::cleanupSlots().animations();
    EXPECT_FALSE(cache()->contains(kSheet));
}

// A plain TEST gets nothing from AnimTest, so the director, the search path and the frame table
// are set up here and undone at the end.
TEST(SyncAnimResourceLoaderTest, DeliversInTheNextFrameAndBuildsTheRecord)
{
    cocos2d::Director::destroyInstance();
    cocos2d::Director* director = cocos2d::Director::getInstance();
    director->setOpenGLView(cocos2d::GLViewHeadless::createWithRect("loader", Rect(0, 0, 64, 64)));
    director->runWithScene(cocos2d::Scene::create());
    const auto saved = cocos2d::FileUtils::getInstance()->getSearchPaths();
    cocos2d::FileUtils::getInstance()->setSearchPaths({animtest::fixtureDir() + "/"});
    BinManager::getInstance()->loadBiz(0, "biz/frames0.bin");

    SyncAnimResourceLoader loader;
    std::vector<std::string> calls;
    // Turns each completion into one line of text, so a single comparison checks the number, order
    // and outcome of the calls.
    auto note = [&calls](const std::string& path, bool ok, cocos2d::Texture2D* texture) {
        calls.push_back(path + (ok ? " ok" : " fail") + (texture ? " texture" : ""));
    };
    loader.asyncLoadRes(kSheet, kSheet, 0, 1500, note);
    // The same key is requested twice, and cancelling by id must remove this request only; the
    // first one still has to be delivered.
    const int cancelled = loader.asyncLoadRes(kSheet, kSheet, 0, 1500, note);
    loader.asyncLoadRes("anim/none.png", "anim/none.png", 0, 1500, note);
    loader.cancelLoadRes(kSheet, cancelled);
    EXPECT_TRUE(calls.empty());  // never inside the request
    // The record is built during the request; only the completion waits for the next frame.
    EXPECT_TRUE(AnimateInfoCache::getInstance()->contains(kSheet));
    director->stepFrame(0.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"anim/1500.png ok texture", "anim/none.png fail"}));
    EXPECT_EQ(loader.pendingCount(), 0u);

    // The cache is a singleton and outlives the test. What the scene and the pool hold is let go
    // first, so that the clean-up finds the cache as the only owner; a record left behind would
    // turn a later test's first load into a cache hit.
    cocos2d::Director::destroyInstance();
    cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
    AnimateInfoCache::getInstance()->releaseUnused(false);
    cocos2d::FileUtils::getInstance()->setSearchPaths(saved);
}
