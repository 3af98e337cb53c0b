// The animation manager with frame tables loaded from sprite-sheet plists.
#include <string>

#include "assets/animatesprite.h"
#include "assets/animmanager.h"
#include "assets/binmanager.h"
#include "logcapture.h"
#include "resourcesfixture.h"

using namespace resourcestest;
using cocos2d::BlendFunc;

namespace {

bool sameBlend(const BlendFunc& a, const BlendFunc& b)
{
    return a.src == b.src && a.dst == b.dst;
}

// Runs AnimManager against small real tables. AnimManager and BinManager are singletons that the
// base fixture doesn't reset, so what a test changes in them has to be undone here: cached actions
// are cleared at both ends, and the tables are loaded again before each test, which also restores
// cloth/500 after a test has replaced it.
class AnimManagerTest : public ResourcesTest {
protected:
    void SetUp() override
    {
        // Must come first: it redirects file lookups to the scratch root, and the tables below are
        // written there and then loaded by stem.
        ResourcesTest::SetUp();
        anim = AnimManager::getInstance();
        anim->remAllAnimate();
        // cloth 501 (id 5, action 1) and 500, weapon 500, effect 120003 (simple file of id 12, dir 3).
        addTable(0, "cloth/501", 4);
        // Eight directions here against four for cloth/501, so direction 7 is valid for action 0
        // of id 5 while direction 4 is already out of range for action 1.
        addTable(0, "cloth/500", 8);
        addTable(1, "weapon/500", 8);
        addTable(4, "effect/120003", 4);
        // The key is id x 100, so 1200 marks id 12 as simple; id 13 has no entry and keeps the
        // ordinary numbering.
        BinManager::getInstance()->simpleSet()[1200] = 1;
        scene = runFreshScene();
    }
    void TearDown() override
    {
        // Cached animations hold sprite frames, and those hold textures, so they are dropped
        // before the base class empties the texture cache.
        anim->remAllAnimate();
        BinManager::getInstance()->simpleSet().erase(1200);
        ResourcesTest::TearDown();
    }

    void addTable(int type, const std::string& stem, int dirs)
    {
        addFrameTable(type, stem, dirs);
        // The digits after the slash are the file id, as 120003 in "effect/120003". A failed
        // assertion leaves only this helper; the test itself goes on with the failure recorded.
        ASSERT_NE(nullptr, BinManager::getInstance()->getFrameData(type, std::stoi(stem.substr(stem.find('/') + 1))));
    }

    AnimManager* anim = nullptr;
    cocos2d::Scene* scene = nullptr;
};

} // namespace

TEST_F(AnimManagerTest, NamesFollowTheTypeTheIdTheActionAndTheSimpleEffectRule)
{
    EXPECT_EQ("cloth/501.png", AnimManager::texturePath(0, 501, false));
    EXPECT_EQ("effect/120003.jpg", AnimManager::texturePath(4, 120003, true));
    // 12 x 10000 + 3 = 120003 because id 12 is in the simple set. Id 13 is not, so its direction
    // is left out: 13 x 100 = 1300.
    EXPECT_EQ(120003, AnimManager::baseOf(4, 12, 3));
    EXPECT_EQ(1300, AnimManager::baseOf(4, 13, 3));
    EXPECT_EQ(1200, AnimManager::baseOf(0, 12, 3)) << "only effects fold the direction";
    EXPECT_STREQ("", AnimManager::partFolder(7));

    AnimateSprite* sprite = anim->createAnimateSprite(0, 5, 2, 0.5f, 1, false, 1);
    ASSERT_NE(nullptr, sprite);
    EXPECT_EQ("cloth/501.png", sprite->getPath());
    // The key is type x 100000000 + file id; with type 0 only 5 x 100 + 1 = 501 remains.
    EXPECT_EQ("501", sprite->getKey());
    EXPECT_TRUE(sameBlend(BlendFunc::ALPHA_PREMULTIPLIED, sprite->getBlendFunc()));

    EXPECT_EQ(nullptr, anim->createAnimateSprite(0, 5, 4, 0.5f, 1, false, 1)) << "cloth 501 has 4 directions";
    EXPECT_EQ(nullptr, anim->createAnimateSprite(7, 5, 0));
    EXPECT_EQ(nullptr, anim->createAnimateSprite(0, 6, 0, 0.5f, 1, false, 1)) << "no table";
}

TEST_F(AnimManagerTest, CachedActionsAreKeptApartByEveryFieldThatMakesThem)
{
    cocos2d::Animate* plain = anim->getPlistAnimate(0, 5, 2, 4, false, false, 0);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(0u, anim->getCachedCount()) << "cache false stores nothing";

    cocos2d::Animate* cloth = anim->getPlistAnimate(0, 5, 2, 4, false, true, 1);
    ASSERT_NE(nullptr, cloth);
    // The same pointer, not merely an equal action, shows that the second request was served from
    // the cache.
    EXPECT_EQ(cloth, anim->getPlistAnimate(0, 5, 2, 4, false, true, 1));
    // Type 1 + action 0 once shared a key with type 0 + action 1.
    cocos2d::Animate* weapon = anim->getPlistAnimate(1, 5, 2, 4, false, true, 0);
    ASSERT_NE(nullptr, weapon);
    EXPECT_NE(cloth, weapon);
    // The direction and the delay count too.
    cocos2d::Animate* otherDir = anim->getPlistAnimate(0, 5, 3, 4, false, true, 1);
    cocos2d::Animate* slower = anim->getPlistAnimate(0, 5, 2, 8, false, true, 1);
    EXPECT_NE(cloth, otherDir);
    EXPECT_NE(cloth, slower);
    // Cloth, weapon, the other direction and the slower one; the uncached request and the repeated
    // one add nothing.
    EXPECT_EQ(4u, anim->getCachedCount());
    EXPECT_FLOAT_EQ(2 * 8 * AnimManager::DELAY_UNIT, slower->getDuration());

    EXPECT_EQ(nullptr, anim->getPlistAnimate(0, 5, 2, 4, true, true, 1)) << "no cloth/501.jpg";
    anim->remAllAnimate();
    EXPECT_EQ(0u, anim->getCachedCount());
}

TEST_F(AnimManagerTest, AnAsyncAnimationOnAHeldTexturePlaysItsLoopsThenRemovesTheSprite)
{
    // With the texture already held there is nothing to wait for, so the request can start the
    // action inside the call.
    ASSERT_NE(nullptr, CacheManager::getInstance()->loadImage("effect/120003.png"));
    // The finished animation takes the sprite out of the scene, which drops the scene's reference;
    // this one keeps getParent() valid in the loop condition below.
    Held<cocos2d::Sprite> sprite(cocos2d::Sprite::create());
    scene->addChild(sprite.get());
    ASSERT_TRUE(anim->getPlistAnimateAsync(sprite.get(), 4, 12, 3, 2, 4, false, false));
    EXPECT_EQ(1, sprite->getNumberOfRunningActions()) << "started before the call returned";
    EXPECT_TRUE(sameBlend(BlendFunc::ALPHA_PREMULTIPLIED, sprite->getBlendFunc()));

    // 2 frames x 4/30 s x 2 loops.
    for (int i = 0; i < 10 && sprite->getParent(); ++i) stepFrame(0.1f);
    // The loops end after about 0.53 s, and the ten steps allow up to 1 s.
    EXPECT_EQ(0u, scene->getChildrenCount());

    EXPECT_FALSE(anim->getPlistAnimateAsync(nullptr, 4, 12, 3));
    EXPECT_FALSE(anim->getPlistAnimateAsync(cocos2d::Sprite::create(), 4, 12, 3, 0, 4, true)) << "no effect/120003.jpg";
}

TEST_F(AnimManagerTest, AnAsyncAnimationWithoutLoopsRepeatsAndACachedOneRunsAsACopy)
{
    cocos2d::Sprite* first = cocos2d::Sprite::create();
    cocos2d::Sprite* second = cocos2d::Sprite::create();
    // Sprite::create() returns an autoreleased object, so the scene has to own both sprites before
    // the first frame is stepped.
    scene->addChild(first);
    scene->addChild(second);
    ASSERT_TRUE(anim->getPlistAnimateAsync(first, 0, 5, 7, 0, 4, false, true));
    ASSERT_TRUE(stepUntil([&] { return first->getNumberOfRunningActions() == 1; }));
    ASSERT_EQ(1u, anim->getCachedCount());

    ASSERT_TRUE(anim->getPlistAnimateAsync(second, 0, 5, 7, 0, 4, false, true));
    // Texture and action are both there by now, so no frame is needed. An action has a single
    // target, hence the copy: running the cached object itself on this sprite would take it from
    // the first one.
    EXPECT_EQ(1, second->getNumberOfRunningActions());
    // 3 s in all, more than eleven rounds of 2 x 4/30 s, so an action with an end would have
    // finished and removed its sprite.
    for (int i = 0; i < 30; ++i) stepFrame(0.1f);
    EXPECT_EQ(first->getParent(), scene) << "loops 0 repeats for ever";
    EXPECT_EQ(1, first->getNumberOfRunningActions());
    EXPECT_EQ(scene, second->getParent());
}

TEST_F(AnimManagerTest, TheRequestHoldsTheSpriteOnlyUntilItsTextureArrives)
{
    cocos2d::Sprite* sprite = cocos2d::Sprite::create();
    sprite->retain();
    ASSERT_TRUE(anim->getPlistAnimateAsync(sprite, 0, 5, 1, 2, 4, false, false));
    // The sprite is in no scene, so no parent's reference is among the three.
    EXPECT_EQ(3u, sprite->getReferenceCount()) << "ours, the pool's and the request's";
    ASSERT_TRUE(stepUntil([&] { return CacheManager::getInstance()->getCache("cloth/500.png") == CacheManager::CACHED; }));
    stepFrame();
    EXPECT_EQ(1, sprite->getNumberOfRunningActions()) << "we still held it, so it plays";
    // The action manager retains the target of a running action, so the action has to go before
    // the count can show whether the request released its own reference.
    sprite->stopAllActions();
    EXPECT_EQ(1u, sprite->getReferenceCount()) << "the request let go";
    sprite->release();
}

TEST_F(AnimManagerTest, TheAsyncFlagTheBlendAndTheLoopsEachKeepCachedActionsApart)
{
    // The additive sheet; the engine reads the image by its content.
    ASSERT_TRUE(writePng(root / "cloth/500-additive.png", 8, 4));
    writeFile(root / "cloth/500.jpg", readFile(root / "cloth/500-additive.png"));
    // Both sheets are loaded beforehand so that every request below finishes within its call and
    // the cache count can be read straight after it.
    ASSERT_NE(nullptr, CacheManager::getInstance()->loadImage("cloth/500.png"));
    ASSERT_NE(nullptr, CacheManager::getInstance()->loadImage("cloth/500.jpg"));
    // Everything on cloth 500 (id 5, action 0), direction 2, delay 4; the
    // synchronous action plays once, like an asynchronous one of one loop.
    ASSERT_NE(nullptr, anim->getPlistAnimate(0, 5, 2, 4, false, true, 0));
    ASSERT_EQ(1u, anim->getCachedCount());
    // Each case differs from an earlier entry in one respect: the first from the synchronous
    // action by the async flag alone, the next two from the first by their loops, the last from
    // the first by its blend.
    const struct {
        const char* what;
        int loops;
        bool additive;
    } cases[] = {
        {"async, one loop", 1, false},
        {"async, repeating", 0, false},
        {"async, two loops", 2, false},
        {"async, one loop, additive", 1, true},
    };
    // Starts at the synchronous entry and rises by one per case, to 5 at the end.
    size_t cached = 1;
    for (const auto& c : cases) {
        cocos2d::Sprite* first = cocos2d::Sprite::create();
        scene->addChild(first);
        ASSERT_TRUE(anim->getPlistAnimateAsync(first, 0, 5, 2, c.loops, 4, c.additive, true)) << c.what;
        EXPECT_EQ(++cached, anim->getCachedCount()) << c.what;
        EXPECT_TRUE(sameBlend(c.additive ? BlendFunc::ADDITIVE : BlendFunc::ALPHA_PREMULTIPLIED, first->getBlendFunc()))
            << c.what;
        // The same request again is served by its own cached action.
        cocos2d::Sprite* again = cocos2d::Sprite::create();
        scene->addChild(again);
        ASSERT_TRUE(anim->getPlistAnimateAsync(again, 0, 5, 2, c.loops, 4, c.additive, true)) << c.what;
        EXPECT_EQ(cached, anim->getCachedCount()) << c.what;
        EXPECT_EQ(1, again->getNumberOfRunningActions()) << c.what;
    }
}

TEST_F(AnimManagerTest, AnAsyncAnimationTakesTheFrameTableInPlaceWhenItsTextureArrives)
{
    // Both requests wait for cloth/500.png; meanwhile its table is replaced
    // by one with 3 frames in 4 directions.
    cocos2d::Sprite* threeFrames = cocos2d::Sprite::create();
    // Will ask for direction 7, which the eight-direction table has when the request is made and
    // the four-direction one lacks when the texture comes.
    cocos2d::Sprite* lostDirection = cocos2d::Sprite::create();
    scene->addChild(threeFrames);
    scene->addChild(lostDirection);
    lostDirection->retain();
    ASSERT_TRUE(anim->getPlistAnimateAsync(threeFrames, 0, 5, 1, 1, 4, false, false));
    ASSERT_TRUE(anim->getPlistAnimateAsync(lostDirection, 0, 5, 7, 1, 4, false, false));
    // The swap only tests something while both requests are still waiting; with the texture
    // already there they would have used the old table.
    ASSERT_EQ(CacheManager::LOADING, CacheManager::getInstance()->getCache("cloth/500.png"));
    writeFile(root / "cloth/500.plist", framePlist(4, 3));
    BinManager::getInstance()->loadPlist(0, "cloth/500");
    ASSERT_EQ(3, BinManager::getInstance()->getFrameData(0, 500)->FrameCount());

    ASSERT_TRUE(stepUntil([&] { return CacheManager::getInstance()->getCache("cloth/500.png") == CacheManager::CACHED; }));
    EXPECT_EQ(0, lostDirection->getNumberOfRunningActions()) << "direction 7 is gone: no frames";
    EXPECT_EQ(2u, lostDirection->getReferenceCount()) << "ours and the scene's: the request let go";
    lostDirection->release();

    // 3 frames x 4/30 s: still there after 0.3 s, gone by 0.5 s (2 frames would end at 0.27 s).
    ASSERT_EQ(1, threeFrames->getNumberOfRunningActions());
    // Finishing removes the sprite from the scene, so a reference of our own is needed to ask for
    // its parent afterwards.
    threeFrames->retain();
    for (int i = 0; i < 6; ++i) stepFrame(0.05f);
    EXPECT_EQ(scene, threeFrames->getParent());
    // An interval action spends its first step on starting its clock at zero, so these eleven
    // steps may amount to only 0.5 s of play, still past the 0.4 s needed.
    for (int i = 0; i < 5; ++i) stepFrame(0.05f);
    EXPECT_EQ(nullptr, threeFrames->getParent());
    threeFrames->release();
}

TEST_F(AnimManagerTest, IdsBeyond32BitsAreRefusedAndLargeFileIdsKeepTheirSpriteKey)
{
    // Has to exist before the refused calls, whose messages are checked below.
    testsupport::LogCapture log;
    // 1073741829 x 100 wraps to 500 in 32 bits, and + 1 to 501: files that exist.
    EXPECT_EQ(nullptr, anim->createAnimateSprite(0, 1073741829, 2, 0.5f, 1, false, 1));
    EXPECT_EQ(nullptr, anim->getPlistAnimate(0, 1073741829, 2, 4, false, false, 1));
    EXPECT_FALSE(anim->getPlistAnimateAsync(cocos2d::Sprite::create(), 0, 1073741829, 2));
    EXPECT_TRUE(log.contains("AnimManager::createAnimateSprite: animation 1073741829 of type 0 (direction 2, action 1) "
                             "gives file id 107374182901, out of range, refused"));
    EXPECT_TRUE(log.contains("AnimManager::getPlistAnimateAsync: animation 1073741829"));
    // A simple effect folds the direction in: id x 10000 + dir.
    EXPECT_EQ(int64_t(12) * 10000 + 3, AnimManager::baseOf(4, 12, 3));
    // Id 2147483647 isn't in the simple set, so it is multiplied by 100 without the direction; the
    // result, 214748364700, needs the 64-bit type.
    EXPECT_EQ(int64_t(2147483647) * 100, AnimManager::baseOf(4, 2147483647, 3));

    // type x 100000000 + file id passes 32 bits; the key keeps its value.
    addTable(5, "fashion/2000000001", 4);
    // 20000000 x 100 + 1 = 2000000001 still fits a signed 32-bit integer, so this id is accepted.
    // Only the key, 500000000 + 2000000001, goes beyond that range.
    AnimateSprite* sprite = anim->createAnimateSprite(5, 20000000, 0, 0.5f, 1, false, 1);
    ASSERT_NE(nullptr, sprite);
    EXPECT_EQ("2500000001", sprite->getKey());
    EXPECT_EQ("fashion/2000000001.png", sprite->getPath());
}

TEST_F(AnimManagerTest, ASpriteDestroyedByAnotherSpritesLoadCompletionIsNeverCalled)
{
    // Two sprites wait for one texture; the first to start destroys the
    // second, whose completion comes next in the same delivery.
    // A table of its own, so no earlier test has its animation cached, and a
    // texture the server has: both requests wait for its download.
    writeFile(root / "cloth/900.plist", framePlist(4));
    BinManager::getInstance()->loadPlist(0, "cloth/900");
    ASSERT_TRUE(writePng(art / "cloth/900.png", 8, 4));
    AnimateSprite* first = anim->createAnimateSprite(0, 9, 2, 0.5f, 1, false, 0);
    AnimateSprite* second = anim->createAnimateSprite(0, 9, 2, 0.5f, 1, false, 0);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    // Neither sprite has a parent, so these references keep them alive across frames. The one on
    // the second is also its last once the pool has let go, so releasing it in the listener
    // destroys it.
    first->retain();
    second->retain();
    // A non-zero request id shows that the sprite is still waiting; otherwise there would be no
    // shared delivery to test.
    ASSERT_NE(0, first->getRequestId());
    ASSERT_NE(0, second->getRequestId());
    int started = 0;
    first->addEventListener([&](AnimateSprite*, AnimateEventType type, int) {
        if (type != ANIMATE_EVENT_START) return;
        ++started;
        // Setting the captured pointer to null keeps a further start event from releasing the
        // sprite twice, and lets the test check that this branch ran.
        if (second) second->release();
        second = nullptr;
    });
    second->addEventListener([&](AnimateSprite*, AnimateEventType type, int) {
        if (type == ANIMATE_EVENT_START) ++started;
    });
    ASSERT_TRUE(stepUntil([&] { return started > 0; }));
    // Extra frames give a late completion for the destroyed sprite time to show up, as a second
    // start or a crash.
    for (int i = 0; i < 3; ++i) stepFrame();
    EXPECT_EQ(1, started);
    EXPECT_EQ(nullptr, second);
    EXPECT_TRUE(first->isStart());
    first->release();
}
