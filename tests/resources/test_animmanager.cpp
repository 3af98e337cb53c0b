// The animation manager with frame tables loaded from sprite-sheet plists.
#include <string>

#include "assets/animatesprite.h"
#include "assets/animmanager.h"
#include "assets/binmanager.h"
#include "resourcesfixture.h"

using namespace resourcestest;
using cocos2d::BlendFunc;

namespace {

bool sameBlend(const BlendFunc& a, const BlendFunc& b)
{
    return a.src == b.src && a.dst == b.dst;
}

// A plist of dirs x 2 frames of 4 x 4 pixels, keyed direction * 10000 + frame.
std::string plistOf(int dirs)
{
    std::string frames;
    for (int d = 0; d < dirs; ++d) {
        for (int f = 0; f < 2; ++f) {
            frames += "<key>" + std::to_string(d * 10000 + f) + "</key><dict>"
                      "<key>x</key><integer>" + std::to_string(f * 4) + "</integer><key>y</key><integer>0</integer>"
                      "<key>width</key><integer>4</integer><key>height</key><integer>4</integer>"
                      "<key>offsetX</key><integer>0</integer><key>offsetY</key><integer>0</integer>"
                      "<key>originalWidth</key><integer>4</integer><key>originalHeight</key><integer>4</integer>"
                      "</dict>";
        }
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>frames</key><dict>" + frames +
           "</dict><key>metadata</key><dict><key>format</key><integer>0</integer></dict></dict></plist>";
}

class AnimManagerTest : public ResourcesTest {
protected:
    void SetUp() override
    {
        ResourcesTest::SetUp();
        anim = AnimManager::getInstance();
        anim->remAllAnimate();
        // cloth 501 (id 5, action 1) and 500, weapon 500, effect 120003 (simple file of id 12, dir 3).
        addTable(0, "cloth/501", 4);
        addTable(0, "cloth/500", 8);
        addTable(1, "weapon/500", 8);
        addTable(4, "effect/120003", 4);
        BinManager::getInstance()->simpleSet()[1200] = 1;
        scene = cocos2d::Scene::create();
        cocos2d::Director* director = cocos2d::Director::getInstance();
        if (director->getRunningScene())
            director->replaceScene(scene);
        else
            director->runWithScene(scene);
        stepFrame();
    }
    void TearDown() override
    {
        anim->remAllAnimate();
        BinManager::getInstance()->simpleSet().erase(1200);
        ResourcesTest::TearDown();
    }

    void addTable(int type, const std::string& stem, int dirs)
    {
        writeFile(root / (stem + ".plist"), plistOf(dirs));
        ASSERT_TRUE(writePng(root / (stem + ".png"), 8, 4));
        BinManager::getInstance()->loadPlist(type, stem);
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
    EXPECT_EQ(120003, AnimManager::baseOf(4, 12, 3));
    EXPECT_EQ(1300, AnimManager::baseOf(4, 13, 3));
    EXPECT_EQ(1200, AnimManager::baseOf(0, 12, 3)) << "only effects fold the direction";
    EXPECT_STREQ("", AnimManager::partFolder(7));

    AnimateSprite* sprite = anim->createAnimateSprite(0, 5, 2, 0.5f, 1, false, 1);
    ASSERT_NE(nullptr, sprite);
    EXPECT_EQ("cloth/501.png", sprite->getPath());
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
    EXPECT_EQ(4u, anim->getCachedCount());
    EXPECT_FLOAT_EQ(2 * 8 * AnimManager::DELAY_UNIT, slower->getDuration());

    EXPECT_EQ(nullptr, anim->getPlistAnimate(0, 5, 2, 4, true, true, 1)) << "no cloth/501.jpg";
    anim->remAllAnimate();
    EXPECT_EQ(0u, anim->getCachedCount());
}

TEST_F(AnimManagerTest, AnAsyncAnimationOnAHeldTexturePlaysItsLoopsThenRemovesTheSprite)
{
    ASSERT_NE(nullptr, CacheManager::getInstance()->loadImage("effect/120003.png"));
    Held<cocos2d::Sprite> sprite(cocos2d::Sprite::create());
    scene->addChild(sprite.get());
    ASSERT_TRUE(anim->getPlistAnimateAsync(sprite.get(), 4, 12, 3, 2, 4, false, false));
    EXPECT_EQ(1, sprite->getNumberOfRunningActions()) << "started before the call returned";
    EXPECT_TRUE(sameBlend(BlendFunc::ALPHA_PREMULTIPLIED, sprite->getBlendFunc()));

    // 2 frames x 4/30 s x 2 loops.
    for (int i = 0; i < 10 && sprite->getParent(); ++i) stepFrame(0.1f);
    EXPECT_EQ(0u, scene->getChildrenCount());

    EXPECT_FALSE(anim->getPlistAnimateAsync(nullptr, 4, 12, 3));
    EXPECT_FALSE(anim->getPlistAnimateAsync(cocos2d::Sprite::create(), 4, 12, 3, 0, 4, true)) << "no effect/120003.jpg";
}

TEST_F(AnimManagerTest, AnAsyncAnimationWithoutLoopsRepeatsAndACachedOneRunsAsACopy)
{
    cocos2d::Sprite* first = cocos2d::Sprite::create();
    cocos2d::Sprite* second = cocos2d::Sprite::create();
    scene->addChild(first);
    scene->addChild(second);
    ASSERT_TRUE(anim->getPlistAnimateAsync(first, 0, 5, 7, 0, 4, false, true));
    ASSERT_TRUE(stepUntil([&] { return first->getNumberOfRunningActions() == 1; }));
    ASSERT_EQ(1u, anim->getCachedCount());

    ASSERT_TRUE(anim->getPlistAnimateAsync(second, 0, 5, 7, 0, 4, false, true));
    EXPECT_EQ(1, second->getNumberOfRunningActions());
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
    EXPECT_EQ(3u, sprite->getReferenceCount()) << "ours, the pool's and the request's";
    ASSERT_TRUE(stepUntil([&] { return CacheManager::getInstance()->getCache("cloth/500.png") == CacheManager::CACHED; }));
    stepFrame();
    EXPECT_EQ(1, sprite->getNumberOfRunningActions()) << "we still held it, so it plays";
    sprite->stopAllActions();
    EXPECT_EQ(1u, sprite->getReferenceCount()) << "the request let go";
    sprite->release();
}
