// The whole frame, end to end, in the order the game relies on.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "directorfixture.h"

using namespace cocos2d;

namespace {

using Log = std::vector<std::string>;

// Draw-stage marker for the frame log. The node borrows the test's log through a raw pointer, so
// it may be drawn only while that log is alive.
class DrawProbe : public Node {
public:
    static DrawProbe* create(Log* log)
    {
        // The nothrow form yields null instead of throwing, which is why the pointer is tested
        // before init. After autorelease the pool holds the only reference, so the caller must add
        // the node to a parent before the pool is drained.
        auto* node = new (std::nothrow) DrawProbe();
        if (node && node->init()) {
            node->_log = log;
            node->autorelease();
            return node;
        }
        delete node;
        return nullptr;
    }
    void draw(Renderer*, const Mat4&, uint32_t) override { _log->push_back("draw"); }

private:
    Log* _log = nullptr;
};

// Its destructor is the signal: once autoreleased with no other owner, the object dies exactly
// when the pool lets go of it, which dates the draining in the log.
class FreeProbe : public Ref {
public:
    explicit FreeProbe(Log* log) : _log(log) {}
    ~FreeProbe() override { _log->push_back("pool drained"); }

private:
    Log* _log;
};

class ScriptProbe : public ScriptEngineProtocol {
public:
    explicit ScriptProbe(Log* log) : _log(log) {}
    void removeScriptObjectByObject(Ref*) override {}
    int executeSchedule(int, float, Ref*) override
    {
        _log->push_back("script entry");
        return 0;
    }

private:
    Log* _log;
};

using FrameOrder = DirectorFixture;

// All stages write to one log, so a single comparison checks their relative order. The
// registrations are shuffled so that the expected order cannot come from registration alone.
TEST_F(FrameOrder, OneFrameRunsEveryStageInTheEngineOrder)
{
    Log log;
    director->setOpenGLView(GLViewHeadless::create("frame"));
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    // Bringing in the scene uses up a frame before any probe exists. That keeps its work out of
    // the log and makes the final frame total 2.
    director->stepFrame(0.0f); // the scene comes in

    EventDispatcher* dispatcher = director->getEventDispatcher();
    Scheduler* scheduler = director->getScheduler();
    // Only the addresses matter. A target holds one per-frame update, so each entry needs an
    // address of its own.
    int targets[8] = {};

    // Registered first but at priority 1: runs after the -1 listener.
    dispatcher->addCustomEventListener(Director::EVENT_BEFORE_UPDATE,
                                       [&](EventCustom*) { log.push_back("before-update 1"); });
    dispatcher->addEventListenerWithFixedPriority(
        EventListenerCustom::create(Director::EVENT_BEFORE_UPDATE,
                                    [&](EventCustom*) { log.push_back("before-update -1"); }),
        -1);
    dispatcher->addCustomEventListener(Director::EVENT_AFTER_UPDATE,
                                       [&](EventCustom*) { log.push_back("after-update"); });
    dispatcher->addCustomEventListener(Director::EVENT_AFTER_DRAW, [&](EventCustom*) { log.push_back("after-draw"); });

    scene->addChild(DrawProbe::create(&log));
    Node* actor = Node::create();
    scene->addChild(actor);
    // The actor is already in the running scene; actions given to a node that is not running stay
    // paused and would log nothing.
    actor->runAction(CallFunc::create([&] { log.push_back("action"); }));

    // The per-frame priorities are registered as 0, 1, system, 0, -1 and must run as system, -1,
    // 0, 0, 1, with "zero A" ahead of "zero B" because equal priorities keep registration order.
    scheduler->schedulePerFrame([&](float) { log.push_back("zero A"); }, &targets[0], 0, false);
    // A zero interval means one run per frame. Although registered second, it is expected after
    // all the per-frame updates, even the one with priority 1.
    scheduler->schedule([&](float) { log.push_back("timer"); }, &targets[1], 0.0f, CC_REPEAT_FOREVER, 0.0f, false,
                        "tick");
    scheduler->schedulePerFrame([&](float) { log.push_back("positive"); }, &targets[2], 1, false);
    scheduler->schedulePerFrame([&](float) { log.push_back("system"); }, &targets[3], Scheduler::PRIORITY_SYSTEM,
                                false);
    scheduler->schedulePerFrame([&](float) { log.push_back("zero B"); }, &targets[4], 0, false);
    scheduler->schedulePerFrame([&](float) { log.push_back("negative"); }, &targets[5], -1, false);
    // The manager takes over the engine, hence release(); removeScriptEngine ends its life.
    auto engine = std::make_unique<ScriptProbe>(&log);
    ScriptEngineManager::getInstance()->setScriptEngine(engine.release());
    unsigned int entry = scheduler->scheduleScriptFunc(1, 0.0f, false);
    scheduler->performFunctionInCocosThread([&] { log.push_back("queued function"); });
    // A missing file: the cache answers in its next update without the loader thread.
    director->getTextureCache()->addImageAsync("no such picture.png",
                                               [&](Texture2D*) { log.push_back("texture callback"); });
    (new FreeProbe(&log))->autorelease();

    director->stepFrame(1.0f / 60.0f);

    // The entry goes while the engine is still installed. The engine must then go before the test
    // returns, because the manager outlives the local log the engine points to.
    scheduler->unscheduleScriptEntry(entry);
    ScriptEngineManager::getInstance()->removeScriptEngine();

    // "system" stands for the game's socket pump: registered at system priority
    // after the Director started, it runs before the texture callbacks (script code).
    EXPECT_EQ(log, (Log{"before-update -1", "before-update 1", "action", "system", "texture callback", "negative",
                        "zero A", "zero B", "positive", "timer", "script entry", "queued function", "after-update",
                        "draw", "after-draw", "pool drained"}));
    EXPECT_EQ(director->getTotalFrames(), 2u);
    // stepFrame uses the delta it is given, so the clock plays no part here.
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 1.0f / 60.0f);
}

// Entries added anywhere in a frame (here by a before-update listener, before
// the scheduler pass) first run in the next frame, like those added during the pass.
TEST_F(FrameOrder, EntriesAddedBeforeTheSchedulerPassFirstRunInTheNextFrame)
{
    Log log;
    Scheduler* scheduler = director->getScheduler();
    auto engine = std::make_unique<ScriptProbe>(&log);
    ScriptEngineManager::getInstance()->setScriptEngine(engine.release());
    int targets[3] = {};
    unsigned int entry = 0;
    // The listener fires in both frames; this flag limits the additions to the first one.
    bool added = false;
    director->getEventDispatcher()->addCustomEventListener(Director::EVENT_BEFORE_UPDATE, [&](EventCustom*) {
        // Marks the start of a frame in the log, so the comparisons show which frame an entry ran
        // in.
        log.push_back("frame");
        if (added) return;
        added = true;
        scheduler->schedule([&](float) { log.push_back("timer"); }, &targets[0], 0.0f, false, "tick");
        scheduler->schedulePerFrame([&](float) { log.push_back("update"); }, &targets[1], 0, false);
        entry = scheduler->scheduleScriptFunc(1, 0.0f, false);
    });
    // Unlike the listener above, this one has no guard. In the second frame it schedules the same
    // key and target again, which leaves the one timer in place with its interval still 0.
    director->getEventDispatcher()->addCustomEventListener(Director::EVENT_AFTER_DRAW, [&](EventCustom*) {
        // Added after the pass: next frame as well.
        scheduler->schedule([&](float) { log.push_back("late timer"); }, &targets[2], 0.0f, false, "late");
    });

    director->stepFrame(0.1f);
    EXPECT_EQ(log, (Log{"frame"}));
    director->stepFrame(0.1f);
    // Within the second frame the kinds keep their usual order: per-frame update, timers in the
    // order they were added, then the script entry.
    EXPECT_EQ(log, (Log{"frame", "frame", "update", "timer", "late timer", "script entry"}));

    scheduler->unscheduleScriptEntry(entry);
    ScriptEngineManager::getInstance()->removeScriptEngine();
}

TEST_F(FrameOrder, PausedDirectorDrawsButRunsNoUpdates)
{
    int updates = 0, beforeUpdate = 0, afterDraw = 0;
    int target = 0;
    director->getScheduler()->schedulePerFrame([&](float) { ++updates; }, &target, 0, false);
    director->getEventDispatcher()->addCustomEventListener(Director::EVENT_BEFORE_UPDATE,
                                                           [&](EventCustom*) { ++beforeUpdate; });
    director->getEventDispatcher()->addCustomEventListener(Director::EVENT_AFTER_DRAW,
                                                           [&](EventCustom*) { ++afterDraw; });
    // Pausing cuts out the update half of the frame, including its event, while the drawing half
    // still runs and reports after-draw.
    director->pause();
    director->stepFrame(0.1f);
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(beforeUpdate, 0);
    EXPECT_EQ(afterDraw, 1);

    director->resume();
    director->stepFrame(0.1f);
    // The count is 1, not 2: the paused frame is not made up after resuming.
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(beforeUpdate, 1);
}

// Stopping is stronger than pausing: neither stepFrame nor mainLoop gets as far as counting a
// frame, so the total stays at 0.
TEST_F(FrameOrder, StoppedAnimationRunsNoFrameUntilStartedAgain)
{
    int updates = 0;
    int target = 0;
    director->getScheduler()->schedulePerFrame([&](float) { ++updates; }, &target, 0, false);
    director->stopAnimation();
    director->stepFrame(0.1f);
    director->mainLoop();
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(director->getTotalFrames(), 0u);
    director->startAnimation();
    director->stepFrame(0.1f);
    EXPECT_EQ(updates, 1);
}

TEST_F(FrameOrder, MainLoopMeasuresTheDeltaOnTheClockAndNeverGoesNegative)
{
    // The clock is fixed before startAnimation so that the first delta is measured from a known
    // reading.
    Clock::setManual(1000000000);
    director->startAnimation();
    // A negative start value cannot be mistaken for a delta, since those are never below zero.
    float seen = -1.0f;
    int target = 0;
    director->getScheduler()->schedulePerFrame([&](float dt) { seen = dt; }, &target, 0, false);

    Clock::advanceMillis(20.0);
    director->mainLoop();
    EXPECT_NEAR(seen, 0.020f, 1e-6f);
    EXPECT_NEAR(director->getDeltaTime(), 0.020f, 1e-6f);

    Clock::setManual(999000000); // the clock went back
    director->mainLoop();
    // The earlier reading was above 1000000000 and the new one is 999000000, so the raw difference
    // is negative and is handed on as 0.
    EXPECT_EQ(seen, 0.0f);

    Clock::advanceMillis(10.0);
    director->mainLoop();
    // The 10 ms count from the set-back reading, so the backward jump costs one zero delta and
    // later frames are measured normally.
    EXPECT_NEAR(seen, 0.010f, 1e-6f);
}

TEST_F(FrameOrder, ResumeHandsAZeroDeltaToTheFirstFrame)
{
    Clock::setManual(1000000000);
    director->startAnimation();
    director->pause();
    Clock::advanceMillis(5000.0);
    // A loop pass while paused, 5 seconds on, as happens when the application keeps running behind
    // a pause.
    director->mainLoop();
    director->resume();
    Clock::advanceMillis(16.0);
    director->mainLoop();
    // Not even the 16 ms since resume are reported. Without this rule the first frame could carry
    // time from the pause into timers and actions.
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
    Clock::advanceMillis(16.0);
    director->mainLoop();
    // Measuring is back to normal one frame later: the second 16 ms arrive as 0.016.
    EXPECT_NEAR(director->getDeltaTime(), 0.016f, 1e-6f);
}

} // namespace
