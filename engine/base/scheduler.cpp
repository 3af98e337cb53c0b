/*
 * Runs work once per frame from three lists: per-frame updates sorted by priority, timers grouped
 * by target, and script entries; functions queued by other threads follow. During a pass,
 * unscheduling marks items dead instead of erasing them, and new per-frame updates wait in
 * _pendingUpdates, so indexes and references hold while callbacks add or remove work. sweep then
 * merges the waiting updates and erases the dead. The maps by target hold raw pointers to items
 * the lists own, so both must change together. The mutex guards just the function queue;
 * everything else belongs on one thread.
 */
#include "base/scheduler.h"

#include <algorithm>
#include <iterator>

#include "2d/node.h"
#include "base/scriptenginemanager.h"

namespace cocos2d {

const int Scheduler::PRIORITY_SYSTEM = INT_MIN;
// One above the system priority, so updates using it or anything higher sort after the system
// ones.
const int Scheduler::PRIORITY_NON_SYSTEM_MIN = PRIORITY_SYSTEM + 1;

Scheduler::Scheduler() = default;

Scheduler::~Scheduler()
{
    // Goes through the normal sweep, which also releases the handlers of the script entries.
    unscheduleAll();
}

// --- per-frame updates ---------------------------------------------------------

void Scheduler::schedulePerFrame(const ccSchedulerFunc& callback, void* target, int priority, bool paused,
                                 PrefetchFunc prefetch)
{
    if (!target || !callback) {
        log("Scheduler::schedulePerFrame: null target or callback");
        return;
    }
    auto found = _updateByTarget.find(target);
    if (found != _updateByTarget.end()) {
        UpdateEntry* entry = found->second;
        // A target has at most one live update. Registering it again with the same priority
        // changes the paused flag alone; the callback already stored stays in use.
        if (entry->priority == priority || _inUpdate) {
            if (entry->priority != priority) {
                log("Scheduler::schedulePerFrame: the priority cannot change inside a frame");
            }
            entry->paused = paused;
            return;
        }
        // A new priority means a new entry with a new order number, so the target goes behind
        // those already registered at that priority.
        unscheduleUpdate(target);
    }
    auto entry = std::make_unique<UpdateEntry>();
    entry->target = target;
    entry->prefetch = prefetch;
    entry->callback = callback;
    entry->priority = priority;
    entry->order = _nextUpdateOrder++;
    entry->paused = paused;
    // The map keeps the raw address, which stays valid when the unique_ptr is moved into either
    // list.
    _updateByTarget[target] = entry.get();
    // Inserting into the sorted list would shift entries under the loop in update, so inside a
    // frame the entry waits for sweep. It first runs in the next frame.
    if (_inFrame) {
        _pendingUpdates.push_back(std::move(entry));
    } else {
        insertUpdateEntry(std::move(entry));
    }
}

void Scheduler::insertUpdateEntry(std::unique_ptr<UpdateEntry> entry)
{
    // After every entry of the same priority: registration order.
    auto pos = std::upper_bound(_updates.begin(), _updates.end(), entry,
                                [](const std::unique_ptr<UpdateEntry>& a, const std::unique_ptr<UpdateEntry>& b) {
                                    // Order numbers break ties. With (priority 0, order 1) and
                                    // (priority 5, order 2) in the list, a new (0, 3) lands
                                    // between them.
                                    if (a->priority != b->priority) return a->priority < b->priority;
                                    return a->order < b->order;
                                });
    _updates.insert(pos, std::move(entry));
}

void Scheduler::unscheduleUpdate(void* target)
{
    auto found = _updateByTarget.find(target);
    if (found == _updateByTarget.end()) return;
    found->second->dead = true;
    // Forgetting the target at once lets it register again before the sweep; the dead entry stays
    // in its list until then and is skipped.
    _updateByTarget.erase(found);
    _needsSweep = true;
}

// --- keyed timers ------------------------------------------------------------------

Scheduler::Timer* Scheduler::findTimer(const void* target, const std::string& key, SEL_SCHEDULE selector) const
{
    auto found = _timerTargetByPtr.find(target);
    if (found == _timerTargetByPtr.end()) return nullptr;
    for (const auto& timer : found->second->timers) {
        // A dead timer may still sit here until the sweep, so a key unscheduled in this frame can
        // be scheduled again at once as a fresh timer.
        if (timer->dead) continue;
        // With a selector the key is ignored; without one, timers that have a selector are passed
        // over. The two kinds therefore never match each other.
        if (selector ? timer->selector == selector : (!timer->selector && timer->key == key)) return timer.get();
    }
    return nullptr;
}

Scheduler::TimerTarget* Scheduler::timerTargetFor(void* target, bool paused)
{
    auto found = _timerTargetByPtr.find(target);
    if (found != _timerTargetByPtr.end()) {
        TimerTarget* element = found->second;
        // A target whose timers all died is a new target that was not swept yet.
        bool live = std::any_of(element->timers.begin(), element->timers.end(),
                                [](const std::unique_ptr<Timer>& timer) { return !timer->dead; });
        // With a live timer the target's current state wins over the argument, so adding a timer
        // cannot pause or resume the others.
        if (!live) element->paused = paused;
        return element;
    }
    auto element = std::make_unique<TimerTarget>();
    element->target = target;
    element->paused = paused;
    TimerTarget* raw = element.get();
    _timerTargets.push_back(std::move(element));
    _timerTargetByPtr[target] = raw;
    return raw;
}

void Scheduler::addTimer(std::unique_ptr<Timer> timer, void* target, bool paused)
{
    timer->useDelay = timer->delay > 0.0f;
    timer->runForever = timer->repeat == CC_REPEAT_FOREVER;
    // A timer added inside a frame is stamped with that frame's number, which makes update skip it
    // until the next one.
    timer->bornInFrame = _inFrame ? _frame : 0;
    // An existing target keeps its paused state; a new one takes the given one.
    timerTargetFor(target, paused)->timers.push_back(std::move(timer));
}

void Scheduler::schedule(const ccSchedulerFunc& callback, void* target, float interval, unsigned int repeat,
                         float delay, bool paused, const std::string& key)
{
    if (!target || !callback || key.empty()) {
        log("Scheduler::schedule: null target, null callback or empty key");
        return;
    }
    if (Timer* existing = findTimer(target, key, nullptr)) {
        // Scheduling a live key again changes the interval and nothing else: the time accumulated,
        // the run count and the old callback remain.
        existing->interval = interval;
        return;
    }
    auto timer = std::make_unique<Timer>();
    timer->key = key;
    timer->callback = callback;
    timer->interval = interval;
    // Counts the runs after the first: 0 runs the timer once, 2 runs it three times.
    timer->repeat = repeat;
    timer->delay = delay;
    addTimer(std::move(timer), target, paused);
}

void Scheduler::schedule(const ccSchedulerFunc& callback, void* target, float interval, bool paused,
                         const std::string& key)
{
    schedule(callback, target, interval, CC_REPEAT_FOREVER, 0.0f, paused, key);
}

void Scheduler::schedule(SEL_SCHEDULE selector, Ref* target, float interval, unsigned int repeat, float delay,
                         bool paused)
{
    if (!target || !selector) {
        log("Scheduler::schedule: null target or selector");
        return;
    }
    if (Timer* existing = findTimer(target, std::string(), selector)) {
        existing->interval = interval;
        return;
    }
    auto timer = std::make_unique<Timer>();
    timer->selector = selector;
    // No reference is taken here, so the target must be unscheduled before it is destroyed.
    timer->selectorTarget = target;
    timer->interval = interval;
    timer->repeat = repeat;
    timer->delay = delay;
    // The target is filed under the address of its Ref part; the methods taking void* must be
    // given that same address to find it.
    addTimer(std::move(timer), target, paused);
}

void Scheduler::schedule(SEL_SCHEDULE selector, Ref* target, float interval, bool paused)
{
    schedule(selector, target, interval, CC_REPEAT_FOREVER, 0.0f, paused);
}

// Marks the timer only. It may be the one whose callback is running, so its memory has to last
// until the sweep.
void Scheduler::killTimer(Timer* timer)
{
    timer->dead = true;
    _needsSweep = true;
}

void Scheduler::unschedule(const std::string& key, void* target)
{
    if (key.empty() || !target) return;
    if (Timer* timer = findTimer(target, key, nullptr)) killTimer(timer);
}

void Scheduler::unschedule(SEL_SCHEDULE selector, Ref* target)
{
    if (!selector || !target) return;
    if (Timer* timer = findTimer(target, std::string(), selector)) killTimer(timer);
}

// Stops the target's timers and its per-frame update. Script entries have no target and are left
// alone.
void Scheduler::unscheduleAllForTarget(void* target)
{
    if (!target) return;
    auto found = _timerTargetByPtr.find(target);
    if (found != _timerTargetByPtr.end()) {
        for (auto& timer : found->second->timers) timer->dead = true;
        _needsSweep = true;
    }
    unscheduleUpdate(target);
}

void Scheduler::unscheduleAll()
{
    for (auto& element : _timerTargets) {
        for (auto& timer : element->timers) timer->dead = true;
    }
    for (auto& entry : _updates) entry->dead = true;
    for (auto& entry : _pendingUpdates) entry->dead = true;
    _updateByTarget.clear();
    for (auto& entry : _scriptEntries) entry->dead = true;
    _needsSweep = true;
    // Inside a pass the lists are still being walked, so the sweep at the end of update does the
    // erasing.
    if (!_inUpdate) sweep();
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const
{
    // A paused timer still counts as scheduled; per-frame updates are not looked at.
    return !key.empty() && target && findTimer(target, key, nullptr) != nullptr;
}

bool Scheduler::isScheduled(SEL_SCHEDULE selector, const Ref* target) const
{
    return selector && target && findTimer(target, std::string(), selector) != nullptr;
}

// --- script entries -------------------------------------------------------------------

unsigned int Scheduler::scheduleScriptFunc(unsigned int handler, float interval, bool paused)
{
    auto entry = std::make_unique<ScriptEntry>();
    entry->id = ++_nextScriptEntryId;
    // Skips 0 when the counter wraps around, so no entry ever has the id 0.
    if (entry->id == 0) entry->id = ++_nextScriptEntryId;
    entry->handler = handler;
    entry->interval = interval;
    entry->paused = paused;
    entry->bornInFrame = _inFrame ? _frame : 0;
    unsigned int id = entry->id;
    _scriptEntries.push_back(std::move(entry));
    return id;
}

void Scheduler::unscheduleScriptEntry(unsigned int scheduleScriptEntryID)
{
    for (auto& entry : _scriptEntries) {
        // An unknown id matches nothing and is ignored.
        if (entry->id == scheduleScriptEntryID && !entry->dead) {
            entry->dead = true;
            _needsSweep = true;
        }
    }
    // Inside a pass the entry may be the one running; it goes after the pass.
    if (!_inUpdate) sweepScriptEntries();
}

void Scheduler::sweepScriptEntries()
{
    // The stable form keeps the living entries in the order they were scheduled, which is the
    // order they run in.
    auto dead = std::stable_partition(_scriptEntries.begin(), _scriptEntries.end(),
                                      [](const std::unique_ptr<ScriptEntry>& e) { return !e->dead; });
    if (dead == _scriptEntries.end()) return;
    // Moved out first: releasing a handler must not meet a half-erased list.
    std::vector<std::unique_ptr<ScriptEntry>> removed(std::make_move_iterator(dead),
                                                      std::make_move_iterator(_scriptEntries.end()));
    _scriptEntries.erase(dead, _scriptEntries.end());
    // The entry owns its handler: this is the one place it is released.
    ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine();
    // With no engine installed the entries are dropped all the same, without a handler call.
    if (!engine) return;
    for (auto& entry : removed) {
        if (entry->handler != 0) engine->removeScriptHandler(static_cast<int>(entry->handler));
    }
}

// --- pause and resume -------------------------------------------------------------

void Scheduler::pauseTarget(void* target)
{
    // Timers and the per-frame update have separate flags, and a target may have either, both or
    // neither. Script entries are not affected.
    auto timers = _timerTargetByPtr.find(target);
    if (timers != _timerTargetByPtr.end()) timers->second->paused = true;
    auto update = _updateByTarget.find(target);
    if (update != _updateByTarget.end()) update->second->paused = true;
}

void Scheduler::resumeTarget(void* target)
{
    auto timers = _timerTargetByPtr.find(target);
    if (timers != _timerTargetByPtr.end()) timers->second->paused = false;
    auto update = _updateByTarget.find(target);
    if (update != _updateByTarget.end()) update->second->paused = false;
}

bool Scheduler::isTargetPaused(void* target)
{
    auto timers = _timerTargetByPtr.find(target);
    // If the target has timers, their flag decides, even when its per-frame update was scheduled
    // with a different one. An unknown target counts as not paused.
    if (timers != _timerTargetByPtr.end()) return timers->second->paused;
    auto update = _updateByTarget.find(target);
    if (update != _updateByTarget.end()) return update->second->paused;
    return false;
}

// --- functions from other threads ---------------------------------------------------

void Scheduler::performFunctionInCocosThread(std::function<void()> function)
{
    if (!function) return;
    std::lock_guard<std::mutex> lock(_performMutex);
    _functionsToPerform.push_back(std::move(function));
}

void Scheduler::removeAllFunctionsToBePerformedInCocosThread()
{
    // Functions that runQueuedFunctions has already taken out of the queue are no longer here and
    // still run.
    std::lock_guard<std::mutex> lock(_performMutex);
    _functionsToPerform.clear();
}

void Scheduler::runQueuedFunctions()
{
    std::vector<std::function<void()>> functions;
    {
        std::lock_guard<std::mutex> lock(_performMutex);
        // Taking the whole queue keeps the lock short and leaves it free while the functions run.
        // One that queues another does not deadlock, and the new one waits for the next frame.
        functions.swap(_functionsToPerform);
    }
    for (const auto& function : functions) function();
}

// --- the frame ------------------------------------------------------------------------

void Scheduler::fireTimer(Timer& timer, float dt)
{
    if (timer.selector) {
        (timer.selectorTarget->*timer.selector)(dt);
    } else {
        timer.callback(dt);
    }
}

// Accumulates dt; the first run comes once `delay` has passed, the later ones
// whenever `interval` has; a long frame catches up on missed runs. With
// interval 0 the timer runs once per frame.
void Scheduler::runTimer(Timer& timer, const TimerTarget& owner, float dt)
{
    // The test is strict because repeat leaves out the first run: with repeat 2 it is false after
    // runs 1 and 2 and true after run 3.
    auto exhausted = [&timer] { return !timer.runForever && timer.timesExecuted > timer.repeat; };
    timer.elapsed += dt;
    if (timer.useDelay) {
        if (timer.elapsed < timer.delay) return;
        ++timer.timesExecuted;
        // The callback receives the delay, not the frame time. With delay 1, interval 0.5 and a
        // frame of 2.25 it gets 1, then 0.5 twice from the loop below, and 0.25 is carried over.
        fireTimer(timer, timer.delay);
        // The callback may have unscheduled its own timer.
        if (timer.dead) return;
        timer.elapsed -= timer.delay;
        timer.useDelay = false;
        if (exhausted()) {
            killTimer(&timer);
            return;
        }
        // Without an interval one run per frame is enough. The rest is carried over: delay 1 and a
        // frame of 1.25 leave 0.25, so a next frame of 0.5 passes 0.75.
        if (timer.interval <= 0.0f) return;
    }
    // Both flags are read again on each turn, so a callback that kills its timer or pauses its
    // target also stops the catching up.
    while (!timer.dead && !owner.paused) {
        // Read again on each turn, since the callback may have rescheduled the timer with another
        // interval. With interval 0 the whole accumulated time becomes one run.
        float interval = timer.interval > 0.0f ? timer.interval : timer.elapsed;
        if (timer.elapsed < interval) break;
        ++timer.timesExecuted;
        fireTimer(timer, interval);
        if (timer.dead) break;
        timer.elapsed -= interval;
        if (exhausted()) {
            killTimer(&timer);
            break;
        }
        // Needed for interval 0: with nothing left, the next turn would compare 0 with 0 and fire
        // again without end.
        if (timer.elapsed <= 0.0f) break;
    }
}

void Scheduler::runScriptEntry(ScriptEntry& entry, float dt)
{
    entry.elapsed += dt;
    // Fixed for the whole call. With interval 0.5 and 1.25 accumulated, the handler is called
    // twice with 0.5 and 0.25 remains; with interval 0 it is called once with all the time.
    float interval = entry.interval > 0.0f ? entry.interval : entry.elapsed;
    while (!entry.dead && !entry.paused && entry.elapsed >= interval) {
        ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine();
        if (!engine) return;
        engine->executeSchedule(static_cast<int>(entry.handler), interval, nullptr);
        entry.elapsed -= interval;
        if (entry.elapsed <= 0.0f) break;
    }
}

void Scheduler::beginFrame()
{
    // Opening a frame twice has no effect, so it may be opened before update, which then keeps the
    // same frame number. Whatever is scheduled from that point on waits for the next frame.
    if (_inFrame) return;
    _inFrame = true;
    ++_frame;
}

void Scheduler::update(float dt)
{
    // A nested call would sweep the lists that the outer pass is still walking.
    if (_inUpdate) {
        log("Scheduler::update: called from inside a frame, ignored");
        return;
    }
    beginFrame();
    _inUpdate = true;
    // Scales the time for updates, timers and script entries alike. At scale 0 the per-frame
    // updates are still called, with 0.
    if (_timeScale != 1.0f) dt *= _timeScale;

    // Per-frame updates. New entries wait in _pendingUpdates, so indexes hold.
    // The entries and their targets lie all over the heap: each is asked for
    // a few updates before it runs.
    // Node targets: their first lines, then (reading those) their drawn bytes,
    // where a sprite keeps what its update changes.
    // Fewer entries than kPrefetchedEntries stay in cache from frame to
    // frame, and asking ahead would only cost.
    constexpr size_t kEntriesAhead = 12;
    constexpr size_t kFrontsAhead = 8;
    constexpr size_t kDrawnAhead = 4;
    constexpr size_t kPrefetchedEntries = 2000;
    const bool ahead = _updates.size() >= kPrefetchedEntries;
    for (size_t i = 0; i < _updates.size(); ++i) {
        // The three distances form a chain. At i = 0 entry 12 is asked for; at i = 4 it is read to
        // ask for its target's front, at i = 8 for the drawn bytes, and at i = 12 it runs.
        if (ahead && i + kEntriesAhead < _updates.size()) __builtin_prefetch(_updates[i + kEntriesAhead].get());
        if (ahead && i + kFrontsAhead < _updates.size()) {
            const UpdateEntry& later = *_updates[i + kFrontsAhead];
            // A dead entry is left out because its target may no longer exist.
            if (later.prefetch && !later.dead) later.prefetch(later.target, Node::PREFETCH_FRONT);
        }
        if (ahead && i + kDrawnAhead < _updates.size()) {
            const UpdateEntry& later = *_updates[i + kDrawnAhead];
            if (later.prefetch && !later.dead) later.prefetch(later.target, Node::PREFETCH_DRAWN);
        }
        UpdateEntry& entry = *_updates[i];
        // Checked right before the call, so an update that an earlier callback unscheduled or
        // paused in this same pass does not run.
        if (!entry.dead && !entry.paused) entry.callback(dt);
    }

    // Keyed timers. Timers and targets added now are appended and skipped.
    for (size_t t = 0; t < _timerTargets.size(); ++t) {
        // The list holds pointers, so this reference survives when a callback appends a target and
        // the list reallocates. The same goes for the timers within it.
        TimerTarget& element = *_timerTargets[t];
        for (size_t i = 0; i < element.timers.size(); ++i) {
            // Tested before each timer, so a callback that pauses its own target also holds back
            // the timers after it.
            if (element.paused) break;
            Timer& timer = *element.timers[i];
            if (timer.dead || timer.bornInFrame == _frame) continue;
            runTimer(timer, element, dt);
        }
    }

    for (size_t i = 0; i < _scriptEntries.size(); ++i) {
        ScriptEntry& entry = *_scriptEntries[i];
        // An entry scheduled by a callback in this pass is appended to the list being walked; the
        // frame stamp keeps it out until the next frame.
        if (entry.dead || entry.paused || entry.bornInFrame == _frame) continue;
        runScriptEntry(entry, dt);
    }

    _inUpdate = false;
    // Both flags are cleared before the queued functions run, so an update they register goes
    // straight into the sorted list.
    _inFrame = false;
    sweep();
    runQueuedFunctions();
}

void Scheduler::sweep()
{
    if (!_pendingUpdates.empty()) {
        std::vector<std::unique_ptr<UpdateEntry>> pending;
        pending.swap(_pendingUpdates);
        for (auto& entry : pending) {
            // Updates unscheduled while they were waiting are dropped here and never reach the
            // sorted list.
            if (!entry->dead) insertUpdateEntry(std::move(entry));
        }
    }
    if (!_needsSweep) return;
    // Cleared before the work, so that anything killed while it runs asks for another sweep.
    _needsSweep = false;

    _updates.erase(std::remove_if(_updates.begin(), _updates.end(),
                                  [](const std::unique_ptr<UpdateEntry>& e) { return e->dead; }),
                   _updates.end());

    for (auto& element : _timerTargets) {
        auto& timers = element->timers;
        timers.erase(std::remove_if(timers.begin(), timers.end(),
                                    [](const std::unique_ptr<Timer>& timer) { return timer->dead; }),
                     timers.end());
    }
    // A target without timers is forgotten, with its paused state.
    for (auto it = _timerTargets.begin(); it != _timerTargets.end();) {
        if ((*it)->timers.empty()) {
            // The map entry goes first, because the next line destroys the element it points to
            // and from which the target is read.
            _timerTargetByPtr.erase((*it)->target);
            it = _timerTargets.erase(it);
        } else {
            ++it;
        }
    }

    // Runs last, once the other lists are whole again, because releasing a handler calls into the
    // script engine.
    sweepScriptEntries();
}

} // namespace cocos2d
