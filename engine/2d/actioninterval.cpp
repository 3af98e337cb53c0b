/*
 * Runs actions that take time, alone or nested in one another. ActionInterval::step() turns frame
 * time into a progress from 0 to 1 and hands it to update(); Sequence, Spawn and Repeat translate
 * that progress and call update() on their inner actions, whereas RepeatForever forwards step().
 * startWithTarget() has to come before update(), because it sets the target and the start values
 * are read from the node there. An inner update may run a callback that stops or restarts the
 * outer action, so composites compare the run serial around it and leave their state alone when it
 * has changed.
 */
#include "2d/actioninterval.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <vector>

#include "2d/actioninstant.h"
#include "2d/node.h"
#include "base/log.h"

namespace cocos2d {

namespace {
template <class T>
T* autoreleased(T* action)
{
    if (action) action->autorelease();
    return action;
}

bool isInstant(const FiniteTimeAction* action)
{
    // The type decides, not the duration: a DelayTime of zero seconds still counts as an interval.
    return dynamic_cast<const ActionInstant*>(action) != nullptr;
}
// Sequence and Spawn are built as a left-leaning chain of pairs; a single
// action is paired with an empty instant so the composite still has two parts.
template <class T>
T* chainPairs(const char* who, const std::vector<FiniteTimeAction*>& actions)
{
    if (actions.empty() || !actions[0]) {
        log("%s: no action given", who);
        return nullptr;
    }
    if (actions.size() == 1) return T::createWithTwoActions(actions[0], ExtraAction::create());
    FiniteTimeAction* prev = actions[0];
    // Three actions a, b, c become T(T(a, b), c). A null further down the list makes its pair
    // fail, which turns prev null and ends the loop without a result. At least one pass has run
    // before the cast, so prev is then either null or a T.
    for (size_t i = 1; i < actions.size() && prev; ++i) prev = T::createWithTwoActions(prev, actions[i]);
    return static_cast<T*>(prev);
}

std::vector<FiniteTimeAction*> collectList(FiniteTimeAction* first, va_list args)
{
    std::vector<FiniteTimeAction*> actions;
    // A null ends the list, so callers must pass one last; without it va_arg would read beyond the
    // arguments given.
    for (FiniteTimeAction* now = first; now; now = va_arg(args, FiniteTimeAction*)) actions.push_back(now);
    return actions;
}

} // namespace

// --- ActionInterval ----------------------------------------------------------

bool ActionInterval::initWithDuration(float d)
{
    // A duration that is zero, negative or NaN becomes FLT_EPSILON, which keeps divisions by
    // _duration defined.
    _duration = d > FLT_EPSILON ? d : FLT_EPSILON;
    _elapsed = 0.0f;
    _firstTick = true;
    _done = false;
    return true;
}

bool ActionInterval::isDone() const { return _done; }

void ActionInterval::step(float dt)
{
    // The first step shows the starting state and ignores dt. With a duration of 1 and frames of
    // 0.5, progress goes 0, 0.5, 1 and the action is done on the third step.
    if (_firstTick) {
        _firstTick = false;
        _elapsed = 0.0f;
    } else {
        _elapsed += dt;
    }
    // Only the progress is clamped; _elapsed may run past the end, and RepeatForever uses that
    // excess. setDuration() can store a zero after init, so the divisor is floored again.
    float progress = std::max(0.0f, std::min(1.0f, _elapsed / std::max(_duration, FLT_EPSILON)));
    unsigned int serial = getRunSerial();
    update(progress);
    // Stopped or restarted inside update: that run's state stands.
    if (getRunSerial() == serial) _done = _elapsed >= _duration;
}

void ActionInterval::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    _elapsed = 0.0f;
    _firstTick = true;
    _done = false;
}

// --- Sequence ------------------------------------------------------------------------

Sequence* Sequence::create(FiniteTimeAction* action1, ...)
{
    va_list params;
    va_start(params, action1);
    Sequence* seq = createWithVariableList(action1, params);
    // The callee has read from params, so nothing but va_end may be done with it here.
    va_end(params);
    return seq;
}

Sequence* Sequence::createWithVariableList(FiniteTimeAction* action1, va_list args)
{
    return chainPairs<Sequence>("Sequence::create", collectList(action1, args));
}

Sequence* Sequence::create(const Vector<FiniteTimeAction*>& arrayOfActions)
{
    // Unlike in the variadic form, a null after the first entry makes the creation fail instead of
    // ending the list.
    return chainPairs<Sequence>("Sequence::create", arrayOfActions.getData());
}

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* actionOne, FiniteTimeAction* actionTwo)
{
    auto* seq = new (std::nothrow) Sequence();
    if (seq && seq->initWithTwoActions(actionOne, actionTwo)) return autoreleased(seq);
    delete seq;
    return nullptr;
}

bool Sequence::initWithTwoActions(FiniteTimeAction* actionOne, FiniteTimeAction* actionTwo)
{
    if (!actionOne || !actionTwo) {
        log("Sequence::initWithTwoActions: an action is null");
        return false;
    }
    // Two instants add up to 0, which the base raises to FLT_EPSILON, so even then the first step
    // does not leave the sequence done.
    ActionInterval::initWithDuration(actionOne->getDuration() + actionTwo->getDuration());
    actionOne->retain();
    actionTwo->retain();
    _actions[0] = actionOne;
    _actions[1] = actionTwo;
    _instant[0] = isInstant(actionOne);
    _instant[1] = isInstant(actionTwo);
    return true;
}

Sequence::~Sequence()
{
    CC_SAFE_RELEASE(_actions[0]);
    CC_SAFE_RELEASE(_actions[1]);
}

Sequence* Sequence::clone() const
{
    if (!_actions[0] || !_actions[1]) return nullptr;
    return createWithTwoActions(_actions[0]->clone(), _actions[1]->clone());
}

void Sequence::startWithTarget(Node* target)
{
    if (!target || !_actions[0] || !_actions[1]) {
        log("Sequence::startWithTarget: no target or no actions");
        return;
    }
    // The share of progress that belongs to the first action: 1 s followed by 3 s gives 0.25. Two
    // instants give 0, so both run in the first update.
    _split = _duration > FLT_EPSILON ? _actions[0]->getDuration() / _duration : 0.0f;
    ActionInterval::startWithTarget(target);
    // No part has been started yet. Each one starts when progress first reaches it, so a MoveTo in
    // second place measures from where the first action left the node.
    _last = -1;
}

void Sequence::stop()
{
    // Only the part entered last can still be running; the other was stopped at the change-over or
    // has not been started.
    if (_last != -1 && _actions[_last]) _actions[_last]->stop();
    ActionInterval::stop();
}

void Sequence::update(float t)
{
    if (!_target) return;
    int found = 0;
    float newT = 0.0f;
    if (t < _split) {
        found = 0;
        newT = _split != 0.0f ? t / _split : 1.0f;
    } else {
        found = 1;
        // With a split of 0.25, t = 0.5 gives (0.5 - 0.25) / 0.75 = 0.33 for the second action. A
        // split of 1 means the second action takes no time, and the division would be by zero.
        newT = _split == 1.0f ? 1.0f : (t - _split) / (1.0f - _split);
    }

    // Each inner update may run a callback that stops this sequence; then
    // nothing after it may run.
    const unsigned int serial = getRunSerial();
    // The first action has to reach its end before the second starts. With an instant in front of
    // an interval the split is 0, so even update(0) arrives here with _last still at -1.
    if (found == 1) {
        if (_last == -1) {
            // The first action was skipped over in one step: run it whole.
            _last = 0;
            _actions[0]->startWithTarget(_target);
            _actions[0]->update(1.0f);
            if (getRunSerial() != serial) return;
            _actions[0]->stop();
        } else if (_last == 0) {
            _actions[0]->update(1.0f);
            if (getRunSerial() != serial) return;
            _actions[0]->stop();
        }
    } else if (_last == 1) {
        // Time ran backwards (an outer action drives this one in reverse).
        _actions[1]->update(0.0f);
        if (getRunSerial() != serial) return;
        _actions[1]->stop();
    }

    // isDone() matters for an inner Repeat, which counts its runs inside update() and must not be
    // driven past the last one. An instant does not set its done flag under update(), so _instant
    // decides for it.
    if (found == _last) {
        // An instant action runs once per start of the sequence.
        if (_instant[found] || _actions[found]->isDone()) return;
    } else {
        // Recorded before the part runs, so that a stop() from its callback reaches this part.
        _last = found;
        _actions[found]->startWithTarget(_target);
    }
    _actions[found]->update(newT);
}

// --- Spawn ---------------------------------------------------------------------------

Spawn* Spawn::create(FiniteTimeAction* action1, ...)
{
    va_list params;
    va_start(params, action1);
    Spawn* spawn = createWithVariableList(action1, params);
    va_end(params);
    return spawn;
}

Spawn* Spawn::createWithVariableList(FiniteTimeAction* action1, va_list args)
{
    return chainPairs<Spawn>("Spawn::create", collectList(action1, args));
}

Spawn* Spawn::create(const Vector<FiniteTimeAction*>& arrayOfActions)
{
    return chainPairs<Spawn>("Spawn::create", arrayOfActions.getData());
}

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* action1, FiniteTimeAction* action2)
{
    auto* spawn = new (std::nothrow) Spawn();
    if (spawn && spawn->initWithTwoActions(action1, action2)) return autoreleased(spawn);
    delete spawn;
    return nullptr;
}

bool Spawn::initWithTwoActions(FiniteTimeAction* action1, FiniteTimeAction* action2)
{
    if (!action1 || !action2) {
        log("Spawn::initWithTwoActions: an action is null");
        return false;
    }
    float d1 = action1->getDuration();
    float d2 = action2->getDuration();
    ActionInterval::initWithDuration(std::max(d1, d2));

    // The shorter one waits out the difference, so both end together.
    FiniteTimeAction* one = action1;
    FiniteTimeAction* two = action2;
    if (d1 > d2) {
        // With 2 s and 0.5 s, the second becomes a sequence of 0.5 s and a delay of 1.5 s.
        two = Sequence::createWithTwoActions(action2, DelayTime::create(d1 - d2));
    } else if (d1 < d2) {
        one = Sequence::createWithTwoActions(action1, DelayTime::create(d2 - d1));
    }
    // Nothing has been retained up to here, so a failed padding sequence needs no release.
    if (!one || !two) return false;
    one->retain();
    two->retain();
    _one = one;
    _two = two;
    // Asked of the padded parts, not of the arguments: an instant followed by a delay is now a
    // Sequence and needs every update, so it must not be flagged.
    _oneInstant = isInstant(one);
    _twoInstant = isInstant(two);
    return true;
}

Spawn::~Spawn()
{
    CC_SAFE_RELEASE(_one);
    CC_SAFE_RELEASE(_two);
}

Spawn* Spawn::clone() const
{
    if (!_one || !_two) return nullptr;
    // The parts are cloned together with any delay that was added to them.
    return createWithTwoActions(_one->clone(), _two->clone());
}

void Spawn::startWithTarget(Node* target)
{
    if (!target || !_one || !_two) {
        log("Spawn::startWithTarget: no target or no actions");
        return;
    }
    ActionInterval::startWithTarget(target);
    _oneRan = _twoRan = false;
    // Both parts are started before either is updated. A padded part is a Sequence, though, and
    // starts its own first action only at its first update.
    _one->startWithTarget(target);
    _two->startWithTarget(target);
}

void Spawn::stop()
{
    if (_one) _one->stop();
    if (_two) _two->stop();
    ActionInterval::stop();
}

void Spawn::update(float time)
{
    if (!_target) return;
    const unsigned int serial = getRunSerial();
    if (!_oneRan) {
        // Set before the update, because a callback may restart the spawn and the cleared flag
        // must then stand. Two bare instants share a duration of FLT_EPSILON and get update(0) and
        // later update(1); the flag keeps the second call from performing them again.
        _oneRan = _oneInstant;
        _one->update(time);
        if (getRunSerial() != serial) return;
    }
    if (!_twoRan) {
        _twoRan = _twoInstant;
        _two->update(time);
    }
}

// --- Repeat ----------------------------------------------------------------------------

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times)
{
    auto* repeat = new (std::nothrow) Repeat();
    if (repeat && repeat->initWithAction(action, times)) return autoreleased(repeat);
    delete repeat;
    return nullptr;
}

bool Repeat::initWithAction(FiniteTimeAction* action, unsigned int times)
{
    if (!action) {
        log("Repeat::initWithAction: action is null");
        return false;
    }
    ActionInterval::initWithDuration(action->getDuration() * static_cast<float>(times));
    _times = times;
    action->retain();
    _innerAction = action;
    _actionInstant = isInstant(action);
    _total = 0;
    return true;
}

Repeat::~Repeat() { CC_SAFE_RELEASE(_innerAction); }

Repeat* Repeat::clone() const
{
    if (!_innerAction) return nullptr;
    return create(_innerAction->clone(), _times);
}

// Decided by the finished runs and not by _elapsed, so it also holds when a composite drives this
// action through update() alone.
bool Repeat::isDone() const { return _total == _times; }

void Repeat::startWithTarget(Node* target)
{
    if (!target || !_innerAction) {
        log("Repeat::startWithTarget: no target or no action");
        return;
    }
    _total = 0;
    // The progress at which the current run ends: three runs of 2 s last 6 s, so the first ends at
    // 1/3. For an instant it is 0, and all runs happen in the first update.
    _nextDt = _innerAction->getDuration() / _duration;
    ActionInterval::startWithTarget(target);
    _innerAction->startWithTarget(target);
}

void Repeat::stop()
{
    if (_innerAction) _innerAction->stop();
    ActionInterval::stop();
}

void Repeat::update(float dt)
{
    if (!_target) return;
    const unsigned int serial = getRunSerial();
    // The share of the whole duration one run takes.
    const float share = _innerAction->getDuration() / _duration;

    // With three runs of 2 s, a jump from 0.25 to 0.75 finishes two runs and moves _nextDt to 1.
    // The third run then gets (0.75 - 2/3) / (1/3) = 0.25.
    if (dt >= _nextDt) {
        // Finish every run whose end was passed since the last update.
        while (dt >= _nextDt && _total < _times) {
            _innerAction->update(1.0f);
            if (getRunSerial() != serial) return;
            ++_total;
            // Starting again makes the inner action read fresh start values, so a repeated MoveBy
            // goes on from where the previous run ended.
            _innerAction->stop();
            _innerAction->startWithTarget(_target);
            _nextDt = share * static_cast<float>(_total + 1);
        }
        // The last run's end may sit a rounding error beyond 1.
        if (std::fabs(dt - 1.0f) < FLT_EPSILON && _total < _times) {
            _innerAction->update(1.0f);
            if (getRunSerial() != serial) return;
            ++_total;
        }
        // An instant has no partial progress, and one more update() would perform it once too
        // often.
        if (_actionInstant) return;
        if (_total == _times) {
            // The loop above starts the inner action again even after the final run, so it has to
            // be stopped here.
            _innerAction->stop();
        } else if (share > 0.0f) {
            _innerAction->update((dt - (_nextDt - share)) / share);
        }
    } else {
        // No run has ended since the last update, so the fraction is the progress within the
        // current one: 0.25 of three runs gives 0.75.
        _innerAction->update(std::fmod(dt * static_cast<float>(_times), 1.0f));
    }
}

// --- RepeatForever ------------------------------------------------------------------------

RepeatForever* RepeatForever::create(ActionInterval* action)
{
    auto* repeat = new (std::nothrow) RepeatForever();
    if (repeat && repeat->initWithAction(action)) return autoreleased(repeat);
    delete repeat;
    return nullptr;
}

bool RepeatForever::initWithAction(ActionInterval* action)
{
    if (!action) {
        log("RepeatForever::initWithAction: action is null");
        return false;
    }
    // No duration is set, as step() is overridden and reads only the inner action's time.
    action->retain();
    _innerAction = action;
    return true;
}

RepeatForever::~RepeatForever() { CC_SAFE_RELEASE(_innerAction); }

RepeatForever* RepeatForever::clone() const
{
    if (!_innerAction) return nullptr;
    return create(_innerAction->clone());
}

// Repeating has no end of its own; only stop() finishes it.
bool RepeatForever::isDone() const { return false; }

void RepeatForever::startWithTarget(Node* target)
{
    if (!target || !_innerAction) {
        log("RepeatForever::startWithTarget: no target or no action");
        return;
    }
    ActionInterval::startWithTarget(target);
    _innerAction->startWithTarget(target);
}

void RepeatForever::stop()
{
    if (_innerAction) _innerAction->stop();
    ActionInterval::stop();
}

void RepeatForever::step(float dt)
{
    if (!_target) return;
    const unsigned int serial = getRunSerial();
    // The inner action gets step() and not update(), so it keeps its own elapsed time and done
    // state, which are read below.
    _innerAction->step(dt);
    // After a stop() from a callback the target is null, and going on could start the inner action
    // again without a node.
    if (getRunSerial() != serial) return;
    if (_innerAction->isDone() && _innerAction->getDuration() > 0.0f) {
        // Carry the time beyond the end into the next run.
        float diff = _innerAction->getElapsed() - _innerAction->getDuration();
        // Whole runs beyond the end are dropped, not performed: 2.5 s left over from a 1 s action
        // becomes 0.5 s.
        if (diff > _innerAction->getDuration()) diff = std::fmod(diff, _innerAction->getDuration());
        _innerAction->startWithTarget(_target);
        // The first step after a start ignores its dt, so it is used up with 0 here. Passing diff
        // straight away would lose that time and make the loop drift.
        _innerAction->step(0.0f);
        if (getRunSerial() != serial) return;
        _innerAction->step(diff);
    }
}

// --- DelayTime ---------------------------------------------------------------------------------

DelayTime* DelayTime::create(float d)
{
    auto* action = new (std::nothrow) DelayTime();
    if (action && action->initWithDuration(d)) return autoreleased(action);
    delete action;
    return nullptr;
}

DelayTime* DelayTime::clone() const { return create(_duration); }

// Only the passing of time matters, and that is counted in step() or by the enclosing composite.
void DelayTime::update(float time) { (void)time; }

// --- MoveBy / MoveTo ------------------------------------------------------------------------------

MoveBy* MoveBy::create(float duration, const Vec2& deltaPosition)
{
    auto* action = new (std::nothrow) MoveBy();
    if (action && action->initWithDuration(duration, deltaPosition)) return autoreleased(action);
    delete action;
    return nullptr;
}

bool MoveBy::initWithDuration(float duration, const Vec2& deltaPosition)
{
    ActionInterval::initWithDuration(duration);
    _positionDelta = deltaPosition;
    return true;
}

MoveBy* MoveBy::clone() const { return create(_duration, _positionDelta); }

void MoveBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // Both begin equal, so the first update does not mistake the starting position for movement
    // from outside.
    if (target) _previousPosition = _startPosition = target->getPosition();
}

void MoveBy::update(float time)
{
    if (!_target) return;
    // Whatever moved the node since the last update (another move action)
    // shifts this move's start, so side-by-side moves add up.
    Vec2 currentPos = _target->getPosition();
    // Example for a move by 10 from 0: at 0.5 the node is at 5, then another action pushes it to
    // 8. At 0.6 the start shifts by 8 - 5 = 3, and the node goes to 3 + 6 = 9.
    _startPosition += currentPos - _previousPosition;
    Vec2 newPos = _startPosition + _positionDelta * time;
    _target->setPosition(newPos);
    _previousPosition = newPos;
}

MoveTo* MoveTo::create(float duration, const Vec2& position)
{
    auto* action = new (std::nothrow) MoveTo();
    if (action && action->initWithDuration(duration, position)) return autoreleased(action);
    delete action;
    return nullptr;
}

bool MoveTo::initWithDuration(float duration, const Vec2& position)
{
    ActionInterval::initWithDuration(duration);
    _endPosition = position;
    return true;
}

// Passes on the end position and not the measured distance, so the copy can start from somewhere
// else.
MoveTo* MoveTo::clone() const { return create(_duration, _endPosition); }

void MoveTo::startWithTarget(Node* target)
{
    MoveBy::startWithTarget(target);
    // The distance is measured at each start and then applied by MoveBy::update(). Run again with
    // the node already at the end position, the action moves it by zero.
    if (target) _positionDelta = _endPosition - target->getPosition();
}

// --- ScaleTo ----------------------------------------------------------------------------------------

ScaleTo* ScaleTo::create(float duration, float s) { return create(duration, s, s); }

ScaleTo* ScaleTo::create(float duration, float sx, float sy)
{
    auto* action = new (std::nothrow) ScaleTo();
    if (action && action->initWithDuration(duration, sx, sy)) return autoreleased(action);
    delete action;
    return nullptr;
}

bool ScaleTo::initWithDuration(float duration, float sx, float sy)
{
    ActionInterval::initWithDuration(duration);
    _endScaleX = sx;
    _endScaleY = sy;
    return true;
}

ScaleTo* ScaleTo::clone() const { return create(_duration, _endScaleX, _endScaleY); }

void ScaleTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!target) return;
    // Taken at start and not in init, so a clone or a repeated run begins from the scale the node
    // has then.
    _startScaleX = target->getScaleX();
    _startScaleY = target->getScaleY();
    _deltaX = _endScaleX - _startScaleX;
    _deltaY = _endScaleY - _startScaleY;
}

void ScaleTo::update(float time)
{
    if (!_target) return;
    // Computed from the start value each time, so rounding does not build up: from 1 to 3 at 0.25
    // gives 1.5. Unlike in MoveBy, a scale set by something else between updates is overwritten.
    _target->setScaleX(_startScaleX + _deltaX * time);
    _target->setScaleY(_startScaleY + _deltaY * time);
}

// --- FadeTo / FadeIn / FadeOut ------------------------------------------------------------------------

FadeTo* FadeTo::create(float duration, GLubyte opacity)
{
    auto* action = new (std::nothrow) FadeTo();
    if (action && action->initWithDuration(duration, opacity)) return autoreleased(action);
    delete action;
    return nullptr;
}

bool FadeTo::initWithDuration(float duration, GLubyte opacity)
{
    ActionInterval::initWithDuration(duration);
    _toOpacity = opacity;
    return true;
}

FadeTo* FadeTo::clone() const { return create(_duration, _toOpacity); }

void FadeTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // The fade begins at whatever opacity the node has at the start.
    if (target) _fromOpacity = target->getOpacity();
}

void FadeTo::update(float time)
{
    if (!_target) return;
    float value = static_cast<float>(_fromOpacity) +
                  (static_cast<float>(_toOpacity) - static_cast<float>(_fromOpacity)) * time;
    // Clamped because converting a float outside the range of GLubyte is undefined. The fraction
    // is cut off: from 0 to 255 at half time gives 127.
    _target->setOpacity(static_cast<GLubyte>(std::max(0.0f, std::min(255.0f, value))));
}

FadeIn* FadeIn::create(float d)
{
    auto* action = new (std::nothrow) FadeIn();
    // Only the end value is fixed. A node that is already opaque shows no change, so it has to be
    // made transparent before the start for a visible fade.
    if (action && action->initWithDuration(d, 255)) return autoreleased(action);
    delete action;
    return nullptr;
}

FadeIn* FadeIn::clone() const { return create(_duration); }

FadeOut* FadeOut::create(float d)
{
    auto* action = new (std::nothrow) FadeOut();
    // From an opacity of 200, progress 0.25 gives 150.
    if (action && action->initWithDuration(d, 0)) return autoreleased(action);
    delete action;
    return nullptr;
}

// Creates a FadeOut again, where FadeTo::clone() would return a plain FadeTo; the target opacity
// of 0 comes from create().
FadeOut* FadeOut::clone() const { return create(_duration); }

} // namespace cocos2d
