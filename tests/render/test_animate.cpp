// Animation and Animate: frame stepping over loops, restoring the original
// frame, and the references held.

#include <gtest/gtest.h>

#include <string>

#include "cocos2d.h"
#include "drawfixture.h"
#include "logcapture.h"

using namespace cocos2d;
using rendertest::DrawTest;
using rendertest::solidTexture;

namespace {

// Runs Animate actions on a sprite by stepping the Director by hand, then asks which picture the
// sprite shows. Every test starts with the sprite on a separate red frame, so a restored original
// can be told from the four animation frames, which are cut from one texture. The tests cover
// timing over loops and weighted frames, restoring after an end, a stop or a removal, reference
// counts, and a target that is no sprite.
class AnimateTest : public DrawTest {
protected:
    void SetUp() override
    {
        // Must come first: it makes the scene that the sprite is added to below.
        DrawTest::SetUp();
        Texture2D* texture = solidTexture(64, 16, Color4B::WHITE);
        for (int i = 0; i < 4; ++i) frames.pushBack(SpriteFrame::createWithTexture(texture, Rect(16.0f * i, 0, 16, 16)));
        original = SpriteFrame::createWithTexture(solidTexture(8, 8, Color4B::RED), Rect(0, 0, 8, 8));
        // The sprite lets go of this frame once the animation shows another; the fixture's own
        // reference keeps the pointer good for shown() until TearDown.
        original->retain();
        sprite = Sprite::createWithSpriteFrame(original);
        scene->addChild(sprite);
    }

    void TearDown() override
    {
        CC_SAFE_RELEASE_NULL(original);
        DrawTest::TearDown();
    }

    // Index of the frame the sprite shows, -1 for the original, -2 for none of them.
    int shown() const
    {
        for (ssize_t i = 0; i < frames.size(); ++i) {
            if (sprite->isFrameDisplayed(frames.at(i))) return static_cast<int>(i);
        }
        return sprite->isFrameDisplayed(original) ? -1 : -2;
    }

    Vector<SpriteFrame*> frames;
    SpriteFrame* original = nullptr;
    Sprite* sprite = nullptr;
};

} // namespace

TEST_F(AnimateTest, StepsThroughTheFramesOfEveryLoop)
{
    // Four frames of 0.25 s, twice: 2 s in all.
    Animation* animation = Animation::createWithSpriteFrames(frames, 0.25f, 2);
    ASSERT_NE(animation, nullptr);
    EXPECT_FLOAT_EQ(animation->getDuration(), 1.0f);
    EXPECT_FLOAT_EQ(animation->getTotalDelayUnits(), 4.0f);
    Animate* animate = Animate::create(animation);
    ASSERT_NE(animate, nullptr);
    // One loop is 4 frames x 0.25 s = 1 s, and the action covers both loops.
    EXPECT_FLOAT_EQ(animate->getDuration(), 2.0f);

    sprite->runAction(animate);
    // The first step is at time 0, then 0.25 s per frame.
    const int expected[] = {0, 1, 2, 3, 0, 1, 2, 3};
    for (int want : expected) {
        frame(0.25f);
        EXPECT_EQ(shown(), want);
    }
    // The eight steps above reached only 1.75 s, since the first counts as time 0; this ninth one
    // arrives at 2 s and ends the action.
    frame(0.25f);
    EXPECT_EQ(shown(), 3) << "the last frame stays when the animation does not restore";
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0);
}

TEST_F(AnimateTest, LongFrameStepsSkipNoLoopStartAndUnitsWeighFrames)
{
    Vector<AnimationFrame*> weighted;
    weighted.pushBack(AnimationFrame::create(frames.at(0), 1.0f, ValueMap()));
    weighted.pushBack(AnimationFrame::create(frames.at(1), 3.0f, ValueMap()));
    // 1 + 3 units of 0.25 s make 1 s: the first frame covers 0 to 0.25 s, the second the rest.
    Animation* animation = Animation::create(weighted, 0.25f, 1);
    EXPECT_FLOAT_EQ(animation->getDuration(), 1.0f);
    sprite->runAction(Animate::create(animation));
    // Uses up the first step, which counts as time 0, so the next lands on 0.5 s and not on 0.
    frame(0.0f);
    EXPECT_EQ(shown(), 0);
    frame(0.5f);
    EXPECT_EQ(shown(), 1);
    frame(0.25f);
    EXPECT_EQ(shown(), 1) << "the second frame lasts three units";
}

TEST_F(AnimateTest, RestoresTheOriginalFrameWhenDoneOrStopped)
{
    Animation* animation = Animation::createWithSpriteFrames(frames, 0.25f, 1);
    animation->setRestoreOriginalFrame(true);
    animation->retain();  // run three times below

    sprite->runAction(Animate::create(animation));
    frame(0.25f);
    frame(0.25f);
    EXPECT_EQ(shown(), 1);
    sprite->stopAllActions();
    EXPECT_EQ(shown(), -1) << "stopped early";

    sprite->runAction(Animate::create(animation));
    // Six steps reach 1.25 s, past the 1 s the animation lasts.
    for (int i = 0; i < 6; ++i) frame(0.25f);
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0);
    EXPECT_EQ(shown(), -1) << "done";

    // Removed with its node: the stop on removal restores as well, harmlessly.
    sprite->retain();
    sprite->runAction(Animate::create(animation));
    frame(0.25f);
    frame(0.25f);
    // The scene gives up its reference here; the retain above keeps the sprite alive for the check
    // that follows.
    sprite->removeFromParent();
    EXPECT_EQ(shown(), -1);
    sprite->release();
    animation->release();
}

TEST_F(AnimateTest, HoldsItsAnimationAndFrames)
{
    Animation* animation = Animation::createWithSpriteFrames(frames, 0.1f, 1);
    animation->retain();
    SpriteFrame* first = frames.at(0);
    // Counted while both the fixture's vector and the animation hold the frame, so clearing the
    // vector must lower it by exactly one.
    const unsigned int frameRefs = first->getReferenceCount();
    Animate* animate = Animate::create(animation);
    EXPECT_EQ(animation->getReferenceCount(), 3u) << "ours, the pool's and the action's";
    Animate* copy = animate->clone();
    ASSERT_NE(copy, nullptr);
    // The clone carries an animation of its own, with the same duration, instead of sharing this
    // one.
    EXPECT_NE(copy->getAnimation(), animation);
    EXPECT_EQ(copy->getDuration(), animate->getDuration());
    frames.clear();
    EXPECT_EQ(first->getReferenceCount(), frameRefs - 1) << "the animation's frame still holds it";
    EXPECT_GE(first->getReferenceCount(), 1u);
    animation->release();
}

TEST_F(AnimateTest, ATargetThatIsNoSpriteIsLeftAlone)
{
    // Set up before the action runs, so that it is already listening when the message is logged.
    testsupport::LogCapture logs;
    Node* node = Node::create();
    scene->addChild(node);
    node->runAction(Animate::create(Animation::createWithSpriteFrames(frames, 0.25f, 1)));
    frame(0.25f);
    // Steps once more after the start, so updating without a sprite is exercised too.
    frame(0.25f);
    EXPECT_TRUE(logs.contains("Animate::startWithTarget: the target is not a sprite"));
    EXPECT_EQ(Animate::create(nullptr), nullptr);
}
