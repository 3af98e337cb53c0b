// The animated sprite in the headless view, driven frame by frame.

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <utility>
#include <vector>

#include "animfixture.h"
#include "assets/animatesprite.h"
#include "assets/animresourceloader.h"
#include "syncanimresourceloader.h"
#include "logcapture.h"

using animtest::AnimTest;
using cocos2d::Rect;
using cocos2d::Vec2;

namespace {

const char* const kSheet = "anim/1500.png";
using Event = std::pair<int, int>;  // type, frame

class AnimateSpriteTest : public AnimTest {
protected:
    // A sprite on the scene playing the sheet (5 frames in direction 4),
    // bound once the loader has delivered (one frame of 0 s).
    AnimateSprite* playing(int loops, float interval, bool pause = false)
    {
        AnimateSprite* sprite = AnimateSprite::create();
        // Attached before setAnimate so that the start event is caught as well; tests that do not
        // want it call take() first.
        sprite->addEventListener([this](AnimateSprite*, AnimateEventType type, int frame) {
            events.emplace_back(int(type), frame);
        });
        sprite->setIsPauseLastFrame(pause);
        scene->addChild(sprite);
        EXPECT_TRUE(sprite->setAnimate(kSheet, "k", loops, interval, false, 0, 1500, 7));
        // Zero seconds deliver the load but leave the elapsed time at 0, so the times in the tests
        // count from here.
        frame();
        return sprite;
    }

    std::vector<Event> take()
    {
        std::vector<Event> out;
        out.swap(events);
        return out;
    }

    std::vector<Event> events;
};

} // namespace

TEST_F(AnimateSpriteTest, FramesFollowTheElapsedTimeAndLoopsEndInAStop)
{
    AnimateSprite* sprite = AnimateSprite::create();
    std::vector<Event> seen;
    sprite->addEventListener([&seen](AnimateSprite*, AnimateEventType t, int f) { seen.emplace_back(int(t), f); });
    scene->addChild(sprite);
    // Two loops of 5 frames at 0.2 s make 2.0 s of play.
    ASSERT_TRUE(sprite->setAnimate(kSheet, "k", 2, 0.2f, false, 0, 1500, 7));
    EXPECT_NE(sprite->getRequestId(), 0);  // not cached yet: loaded first
    EXPECT_FALSE(sprite->isStart());
    frame();  // the loader delivers
    EXPECT_EQ(sprite->getRequestId(), 0);
    ASSERT_NE(sprite->getAnimateInfo(), nullptr);
    EXPECT_EQ(sprite->getDir(), 4);  // whatever dir was given
    EXPECT_EQ(sprite->getTotalCount(), 5);
    // Type 0 announces the start and carries no frame, hence -1. Below, type 1 carries a newly
    // shown frame and type 2 the frame showing at the stop.
    EXPECT_EQ(seen, (std::vector<Event>{{0, -1}}));
    // Frame 0 is shown at once, placed at (24 + offset.x, offset.y - 16).
    EXPECT_EQ(sprite->getTextureRect(), Rect(0, 0, 16, 16));
    EXPECT_EQ(sprite->getPosition(), Vec2(0, 8));

    struct Step {
        float dt;
        int frame;
        int loop;
        std::vector<Event> events;
    };
    // The expected values follow from the whole steps of 0.2 s in the elapsed time. At 1.1 s that
    // is step 5: frame 5 % 5 = 0 of loop 5 / 5 = 1. At 1.6 s it is step 8: frame 3 of loop 1. The
    // jump from 0.15 to 0.9 s goes straight to frame 4; the frames passed over are not announced.
    const std::vector<Step> steps = {
        {0.1f, 0, 0, {{1, 0}}},
        {0.05f, 0, 0, {}},  // the frame already shown is not announced again
        {0.75f, 4, 0, {{1, 4}}},  // 0.9 s
        {0.2f, 0, 1, {{1, 0}}},   // 1.1 s: loop 1
        {0.5f, 3, 1, {{1, 3}}},   // 1.6 s
    };
    seen.clear();
    for (const Step& s : steps) {
        frame(s.dt);
        EXPECT_EQ(sprite->getCurrFrame(), s.frame) << sprite->getElapsed();
        EXPECT_EQ(sprite->getCurrLoop(), s.loop) << sprite->getElapsed();
        EXPECT_EQ(seen, s.events) << sprite->getElapsed();
        seen.clear();
    }
    // The frames lie side by side, 16 wide, so frame 3 starts at 3 * 16 = 48.
    EXPECT_EQ(sprite->getTextureRect(), Rect(48, 0, 16, 16));

    frame(0.5f);  // 2.1 s: two plays done
    // The stop carries frame 3, the one last shown, although frame 4 was due from 1.8 s on: this
    // update went from 1.6 s past the end at 2.0 s.
    EXPECT_EQ(seen, (std::vector<Event>{{2, 3}}));
    seen.clear();
    EXPECT_FALSE(sprite->isStart());
    EXPECT_EQ(sprite->getTotalCount(), 0);
    EXPECT_EQ(sprite->getFrameInterval(), 0.0f);

    // The picture goes 0.1 s after the stop, the update 3.0 s after it.
    frame(0.05f);
    EXPECT_NE(sprite->getTexture(), nullptr);
    frame(0.05f);
    EXPECT_EQ(sprite->getTexture(), nullptr);
    EXPECT_EQ(sprite->getAnimateInfo(), nullptr);
    EXPECT_EQ(sprite->getTextureRect(), Rect(0, 0, 0, 0));
    frame(2.8f);  // 2.9 s
    EXPECT_TRUE(sprite->isUpdateScheduled());
    // 3.05 s after the stop, past the limit.
    frame(0.15f);
    EXPECT_FALSE(sprite->isUpdateScheduled());
    const float elapsed = sprite->getElapsed();
    // The elapsed time grows only in the sprite's update, so an unchanged value shows that the
    // update is gone.
    frame(1.0f);
    EXPECT_EQ(sprite->getElapsed(), elapsed);  // no more updates
    EXPECT_TRUE(seen.empty());
}

TEST_F(AnimateSpriteTest, PauseLastFrameHoldsItWithoutFurtherEvents)
{
    AnimateSprite* sprite = playing(2, 0.2f, true);
    take();
    frame(0.9f);
    // Past the end of the two loops at 2.0 s. Instead of stopping, the sprite stays on the last
    // frame, which is already showing, so neither a frame event nor a stop is raised.
    frame(1.2f);  // 2.1 s
    EXPECT_EQ(take(), (std::vector<Event>{{1, 4}}));  // 2.1 s lands on the frame shown
    EXPECT_TRUE(sprite->isStart());
    EXPECT_EQ(sprite->getCurrFrame(), 4);
    // Another 1.5 s, to show that the hold does not run out.
    for (int i = 0; i < 5; ++i) frame(0.3f);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(sprite->getTextureRect(), Rect(64, 0, 16, 16));
}

TEST_F(AnimateSpriteTest, NegativeElapsedBlanksUntilTheTimeRunsPastZero)
{
    // 100 loops keep the end of play far away, so a blank picture can only come from the negative
    // time.
    AnimateSprite* sprite = playing(100, 0.2f, true);
    frame(0.3f);
    take();
    // Takes the picture away at once, without waiting for an update.
    sprite->setElapsed(-0.5f);
    EXPECT_EQ(sprite->getTexture(), nullptr);
    // -0.5 + 5 * 0.1 brings the time back to about zero, which still counts as blank; the 0.05 s
    // after it shows frame 0.
    for (int i = 0; i < 5; ++i) frame(0.1f);  // up to 0.0 s
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(sprite->getTexture(), nullptr);
    frame(0.05f);
    EXPECT_EQ(take(), (std::vector<Event>{{1, 0}}));
    EXPECT_NE(sprite->getTexture(), nullptr);
}

TEST_F(AnimateSpriteTest, SetAnimateInsideTheStopListenerWins)
{
    AnimateSprite* sprite = playing(1, 0.2f);
    bool nested = false;
    // The sprite is still playing, so the outer setAnimate first stops it, and this listener runs
    // inside that call. The flag lets only the first stop start the inner animation; without it a
    // stop raised by the inner call would nest again.
    sprite->addEventListener([&nested](AnimateSprite* s, AnimateEventType type, int) {
        if (type == ANIMATE_EVENT_STOP && !nested) {
            nested = true;
            EXPECT_TRUE(s->setAnimate(kSheet, "inner", 3, 0.1f, true, 0, 1500, 2));
        }
    });
    EXPECT_TRUE(sprite->setAnimate(kSheet, "outer", 1, 0.5f, false, 0, 1500, 4));
    // The outer call still returns true, but its own key, loops, interval and flip must not
    // overwrite what the listener set.
    EXPECT_TRUE(nested);
    EXPECT_EQ(sprite->getKey(), "inner");
    EXPECT_EQ(sprite->getLoops(), 3);
    EXPECT_FLOAT_EQ(sprite->getFrameInterval(), 0.1f);
    EXPECT_TRUE(sprite->isFlipX());
    EXPECT_TRUE(sprite->isStart());
}

TEST_F(AnimateSpriteTest, RefusalsAndOutOfRangeRequests)
{
    testsupport::LogCapture log;
    // No loops, a zero interval and a negative interval are each refused, and create then returns
    // null instead of a sprite.
    EXPECT_EQ(AnimateSprite::create(kSheet, "k", 0, 0.2f, false, 0, 1500, 4), nullptr);
    EXPECT_EQ(AnimateSprite::create(kSheet, "k", 1, 0.0f, false, 0, 1500, 4), nullptr);
    EXPECT_EQ(AnimateSprite::create(kSheet, "k", 1, -1.0f, false, 0, 1500, 4), nullptr);

    AnimateSprite* sprite = playing(1, 0.2f);
    take();
    // Valid frames are 0 to 4, so the total count itself is already out of range.
    sprite->gotoFrame(5);
    EXPECT_TRUE(log.contains("Frame 5 is out of range, total count is 5"));
    EXPECT_TRUE(take().empty());
    sprite->gotoFrame(3);
    EXPECT_TRUE(take().empty());  // shows the current frame: none yet
    // gotoFrame raises no event itself; the next update shows frame 3 and announces it.
    frame(0.01f);
    EXPECT_EQ(sprite->getCurrFrame(), 3);
    EXPECT_EQ(take(), (std::vector<Event>{{1, 3}}));

    // A direction the record lacks (the server sends 0..255): nothing drawn changes.
    const Rect shown = sprite->getTextureRect();
    sprite->setAnimateInfo(sprite->getAnimateInfo(), 200);
    // Longer than one 0.2 s interval but short of the 1.0 s of play, so the rectangle stays
    // because of the missing direction and not because of a stop.
    frame(0.3f);
    EXPECT_EQ(sprite->getTextureRect(), shown);

    // A tiny interval from a script saturates the step count.
    AnimateSprite* fast = playing(2147483647, 0.5f);
    // 1000 s divided by FLT_MIN is beyond the range of float, let alone int, and 5 frames times
    // this loop count does not fit an int either. The frame must still come out between 0 and 4.
    fast->setFrameInterval(FLT_MIN);
    frame(1000.0f);
    EXPECT_GE(fast->getCurrFrame(), 0);
    EXPECT_LT(fast->getCurrFrame(), 5);
}

TEST_F(AnimateSpriteTest, MissingImageIsLoggedAndPendingLoadsAreCancelled)
{
    testsupport::LogCapture log;
    AnimateSprite* sprite = AnimateSprite::create();
    scene->addChild(sprite);
    // True means only that the load was started; the failure arrives with the delivery in the next
    // frame.
    EXPECT_TRUE(sprite->setAnimate("anim/none.png", "k", 1, 0.2f, false, 0, 1500, 4));
    frame();
    EXPECT_TRUE(log.contains("AnimateSprite::asyncLoadTexture fail anim/none.png"));
    EXPECT_EQ(sprite->getAnimateInfo(), nullptr);
    EXPECT_FALSE(sprite->isStart());

    auto* loader = dynamic_cast<SyncAnimResourceLoader*>(AnimResourceLoader::current());
    ASSERT_NE(loader, nullptr);
    // Made with new and not create(), so no autorelease pool holds it and the release() below
    // destroys it at once.
    auto* gone = new AnimateSprite();
    ASSERT_TRUE(gone->init());
    gone->setAnimate("anim/none.png", "k", 1, 0.2f, false, 0, 1500, 4);
    EXPECT_EQ(loader->pendingCount(), 1u);
    gone->release();  // destroyed: cancels its request
    EXPECT_EQ(loader->pendingCount(), 0u);
    // A request left pending would now be delivered to the destroyed sprite.
    frame();
}

TEST_F(AnimateSpriteTest, CachedAnimationBindsAtOnceAndSurvivesLeavingTheScene)
{
    // Only here to bring the record into the cache.
    playing(1, 0.2f);
    AnimateSprite* sprite = AnimateSprite::create(kSheet, "k", 3, 0.2f, true, 0, 1500, 0);
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->isStart());  // cache hit: no load
    EXPECT_EQ(sprite->getRequestId(), 0);
    EXPECT_TRUE(sprite->isFlipX());
    EXPECT_EQ(sprite->getAnimateInfo()->getReferenceCount(), 3u);  // cache and two sprites

    // Without this reference, removeFromParent would drop the last one and destroy the sprite.
    sprite->retain();
    scene->addChild(sprite);
    frame(0.3f);
    EXPECT_EQ(sprite->getCurrFrame(), 1);
    sprite->removeFromParent();  // cleanup drops the update
    scene->addChild(sprite);     // onEnter schedules it again
    sprite->release();
    // 0.3 + 0.2 = 0.5 s is frame 2: the elapsed time went on from where it was and did not restart
    // when the sprite re-entered the scene.
    frame(0.2f);
    EXPECT_EQ(sprite->getCurrFrame(), 2);
}

TEST_F(AnimateSpriteTest, HeightAndClickFollowTheTextureRectangleAndScale)
{
    AnimateSprite* empty = AnimateSprite::create();
    // Without a picture even the sprite's own origin is no hit.
    EXPECT_FALSE(empty->isClick(0, 0));
    EXPECT_EQ(empty->getHeight(), 0.0f);
    empty->setViewRect(Rect(1, 2, 3, 4));
    empty->setViewRect(Rect(5, 6, 7, 8));
    EXPECT_EQ(*empty->getViewRect(), Rect(5, 6, 7, 8));
    empty->cancelUseViewRect();
    EXPECT_EQ(empty->getViewRect(), nullptr);

    AnimateSprite* sprite = playing(1, 0.2f);
    // Half of the 16 high texture rectangle.
    EXPECT_FLOAT_EQ(sprite->getHeight(), 8.0f);
    struct Case {
        float scale, x, y;
        bool hit;
    };
    // The click area reaches 8 * |scale| from the origin to each side, edges included: 8 at scale
    // 1 and 16 at scale -2. A negative scale mirrors the picture but must not turn the area inside
    // out.
    for (const Case& c : std::vector<Case>{{1, 0, 0, true},
                                           {1, 8, 8, true},
                                           {1, -8, -8, true},
                                           {1, 8.5f, 0, false},
                                           {-2, 16, -16, true},
                                           {-2, 0, 16.5f, false}}) {
        sprite->setScale(c.scale);
        EXPECT_EQ(sprite->isClick(c.x, c.y), c.hit) << c.scale << " " << c.x << "," << c.y;
    }
    EXPECT_FLOAT_EQ(sprite->getHeight(), 16.0f);  // |scaleY| 2

    // Draws only while it has a texture.
    frame();
    EXPECT_FALSE(director->getRenderer()->getRecords().empty());
    sprite->setTexture(static_cast<cocos2d::Texture2D*>(nullptr));
    frame();
    bool drawn = false;
    // Other nodes may draw in the same frame, so only records owned by this sprite count.
    for (const auto& r : director->getRenderer()->getRecords()) drawn = drawn || r.owner == sprite;
    EXPECT_FALSE(drawn);
}
