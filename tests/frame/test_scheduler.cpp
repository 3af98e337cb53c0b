// Scheduler behaviour seen from its callbacks: order, timer arithmetic,
// changes made from inside a running frame, pausing, threads, scripts.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cocos2d.h"
#include "logcapture.h"

using namespace cocos2d;

namespace {

// Gives each test its own Scheduler and drives it by calling update directly, so no Director,
// events or drawing take part and the test chooses each delta. Callbacks report through counters
// or a log, which the test compares after a known number of frames.
class SchedulerTest : public ::testing::Test {
protected:
    // The scheduler is reference counted: new starts it at one, and the release in TearDown gives
    // that reference back.
    void SetUp() override { scheduler = new Scheduler(); }
    void TearDown() override { scheduler->release(); }

    // Runs `frames` frames of `dt`, returning the 1-based frames in which `count` grew.
    std::vector<int> framesWhereCountGrew(const int& count, int frames, float dt)
    {
        std::vector<int> result;
        for (int f = 1; f <= frames; ++f) {
            // The parameter is a reference to the caller's counter, which the scheduled callback
            // raises during update. Passing a copy would hide the growth.
            int before = count;
            scheduler->update(dt);
            // A frame is listed once however many runs it held, so catch-up runs within one frame
            // do not show here.
            if (count > before) result.push_back(f);
        }
        return result;
    }

    Scheduler* scheduler = nullptr;
    std::vector<std::string> log;
    // Distinct addresses to serve as targets.
    int targets[8] = {};
};

TEST_F(SchedulerTest, PerFrameUpdatesRunBySystemThenPriorityThenRegistration)
{
    // The name is captured by value because the callback runs long after add has returned.
    auto add = [this](int index, int priority, const std::string& name) {
        scheduler->schedulePerFrame([this, name](float) { log.push_back(name); }, &targets[index], priority, false);
    };
    add(0, Scheduler::PRIORITY_SYSTEM, "sysA");
    add(1, 0, "zeroX");
    add(2, -3, "neg3a");
    add(3, 2, "pos2");
    add(4, Scheduler::PRIORITY_SYSTEM, "sysB");
    add(5, -3, "neg3b");
    add(6, 0, "zeroY");
    add(7, -10, "neg10");

    scheduler->update(0.016f);

    // System entries lead, then priorities ascend: -10, -3, -3, 0, 0, 2. Pairs with equal priority
    // keep the order in which they were added, even with others registered between them.
    EXPECT_EQ(log, (std::vector<std::string>{"sysA", "sysB", "neg10", "neg3a", "neg3b", "zeroX", "zeroY", "pos2"}));
}

TEST_F(SchedulerTest, ReschedulingAnUpdateOutsideAFrameMovesItButKeepsOneEntry)
{
    int a = 0, b = 0;
    scheduler->schedulePerFrame([this](float) { log.push_back("a"); }, &a, 0, false);
    scheduler->schedulePerFrame([this](float) { log.push_back("b"); }, &b, 0, false);
    // The same target again, now with priority 5. The entry moves behind b, and a second "a" in
    // the log would mean that the old entry had survived.
    scheduler->schedulePerFrame([this](float) { log.push_back("a"); }, &a, 5, false);
    scheduler->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a"}));
}

// One row of the timer table. The repeat value counts the runs after the first, so 2 means three
// runs in all, and runFrames holds the 1-based frames in which they are due.
struct TimerCase {
    const char* name;
    float interval;
    unsigned int repeat;
    float delay;
    float dt;
    int frames;
    std::vector<int> runFrames;
};

// A delay replaces the first interval instead of adding to it. With delay 0.75, interval 0.5 and
// steps of 0.25, the first run falls in frame 3 (0.75) and the next ones two frames apart, in 5
// and 7. Without a delay, an interval of 0.5 first runs in frame 2.
TEST_F(SchedulerTest, TimerRunsFollowIntervalRepeatAndDelay)
{
    // Binary-exact steps so the expected frames do not hang on rounding.
    const TimerCase cases[] = {
        {"once at once", 0.0f, 0, 0.0f, 0.25f, 4, {1}},
        {"every frame, two repeats", 0.0f, 2, 0.0f, 0.25f, 5, {1, 2, 3}},
        {"forever every half second", 0.5f, CC_REPEAT_FOREVER, 0.0f, 0.25f, 8, {2, 4, 6, 8}},
        {"delay then interval", 0.5f, 2, 0.75f, 0.25f, 9, {3, 5, 7}},
        {"delay with per-frame interval", 0.0f, 2, 0.5f, 0.25f, 6, {2, 3, 4}},
        {"once after a delay", 0.25f, 0, 1.0f, 0.25f, 8, {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        scheduler->schedule([&runs](float) { ++runs; }, &targets[0], c.interval, c.repeat, c.delay, false, "t");
        EXPECT_EQ(framesWhereCountGrew(runs, c.frames, c.dt), c.runFrames);
        // A timer that has used up its repeats removes itself, so only the endless one is still
        // scheduled.
        EXPECT_EQ(scheduler->isScheduled("t", &targets[0]), c.repeat == CC_REPEAT_FOREVER);
        // The endless timer would otherwise keep a callback that refers to this iteration's
        // counter, and the next case would meet the old timer under the same key.
        scheduler->unscheduleAll();
    }
}

TEST_F(SchedulerTest, LongFrameCatchesUpOnMissedRunsWithTheIntervalAsDelta)
{
    std::vector<float> deltas;
    scheduler->schedule([&deltas](float dt) { deltas.push_back(dt); }, &targets[0], 0.25f, false, "t");
    scheduler->update(1.0f);
    // 1.0 holds four intervals of 0.25, so the callback runs four times in one update and each run
    // receives 0.25, not the frame's 1.0. These values are exact in binary, which allows comparing
    // floats for equality.
    EXPECT_EQ(deltas, (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f}));
}

// Time already elapsed is kept across the change: 0.25 before it and 0.25 after it reach the new
// interval of 0.5, so the first run comes in the second frame.
TEST_F(SchedulerTest, ReschedulingAKeyOnlyChangesItsInterval)
{
    int first = 0, second = 0;
    scheduler->schedule([&first](float) { ++first; }, &targets[0], 1.0f, 1, 0.0f, false, "k");
    scheduler->update(0.25f);
    // Different callback, repeat and interval: only the interval is taken.
    scheduler->schedule([&second](float) { ++second; }, &targets[0], 0.5f, CC_REPEAT_FOREVER, 0.0f, false, "k");
    scheduler->update(0.25f); // elapsed 0.5 reaches the new interval
    EXPECT_EQ(first, 1);
    // Ten more frames are 2.5 seconds, room for five runs at the new interval. Just one follows,
    // because the original repeat count still applies.
    for (int i = 0; i < 10; ++i) scheduler->update(0.25f);
    EXPECT_EQ(first, 2); // repeat 1: two runs in all
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(scheduler->isScheduled("k", &targets[0]));
}

// Frame one: a runs and drops itself, c and other; b runs; d runs and drops all that is left of
// its target. Frame two has only b. The removals reach timers before, at and after the current
// position, and the walk must skip none of the survivors.
TEST_F(SchedulerTest, TimersUnschedulingThemselvesAndOthersMidFrame)
{
    int a = 0, b = 0, c = 0, d = 0, other = 0;
    void* t1 = &targets[0];
    void* t2 = &targets[1];
    scheduler->schedule(
        [&](float) {
            ++a;
            scheduler->unschedule("a", t1);     // itself
            scheduler->unschedule("c", t1);     // a later timer of the same target
            scheduler->unschedule("other", t2); // a timer of a later target
        },
        t1, 0.0f, false, "a");
    scheduler->schedule([&](float) { ++b; }, t1, 0.0f, false, "b");
    scheduler->schedule([&](float) { ++c; }, t1, 0.0f, false, "c");
    scheduler->schedule(
        [&](float) {
            ++d;
            scheduler->unscheduleAllForTarget(t2); // everything of its own target
        },
        t2, 0.0f, false, "d");
    scheduler->schedule([&](float) { ++other; }, t2, 0.0f, false, "other");

    scheduler->update(0.1f);
    scheduler->update(0.1f);

    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(other, 0);
    EXPECT_TRUE(scheduler->isScheduled("b", t1));
    // No timer of the second target is left, whether it was dropped by key or by target.
    EXPECT_FALSE(scheduler->isScheduled("d", t2));
}

// The first callback removes its own entry and the next one, which must then not run even in the
// current frame. The third runs in both frames, so the removals do not break the walk over the
// list.
TEST_F(SchedulerTest, UpdatesUnschedulingThemselvesAndOthersMidFrame)
{
    int first = 0, second = 0, third = 0;
    scheduler->schedulePerFrame(
        [&](float) {
            ++first;
            scheduler->unscheduleUpdate(&targets[0]);
            scheduler->unscheduleUpdate(&targets[1]);
        },
        &targets[0], 0, false);
    scheduler->schedulePerFrame([&](float) { ++second; }, &targets[1], 0, false);
    scheduler->schedulePerFrame([&](float) { ++third; }, &targets[2], 0, false);

    scheduler->update(0.1f);
    scheduler->update(0.1f);

    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(third, 2);
}

TEST_F(SchedulerTest, UnscheduleAllInsideACallbackStopsEverythingSafely)
{
    int later = 0, script = 0;
    // Runs ahead of all the other schedules in this test, so whatever they count would have to
    // come from after the clearing.
    scheduler->schedulePerFrame([&](float) { scheduler->unscheduleAll(); }, &targets[0], 0, false);
    scheduler->schedulePerFrame([&](float) { ++later; }, &targets[1], 1, false);
    scheduler->schedule([&](float) { ++later; }, &targets[2], 0.0f, false, "t");
    scheduler->scheduleScriptFunc(7, 0.0f, false);
    // Despite its name, this counter belongs to the queued function, not to the script entry. It
    // ends at 1 after two frames, as a queued function runs once and is then gone.
    scheduler->performFunctionInCocosThread([&] { ++script; });
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(script, 1); // queued functions are not schedules
}

TEST_F(SchedulerTest, AnythingAddedDuringAFrameFirstRunsInTheNextFrame)
{
    std::vector<std::string> runs;
    bool added = false;
    scheduler->schedule(
        [&](float) {
            runs.push_back("timer");
            // The first timer repeats forever, so without this flag the next frame would add the
            // entries again.
            if (added) return;
            added = true;
            // Appended to the very list of timers being walked at this moment, the case most
            // likely to run too early.
            scheduler->schedule([&](float) { runs.push_back("same-target"); }, &targets[0], 0.0f, false, "late");
            scheduler->schedule([&](float) { runs.push_back("new-target"); }, &targets[3], 0.0f, false, "late");
            scheduler->schedulePerFrame([&](float) { runs.push_back("update"); }, &targets[4], 0, false);
        },
        &targets[0], 0.0f, false, "first");

    scheduler->update(0.1f);
    EXPECT_EQ(runs, (std::vector<std::string>{"timer"}));
    // Waiting for its first frame does not hide a timer: it counts as scheduled at once.
    EXPECT_TRUE(scheduler->isScheduled("late", &targets[0]));

    runs.clear();
    scheduler->update(0.1f);
    // The per-frame update leads although it was added last. Timers follow target by target, so
    // the late timer of the first target precedes that of the new one.
    EXPECT_EQ(runs, (std::vector<std::string>{"update", "timer", "same-target", "new-target"}));
}

// The first timer has interval 0.25 and its replacement 0.5. Run one comes at 0.25, the next frame
// brings the new timer only to 0.25, and the one after that to 0.5, where run two follows.
TEST_F(SchedulerTest, UnscheduledThenRescheduledKeyInsideItsCallbackRunsAgainLater)
{
    int runs = 0;
    // Held in a named variable because the callback passes itself to schedule again. It is
    // captured by reference, so it must live as long as the timers can run.
    std::function<void(float)> body = [&](float) {
        ++runs;
        // Dropping the key first makes the next call create a fresh timer. Scheduling over a live
        // key would merely change the interval of the old one.
        scheduler->unschedule("delay_die", &targets[0]);
        if (runs == 1) scheduler->schedule(body, &targets[0], 0.5f, 0, 0.0f, false, "delay_die");
    };
    scheduler->schedule(body, &targets[0], 0.25f, 0, 0.0f, false, "delay_die");
    scheduler->update(0.25f);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(scheduler->isScheduled("delay_die", &targets[0]));
    scheduler->update(0.25f);
    EXPECT_EQ(runs, 1);
    scheduler->update(0.25f);
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(scheduler->isScheduled("delay_die", &targets[0]));
}

// Pausing works on the target as a whole and covers its timers and its per-frame update. The other
// target uses the same key "t" and keeps running, since keys are separate for each target.
TEST_F(SchedulerTest, PausedTargetsRunNothingUntilResumed)
{
    int timer = 0, update = 0, other = 0;
    void* target = &targets[0];
    scheduler->schedule([&](float) { ++timer; }, target, 0.0f, false, "t");
    scheduler->schedulePerFrame([&](float) { ++update; }, target, 0, false);
    scheduler->schedule([&](float) { ++other; }, &targets[1], 0.0f, false, "t");

    scheduler->pauseTarget(target);
    EXPECT_TRUE(scheduler->isTargetPaused(target));
    scheduler->update(0.1f);
    EXPECT_EQ(timer, 0);
    EXPECT_EQ(update, 0);
    EXPECT_EQ(other, 1);

    scheduler->resumeTarget(target);
    EXPECT_FALSE(scheduler->isTargetPaused(target));
    scheduler->update(0.1f);
    // One run, not two: a frame missed while paused is not caught up.
    EXPECT_EQ(timer, 1);
    EXPECT_EQ(update, 1);
}

TEST_F(SchedulerTest, TimersScheduledPausedWaitForResume)
{
    int runs = 0;
    // The true argument starts the timer paused, with no earlier call to pauseTarget.
    scheduler->schedule([&](float) { ++runs; }, &targets[0], 0.0f, CC_REPEAT_FOREVER, 0.0f, true, "t");
    scheduler->update(0.1f);
    EXPECT_EQ(runs, 0);
    scheduler->resumeTarget(&targets[0]);
    scheduler->update(0.1f);
    EXPECT_EQ(runs, 1);
}

TEST_F(SchedulerTest, ATargetWhoseTimersWereAllDroppedStartsOverWithTheGivenPausedState)
{
    int runs = 0;
    void* target = &targets[0];
    scheduler->schedule([&](float) { ++runs; }, target, 0.0f, false, "old");
    scheduler->pauseTarget(target);
    // Dropping the last timer also forgets the pause, so the next schedule call decides the state
    // anew with its false argument and "new" runs.
    scheduler->unscheduleAllForTarget(target);
    scheduler->schedule([&](float) { ++runs; }, target, 0.0f, false, "new");
    scheduler->update(0.1f);
    EXPECT_EQ(runs, 1);

    // While a live timer remains, the target keeps its own state.
    scheduler->pauseTarget(target);
    scheduler->schedule([&](float) { ++runs; }, target, 0.0f, false, "another");
    scheduler->update(0.1f);
    // Here "new" is still alive, so the target stays paused and the false passed with "another" is
    // ignored. Neither timer adds a run.
    EXPECT_EQ(runs, 1);
}

// The pause takes effect in the middle of the target's own list: b is due in the same frame but
// comes after a, so it is skipped.
TEST_F(SchedulerTest, PausingItsOwnTargetStopsTheRestOfThatTargetThisFrame)
{
    int first = 0, second = 0;
    scheduler->schedule(
        [&](float) {
            ++first;
            scheduler->pauseTarget(&targets[0]);
        },
        &targets[0], 0.0f, false, "a");
    scheduler->schedule([&](float) { ++second; }, &targets[0], 0.0f, false, "b");
    scheduler->update(0.1f);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

// A target for selector timers, which call a member function through a pointer typed on Ref, hence
// the base class. The sum of deltas shows both how often and with what value it was called.
class Ticker : public Ref {
public:
    void tick(float dt) { total += dt; }
    float total = 0.0f;
};

TEST_F(SchedulerTest, SelectorTimersOnRefTargets)
{
    Ticker ticker;
    scheduler->schedule(CC_SCHEDULE_SELECTOR(Ticker::tick), &ticker, 0.5f, false);
    EXPECT_TRUE(scheduler->isScheduled(CC_SCHEDULE_SELECTOR(Ticker::tick), &ticker));
    // Selector timers and keyed timers are looked up separately, so a key that spells the method's
    // name finds nothing.
    EXPECT_FALSE(scheduler->isScheduled("tick", &ticker));
    scheduler->update(0.5f);
    scheduler->update(0.5f);
    // Also needed for lifetime: the ticker is a local and is gone before TearDown releases the
    // scheduler.
    scheduler->unschedule(CC_SCHEDULE_SELECTOR(Ticker::tick), &ticker);
    scheduler->update(0.5f);
    // Two runs of 0.5 make 1.0; the third update comes after the unscheduling and adds nothing.
    EXPECT_FLOAT_EQ(ticker.total, 1.0f);
}

// A frame of 0.5 at scale 2 counts as 1.0. The per-frame callback sees the scaled value, and the
// timer with interval 1.0 is due after this single frame.
TEST_F(SchedulerTest, TimeScaleScalesEveryDelta)
{
    float seen = 0.0f;
    int runs = 0;
    scheduler->schedulePerFrame([&](float dt) { seen = dt; }, &targets[0], 0, false);
    scheduler->schedule([&](float) { ++runs; }, &targets[1], 1.0f, false, "t");
    scheduler->setTimeScale(2.0f);
    scheduler->update(0.5f);
    EXPECT_FLOAT_EQ(seen, 1.0f);
    EXPECT_EQ(runs, 1);
}

// The functions are queued on one thread but run on the one calling update. The two vectors are
// therefore written by the updating thread alone and need no lock.
TEST_F(SchedulerTest, QueuedFunctionsFromOtherThreadsRunOnTheUpdatingThreadInOrder)
{
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::thread producer([&] {
        for (int i = 0; i < 100; ++i) {
            scheduler->performFunctionInCocosThread([&order, &threads, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
        }
    });
    // After the join all 100 functions are in the queue, so one update must run the whole batch.
    producer.join();
    EXPECT_TRUE(order.empty());

    // A zero delta is enough: the queue does not depend on time passing.
    scheduler->update(0.0f);

    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    for (const auto& id : threads) EXPECT_EQ(id, std::this_thread::get_id());
}

// Functions queued while the batch runs go into the next one, so a function that keeps requeuing
// itself cannot hold up a frame forever.
TEST_F(SchedulerTest, FunctionQueuedByAQueuedFunctionWaitsForTheNextFrame)
{
    int inner = 0;
    scheduler->performFunctionInCocosThread([&] { scheduler->performFunctionInCocosThread([&] { ++inner; }); });
    scheduler->update(0.0f);
    EXPECT_EQ(inner, 0);
    scheduler->update(0.0f);
    EXPECT_EQ(inner, 1);
}

// Script engine that records what the scheduler asks of it. Each call is stored before the hook
// runs, so the hook can change schedules from inside the call without losing the record.
class RecordingScriptEngine : public ScriptEngineProtocol {
public:
    void removeScriptObjectByObject(Ref*) override {}
    int executeSchedule(int handler, float dt, Ref* target) override
    {
        calls.push_back({handler, dt, target});
        if (onSchedule) onSchedule(handler);
        return 0;
    }
    // Keeps the handlers in order of release, with duplicates, so a double release would show.
    void removeScriptHandler(int handler) override { removed.push_back(handler); }
    struct Call {
        int handler;
        float dt;
        Ref* target;
    };
    std::vector<Call> calls;
    std::vector<int> removed;
    // Optional; left empty, a call is recorded and nothing more happens.
    std::function<void(int)> onSchedule;
};

TEST_F(SchedulerTest, ScriptEntriesRunThroughTheScriptEngineUntilUnscheduled)
{
    auto owned = std::make_unique<RecordingScriptEngine>();
    // Ownership passes to the manager below, and this raw pointer stays usable until
    // removeScriptEngine.
    RecordingScriptEngine* engine = owned.get();
    ScriptEngineManager::getInstance()->setScriptEngine(owned.release());

    unsigned int every = scheduler->scheduleScriptFunc(11, 0.0f, false);
    unsigned int half = scheduler->scheduleScriptFunc(12, 0.5f, false);
    unsigned int paused = scheduler->scheduleScriptFunc(13, 0.0f, true);
    // Ids are distinct and the first one is not 0.
    EXPECT_NE(every, 0u);
    EXPECT_NE(every, half);
    EXPECT_NE(half, paused);

    scheduler->update(0.25f);
    scheduler->update(0.25f);
    scheduler->unscheduleScriptEntry(every);
    scheduler->update(0.25f);

    std::vector<int> handlers;
    for (const auto& call : engine->calls) {
        handlers.push_back(call.handler);
        EXPECT_EQ(call.target, nullptr);
    }
    // Frame one runs 11; frame two runs 11 and then 12, as 0.25 + 0.25 reaches its interval. In
    // frame three 11 is unscheduled and 12 has only 0.25 again. The paused 13 never appears.
    EXPECT_EQ(handlers, (std::vector<int>{11, 11, 12}));
    // The third call is the one to 12, and its delta is the full interval, not the frame's 0.25.
    EXPECT_FLOAT_EQ(engine->calls[2].dt, 0.5f);

    ScriptEngineManager::getInstance()->removeScriptEngine();
}

TEST_F(SchedulerTest, ScriptEntryHandlersAreReleasedOnceWhenTheEntryGoes)
{
    auto owned = std::make_unique<RecordingScriptEngine>();
    RecordingScriptEngine* engine = owned.get();
    ScriptEngineManager::getInstance()->setScriptEngine(owned.release());

    // Unscheduled outside a frame: at once, and only once.
    unsigned int entry = scheduler->scheduleScriptFunc(21, 0.0f, false);
    scheduler->unscheduleScriptEntry(entry);
    scheduler->unscheduleScriptEntry(entry);
    EXPECT_EQ(engine->removed, (std::vector<int>{21}));

    // Unscheduling itself from inside its call: the function outlives the call.
    std::vector<int> removedDuringCall;
    unsigned int self = scheduler->scheduleScriptFunc(22, 0.0f, false);
    engine->onSchedule = [&](int handler) {
        if (handler != 22) return;
        scheduler->unscheduleScriptEntry(self);
        // Copied while the call is still in progress: 22 must be missing from this copy and appear
        // once the update has returned.
        removedDuringCall = engine->removed;
    };
    scheduler->update(0.1f);
    EXPECT_EQ(removedDuringCall, (std::vector<int>{21}));
    EXPECT_EQ(engine->removed, (std::vector<int>{21, 22}));
    engine->onSchedule = nullptr;

    // unscheduleAll from inside a frame, then again outside one.
    scheduler->scheduleScriptFunc(23, 0.0f, false);
    // Paused and not yet due, so it never runs, yet its handler must be released all the same.
    scheduler->scheduleScriptFunc(24, 1.0f, true);
    scheduler->schedulePerFrame([&](float) { scheduler->unscheduleAll(); }, &targets[0], 0, false);
    scheduler->update(0.1f);
    // Finds nothing left. Releasing 23 or 24 here a second time would show up in the list.
    scheduler->unscheduleAll();
    EXPECT_EQ(engine->removed, (std::vector<int>{21, 22, 23, 24}));

    // With the scheduler.
    auto* other = new Scheduler();
    other->scheduleScriptFunc(25, 0.0f, false);
    // Drops the last reference, and the destruction of the scheduler releases the handlers of
    // entries that are still scheduled.
    other->release();
    EXPECT_EQ(engine->removed, (std::vector<int>{21, 22, 23, 24, 25}));

    // Comes last because the releases above go through the engine. By now the fixture's scheduler
    // has no script entries left for TearDown to release.
    ScriptEngineManager::getInstance()->removeScriptEngine();
}

// Refusals are reported through the log and not to the caller, so the captured lines are the way
// to see them.
TEST_F(SchedulerTest, BadArgumentsAreRefusedWithALogLine)
{
    testsupport::LogCapture capture;
    scheduler->schedule(ccSchedulerFunc(), &targets[0], 0.0f, false, "t");
    scheduler->schedule([](float) {}, nullptr, 0.0f, false, "t");
    scheduler->schedule([](float) {}, &targets[0], 0.0f, false, "");
    scheduler->schedulePerFrame(ccSchedulerFunc(), &targets[0], 0, false);
    EXPECT_FALSE(scheduler->isScheduled("t", &targets[0]));
    EXPECT_TRUE(capture.contains("Scheduler::schedule"));
    EXPECT_TRUE(capture.contains("Scheduler::schedulePerFrame"));
    // Shows that nothing refused was stored: calling an empty std::function would throw here.
    scheduler->update(0.1f);
}

} // namespace
