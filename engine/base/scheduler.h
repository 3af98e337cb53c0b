#pragma once
// The per-frame clock of the engine: per-frame updates by priority, keyed
// timers on any target pointer, script-function entries and the queue of
// functions handed over from other threads.
//
// Order within Scheduler::update: per-frame updates (PRIORITY_SYSTEM first,
// then negative priorities, then 0, then positive; equal priorities in
// registration order), keyed timers (targets in the order they first got a
// timer, timers of a target in registration order), script entries, then the
// functions queued by performFunctionInCocosThread.
//
// Anything may be scheduled or unscheduled from inside a running callback:
// removed entries are only marked (so removal is cheap at any time) and swept
// after the next pass. Entries added while a frame is open (from beginFrame,
// or the start of update, until update returns) first run in the next frame.
//
// Targets are not retained: a target unschedules everything of its own
// before it goes (a node does in its destructor), and a callback that frees
// its target is not followed by anything that reads the target.

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ref.h"

namespace cocos2d {

using ccSchedulerFunc = std::function<void(float)>;

class Scheduler : public Ref {
public:
    static const int PRIORITY_SYSTEM;         // INT_MIN
    static const int PRIORITY_NON_SYSTEM_MIN; // PRIORITY_SYSTEM + 1

    Scheduler();
    ~Scheduler() override;

    float getTimeScale() const { return _timeScale; }
    // Scales every dt this scheduler hands out (slow motion, fast forward).
    void setTimeScale(float timeScale) { _timeScale = timeScale; }

    // Opens a frame before its first callbacks (the Director calls it ahead
    // of the before-update event); update opens one itself when none is open.
    void beginFrame();
    // One frame. Called by the Director.
    void update(float dt);

    // Keyed timers. `repeat` counts the runs after the first (0 = once,
    // CC_REPEAT_FOREVER = endless); the first run comes after `delay`, the
    // later ones every `interval` (0 = every frame). Scheduling a key that is
    // already scheduled for the target only changes its interval.
    void schedule(const ccSchedulerFunc& callback, void* target, float interval, unsigned int repeat,
                  float delay, bool paused, const std::string& key);
    void schedule(const ccSchedulerFunc& callback, void* target, float interval, bool paused,
                  const std::string& key);
    void schedule(SEL_SCHEDULE selector, Ref* target, float interval, unsigned int repeat, float delay,
                  bool paused);
    void schedule(SEL_SCHEDULE selector, Ref* target, float interval, bool paused);

    // Per-frame update calling target->update(dt). A target with a
    // prefetch(parts) (nodes) is asked for its lines a few updates ahead.
    template <class T>
    void scheduleUpdate(T* target, int priority, bool paused)
    {
        PrefetchFunc prefetch = nullptr;
        if constexpr (HasPrefetch<T>::value) {
            prefetch = [](const void* t, int parts) { static_cast<const T*>(t)->prefetch(parts); };
        }
        schedulePerFrame([target](float dt) { target->update(dt); }, target, priority, paused, prefetch);
    }
    // Asks for parts of the target (the node prefetch parts).
    using PrefetchFunc = void (*)(const void* target, int parts);
    // One per-frame callback per target; scheduling again for the same target
    // only changes its paused state (and its priority outside a frame).
    void schedulePerFrame(const ccSchedulerFunc& callback, void* target, int priority, bool paused,
                          PrefetchFunc prefetch = nullptr);

    void unschedule(const std::string& key, void* target);
    void unschedule(SEL_SCHEDULE selector, Ref* target);
    void unscheduleUpdate(void* target);
    void unscheduleAllForTarget(void* target);
    // Everything: timers, per-frame updates of every priority, script entries.
    void unscheduleAll();

    // Script-function entries, run through the installed script engine's
    // executeSchedule(handler, dt, nullptr). Returns the entry id (never 0).
    // The entry owns the handler: however the entry goes (unscheduled, swept
    // by unscheduleAll, or with the scheduler), the handler is released once
    // through the script engine's removeScriptHandler.
    unsigned int scheduleScriptFunc(unsigned int handler, float interval, bool paused);
    void unscheduleScriptEntry(unsigned int scheduleScriptEntryID);

    bool isScheduled(const std::string& key, const void* target) const;
    bool isScheduled(SEL_SCHEDULE selector, const Ref* target) const;

    // Paused timers and updates of a target keep their state but do not run.
    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target);

    // Thread-safe: queues a function that the main thread runs at the end of
    // the next Scheduler::update. Functions queued while the queue runs wait
    // for the frame after.
    void performFunctionInCocosThread(std::function<void()> function);
    // Drops queued functions that have not run yet.
    void removeAllFunctionsToBePerformedInCocosThread();

private:
    template <class T, class = void>
    struct HasPrefetch : std::false_type {};
    template <class T>
    struct HasPrefetch<T, std::void_t<decltype(std::declval<const T&>().prefetch(0))>> : std::true_type {};

    struct UpdateEntry {
        void* target = nullptr;
        PrefetchFunc prefetch = nullptr;
        ccSchedulerFunc callback;
        int priority = 0;
        uint64_t order = 0;
        bool paused = false;
        bool dead = false;
    };

    struct Timer {
        std::string key;
        SEL_SCHEDULE selector = nullptr;
        Ref* selectorTarget = nullptr;
        ccSchedulerFunc callback;
        float interval = 0.0f;
        float delay = 0.0f;
        float elapsed = 0.0f;
        unsigned int repeat = 0;
        unsigned int timesExecuted = 0;
        bool useDelay = false;
        bool runForever = false;
        bool dead = false;
        uint64_t bornInFrame = 0;
    };

    struct TimerTarget {
        void* target = nullptr;
        bool paused = false;
        std::vector<std::unique_ptr<Timer>> timers;
    };

    struct ScriptEntry {
        unsigned int id = 0;
        unsigned int handler = 0;
        float interval = 0.0f;
        float elapsed = 0.0f;
        bool paused = false;
        bool dead = false;
        uint64_t bornInFrame = 0;
    };

    void insertUpdateEntry(std::unique_ptr<UpdateEntry> entry);
    Timer* findTimer(const void* target, const std::string& key, SEL_SCHEDULE selector) const;
    TimerTarget* timerTargetFor(void* target, bool paused);
    void addTimer(std::unique_ptr<Timer> timer, void* target, bool paused);
    void killTimer(Timer* timer);
    void runTimer(Timer& timer, const TimerTarget& owner, float dt);
    void fireTimer(Timer& timer, float dt);
    void runScriptEntry(ScriptEntry& entry, float dt);
    void sweep();
    // Drops dead script entries and releases their handlers.
    void sweepScriptEntries();
    void runQueuedFunctions();

    float _timeScale = 1.0f;

    // Sorted by (priority, order); entries added during a frame wait in
    // _pendingUpdates until its pass is over.
    std::vector<std::unique_ptr<UpdateEntry>> _updates;
    std::vector<std::unique_ptr<UpdateEntry>> _pendingUpdates;
    std::unordered_map<const void*, UpdateEntry*> _updateByTarget;
    uint64_t _nextUpdateOrder = 0;

    // Targets in the order they first got a timer.
    std::vector<std::unique_ptr<TimerTarget>> _timerTargets;
    std::unordered_map<const void*, TimerTarget*> _timerTargetByPtr;

    std::vector<std::unique_ptr<ScriptEntry>> _scriptEntries;
    unsigned int _nextScriptEntryId = 0;

    // Counts frames; entries born in the open frame are skipped by its pass.
    uint64_t _frame = 0;
    bool _inFrame = false;
    bool _inUpdate = false;
    bool _needsSweep = false;

    std::mutex _performMutex;
    std::vector<std::function<void()>> _functionsToPerform;
};

} // namespace cocos2d
