// The texture cache manager over the engine's texture cache (no downloads).
#include <memory>
#include <string>
#include <vector>

#include "logcapture.h"
#include "resourcesfixture.h"

using namespace resourcestest;
using cocos2d::Texture2D;

namespace {

// Every test works on the singleton manager with the real engine cache beneath it. Listeners made
// by record() append to calls, so one comparison of that vector shows who was called, in which
// order and with what.
class CacheManagerTest : public ResourcesTest {
protected:
    void SetUp() override
    {
        ResourcesTest::SetUp();
        // The tests compare engine texture and reference counts exactly, so textures left in the
        // engine's cache would spoil the numbers.
        engine()->removeAllTextures();
        cache = CacheManager::getInstance();
    }

    static cocos2d::TextureCache* engine() { return cocos2d::Director::getInstance()->getTextureCache(); }

    // Each call becomes one string such as "first:t/b.png:tex", or one ending in ":null" when no
    // texture came. The listener captures this, so it must not run after the fixture is gone.
    LoadEvent::Listener record(const std::string& tag)
    {
        return [this, tag](const std::string& path, Texture2D* texture) {
            calls.push_back(tag + ":" + path + (texture ? ":tex" : ":null"));
        };
    }

    CacheManager* cache = nullptr;
    std::vector<std::string> calls;
};

} // namespace

TEST_F(CacheManagerTest, AsyncLoadStartsOneLoadPerPathAndReportsTheStates)
{
    ASSERT_TRUE(writePng(root / "t/a.png", 4, 4));
    // A missing file is refused at once and leaves no state behind. asyncLoad also returns false
    // for a texture already held, as checked below, so false alone does not mean failure; getCache
    // tells the two apart.
    EXPECT_FALSE(cache->asyncLoad("t/missing.png"));
    EXPECT_EQ(CacheManager::NONE, cache->getCache("t/missing.png"));

    EXPECT_TRUE(cache->asyncLoad("t/a.png"));
    EXPECT_EQ(CacheManager::LOADING, cache->getCache("t/a.png"));
    EXPECT_TRUE(cache->asyncLoad("t/a.png")) << "already under way";
    // Both calls returned true, yet the engine has a single load: the second call only joined the
    // first.
    EXPECT_EQ(1u, engine()->getPendingAsyncCount());
    EXPECT_EQ(nullptr, cache->getTexture("t/a.png"));

    ASSERT_TRUE(stepUntil([&] { return cache->getCache("t/a.png") == CacheManager::CACHED; }));
    ASSERT_NE(nullptr, cache->getTexture("t/a.png"));
    EXPECT_FALSE(cache->asyncLoad("t/a.png")) << "held";

    ASSERT_TRUE(writePng(root / "t/k.png", 4, 4));
    // The second argument asks for the texture to be kept, so the load ends in KEPT instead of
    // CACHED. That state matters to releaseUnused(false), which passes over kept textures.
    EXPECT_TRUE(cache->asyncLoad("t/k.png", true));
    ASSERT_TRUE(stepUntil([&] { return cache->getCache("t/k.png") == CacheManager::KEPT; }));
    EXPECT_FALSE(cache->asyncLoad("t/k.png"));
}

TEST_F(CacheManagerTest, ListenersOfOneLoadAreCalledInOrderUnlessNeverActivatedOrCancelled)
{
    ASSERT_TRUE(writePng(root / "t/b.png", 4, 4));
    // Held takes a reference of its own, so the events can still be examined after the manager has
    // dropped them.
    Held<LoadEvent> first = cache->asyncLoadAndListener("t/b.png", record("first"));
    Held<LoadEvent> idle = cache->asyncLoadAndListener("t/b.png", record("idle"));
    Held<LoadEvent> cancelled = cache->asyncLoadAndListener("t/b.png", record("cancelled"));
    Held<LoadEvent> second = cache->asyncLoadAndListener("t/b.png", record("second"));
    ASSERT_TRUE(first && idle && cancelled && second);
    EXPECT_FALSE(first->active) << "made inactive";
    // An event starts inactive and the caller has to switch it on before the load completes. No
    // frame has been stepped yet, so there is still time; idle is left off on purpose.
    first->active = true;
    cancelled->active = true;
    second->active = true;
    EXPECT_EQ(1u, engine()->getPendingAsyncCount()) << "one engine load";
    // The flag counts at delivery, not at registration: this event was active for a moment and
    // still gets no call.
    cancelled->active = false;

    ASSERT_TRUE(stepUntil([&] { return !calls.empty(); }));
    // A few more frames give a late or repeated call the chance to show up before the list is
    // compared.
    for (int i = 0; i < 3; ++i) stepFrame();
    EXPECT_EQ((std::vector<std::string>{"first:t/b.png:tex", "second:t/b.png:tex"}), calls);
    // The manager let go of its events; ours are the last references.
    EXPECT_EQ(1u, idle->getReferenceCount());
}

TEST_F(CacheManagerTest, AHeldTextureReachesTheListenerBeforeTheCallReturns)
{
    ASSERT_TRUE(writePng(root / "t/c.png", 4, 4));
    Texture2D* texture = cache->loadImage("t/c.png");
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(CacheManager::CACHED, cache->getCache("t/c.png"));
    EXPECT_EQ(texture, cache->loadImage("t/c.png")) << "held: the engine is not asked";

    // With the texture already held there is nothing to wait for, so the listener runs inside the
    // call and no event is returned. Null is also the answer for a missing file, but then no
    // listener runs.
    EXPECT_EQ(nullptr, cache->asyncLoadAndListener("t/c.png", record("now")));
    EXPECT_EQ(std::vector<std::string>{"now:t/c.png:tex"}, calls);

    EXPECT_EQ(nullptr, cache->asyncLoadAndListener("t/none.png", record("missing")));
    EXPECT_EQ(nullptr, cache->loadImage("t/none.png"));
    EXPECT_EQ(1u, calls.size()) << "a missing file calls nobody";
}

TEST_F(CacheManagerTest, AnUndecodableImageIsRetriedThenItsListenersGetNoTexture)
{
    testsupport::LogCapture log;
    // The file exists, so the load is accepted, and the failure only shows when the engine tries
    // to decode it.
    writeFile(root / "t/bad.png", "not a png at all");
    Held<LoadEvent> event = cache->asyncLoadAndListener("t/bad.png", record("bad"));
    ASSERT_TRUE(event);
    event->active = true;
    ASSERT_TRUE(stepUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(std::vector<std::string>{"bad:t/bad.png:null"}, calls);
    EXPECT_EQ(CacheManager::NONE, cache->getCache("t/bad.png"));
    size_t attempts = 0;
    // The engine logs one such line per failed attempt, so the first try and the retries can be
    // counted from the log.
    for (const std::string& line : log.lines()) {
        if (line.find("TextureCache::addImageAsync: cannot load") != std::string::npos) ++attempts;
    }
    EXPECT_EQ(static_cast<size_t>(1 + CacheManager::MAX_RETRIES), attempts);
    EXPECT_TRUE(log.contains("CacheManager::onAsyncLoaded cannot load image:t/bad.png"));
}

TEST_F(CacheManagerTest, ReleaseUnusedDropsWhatNobodyHoldsAndTheEstimateFollowsInWholeKilobytes)
{
    const struct {
        const char* path;
        int side;
    } files[] = {{"r/a.png", 8}, {"r/b.png", 33}, {"r/c.png", 10}, {"r/d.png", 8}, {"r/e.png", 64}};
    for (const auto& f : files) ASSERT_TRUE(writePng(root / f.path, f.side, f.side));

    ASSERT_NE(nullptr, cache->loadImage("r/a.png"));                  // engine + manager: 2
    Held<Texture2D> b = cache->loadImage("r/b.png");         // + a user: 3
    ASSERT_NE(nullptr, cache->loadImage("r/c.png", true));            // kept
    ASSERT_NE(nullptr, engine()->addImage("r/d.png"));                // engine only: 1
    Held<Texture2D> e = engine()->addImage("r/e.png");       // engine + a user: 2
    EXPECT_EQ(2u, cache->getTexture("r/a.png")->getReferenceCount());
    EXPECT_EQ(3u, b->getReferenceCount());
    ASSERT_TRUE(e);

    // The limit depends on who holds the texture. r/a.png at 2 goes because both references belong
    // to the caches, while r/e.png, also at 2, stays because one is a user's. r/c.png has no user
    // either but is kept.
    cache->releaseUnused(false);
    EXPECT_EQ(CacheManager::NONE, cache->getCache("r/a.png"));
    EXPECT_EQ(CacheManager::CACHED, cache->getCache("r/b.png"));
    EXPECT_EQ(CacheManager::KEPT, cache->getCache("r/c.png"));
    // The engine files its textures under the full path, hence root in the key, while the manager
    // is asked with the relative one.
    EXPECT_EQ(nullptr, engine()->getTextureForKeyEx(root / "r/a.png"));
    EXPECT_EQ(nullptr, engine()->getTextureForKeyEx(root / "r/d.png"));
    EXPECT_NE(nullptr, engine()->getTextureForKeyEx(root / "r/e.png"));
    EXPECT_EQ(3u, engine()->getTextures().size());
    // b: 33 x 33 x 4 = 4356 bytes -> 4 KB; c: 400 bytes -> 0 KB; e: 16 KB.
    EXPECT_FLOAT_EQ(20.0f / 1024.0f, cache->getTextureMem());

    // This takes r/b.png from 3 references to 2, so the same call that spared it before now drops
    // it. What remains is 0 KB for r/c.png and 64 x 64 x 4 = 16384 bytes, 16 KB, for r/e.png.
    b.reset();
    cache->releaseUnused(false);
    EXPECT_EQ(CacheManager::NONE, cache->getCache("r/b.png"));
    EXPECT_FLOAT_EQ(16.0f / 1024.0f, cache->getTextureMem());

    // Passing true gives up kept textures as well, but a user's reference still protects r/e.png.
    cache->releaseUnused(true);
    EXPECT_EQ(CacheManager::NONE, cache->getCache("r/c.png"));
    EXPECT_EQ(nullptr, engine()->getTextureForKeyEx(root / "r/c.png"));
    EXPECT_NE(nullptr, engine()->getTextureForKeyEx(root / "r/e.png")) << "still used";
}

TEST_F(CacheManagerTest, ReleaseCacheOnlyTouchesHeldPathsAndALoadUnderWayOutlivesReleaseAll)
{
    ASSERT_TRUE(writePng(root / "x/held.png", 4, 4));
    ASSERT_TRUE(writePng(root / "x/loading.png", 4, 4));
    ASSERT_NE(nullptr, cache->loadImage("x/held.png", true));
    ASSERT_TRUE(cache->asyncLoad("x/loading.png"));

    cache->releaseCache("x/unknown.png");
    // A path still loading is not held yet, so releaseCache neither cancels the load nor resets
    // its state.
    cache->releaseCache("x/loading.png");
    EXPECT_EQ(CacheManager::LOADING, cache->getCache("x/loading.png"));

    // Naming a path releases it even though it was loaded as kept, and takes it out of the
    // engine's cache too.
    cache->releaseCache("x/held.png");
    EXPECT_EQ(CacheManager::NONE, cache->getCache("x/held.png"));
    EXPECT_EQ(nullptr, engine()->getTextureForKeyEx(root / "x/held.png"));

    // releaseAll forgets the loading state at once but does not stop the load. Its completion
    // still stores the texture, so a path can turn CACHED some frames after everything was
    // released.
    cache->releaseAll();
    EXPECT_EQ(CacheManager::NONE, cache->getCache("x/loading.png"));
    ASSERT_TRUE(stepUntil([&] { return cache->getCache("x/loading.png") == CacheManager::CACHED; }));
}

namespace {

// A manager that is not the singleton, destroyed while its loads are under way
// (the script interface can make and collect such managers).
class ScratchCacheManager : public CacheManager {
public:
    ScratchCacheManager() = default;
    ~ScratchCacheManager() override = default;
};

} // namespace

TEST_F(CacheManagerTest, AManagerDestroyedWithLoadsUnderWayIsNeverCalledBack)
{
    ASSERT_TRUE(writePng(root / "d/one.png", 4, 4));
    ASSERT_TRUE(writePng(root / "d/two.png", 4, 4));
    auto manager = std::make_unique<ScratchCacheManager>();
    ASSERT_TRUE(manager->asyncLoad("d/one.png"));
    ASSERT_TRUE(manager->asyncLoad("d/two.png"));
    // The singleton joins one of the loads and must still hear of it.
    ASSERT_TRUE(cache->asyncLoad("d/two.png"));
    // No frame has been stepped since the loads began, so both completions are still to come when
    // the manager dies.
    manager.reset();

    // The dead manager cannot be asked for its state, so the engine's own count tells when both
    // loads are over.
    ASSERT_TRUE(stepUntil([&] { return engine()->getPendingAsyncCount() == 0; }));
    Texture2D* one = engine()->getTextureForKeyEx(root / "d/one.png");
    ASSERT_NE(nullptr, one) << "the load itself went on";
    // A callback into the dead manager would have taken a reference (and is a
    // use after free under the sanitizer build).
    EXPECT_EQ(1u, one->getReferenceCount());
    EXPECT_EQ(CacheManager::CACHED, cache->getCache("d/two.png"));
    // The two references are the engine's and the singleton's; a third would have come from the
    // destroyed manager.
    EXPECT_EQ(2u, cache->getTexture("d/two.png")->getReferenceCount());
}
