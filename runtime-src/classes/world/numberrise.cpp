/*
 * Drives a number's wait, rise, fade and removal from one progress value. init works out the total
 * duration and, for each nested two-part sequence, the share of progress at which its second part
 * takes over. update hands the progress down through updateBeforeRemove to updateShowAndPlace or
 * updateSpawn, and from there to updateFade, rescaled to 0 to 1 for the part that runs. The _last
 * fields remember the part run last at each level, and starting an outer part resets the level
 * inside it. The optional side fade runs apart from this, on elapsed seconds.
 */
#include "world/numberrise.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

using cocos2d::Vec2;

namespace {
constexpr float kMoveSeconds = 1.5f;
constexpr float kFadeDelaySeconds = 0.8f;
constexpr float kFadeSeconds = 0.4f;

// The duration an interval action keeps for d.
float normalized(float d) { return d > FLT_EPSILON ? d : FLT_EPSILON; }

// Where a sequence of duration `total` passes from its first part (of
// duration `first`) to its second.
float splitOf(float first, float total) { return total > FLT_EPSILON ? first / total : 0.0f; }

// One update of a two-part sequence at progress `time`, as Sequence::update
// runs it while time only grows: the first part left is run to its end, the
// second is started, and an instant second part runs once.
template <class Start0, class Update0, class Start1, class Update1>
void sequence(float time, float split, int& last, bool secondInstant, Start0 start0, Update0 update0, Start1 start1,
              Update1 update1)
{
    // With split 0.25, time 0.1 runs the first part at 0.4 and time 0.625 runs the second at 0.375
    // / 0.75 = 0.5.
    int found = 0;
    float partTime = 0.0f;
    if (time < split) {
        partTime = split != 0.0f ? time / split : 1.0f;
    } else {
        found = 1;
        // A split of 1 would divide by zero, so the second part is handed its end at once.
        partTime = split == 1.0f ? 1.0f : (time - split) / (1.0f - split);
    }
    // The first part is brought to its end even when a long frame skipped it whole; last is then
    // still -1, so it is started first.
    if (found == 1 && last != 1) {
        if (last == -1) start0();
        last = 0;
        update0(1.0f);
    }
    if (found == last) {
        // last is already 1, so an instant part such as the removal has run and is not repeated.
        if (found == 1 && secondInstant) return;
    } else {
        last = found;
        if (found == 0) {
            start0();
        } else {
            start1();
        }
    }
    if (found == 0) {
        update0(partTime);
    } else {
        update1(partTime);
    }
}
} // namespace

NumberRise* NumberRise::create(float delay, const Vec2& from, const Vec2& to, float fadeSeconds)
{
    auto* action = new (std::nothrow) NumberRise();
    if (action && action->init(delay, from, to, fadeSeconds)) {
        action->autorelease();
        return action;
    }
    delete action;
    return nullptr;
}

bool NumberRise::init(float delay, const Vec2& from, const Vec2& to, float fadeSeconds)
{
    _delay = delay;
    _from = from;
    _to = to;
    _fadeSeconds = fadeSeconds;
    _sideDuration = normalized(fadeSeconds);
    // The durations and switch points of the composed action's parts, in
    // the order and float arithmetic in which its constructors find them.
    const float wait = normalized(delay);
    // An instant part adds no time, so its split comes out as 1 and it waits for the end of the
    // part before it: with delay 0.5, all three waits are 0.5.
    const float waitShow = normalized(wait + 0.0f);
    const float waitShowPlace = normalized(waitShow + 0.0f);
    const float move = normalized(normalized(kMoveSeconds));
    const float fadeDelay = normalized(kFadeDelaySeconds);
    const float fadeWithDelay = normalized(fadeDelay + normalized(kFadeSeconds));
    // Spawn pads its shorter part (the fade) with a wait to the longer one's end.
    const float padded = normalized(fadeWithDelay + normalized(move - fadeWithDelay));
    const float spawn = normalized(std::max(move, fadeWithDelay));
    const float beforeRemove = normalized(waitShowPlace + spawn);
    // With delay 0.5 the whole lasts 0.5 + 1.5 = 2 s and _splitSpawn is 0.25. _splitPad is about
    // 1.2 / 1.5 = 0.8 and _splitFade about 0.8 / 1.2 = 0.67, whatever the delay.
    ActionInterval::initWithDuration(beforeRemove + 0.0f);
    _splitRemove = splitOf(beforeRemove, _duration);
    _splitSpawn = splitOf(waitShowPlace, beforeRemove);
    _splitPlace = splitOf(waitShow, waitShowPlace);
    _splitShow = splitOf(wait, waitShow);
    _splitPad = splitOf(fadeWithDelay, padded);
    _splitFade = splitOf(fadeDelay, fadeWithDelay);
    return true;
}

// Rebuilt from the four arguments, so the copy takes over no running state.
NumberRise* NumberRise::clone() const { return create(_delay, _from, _to, _fadeSeconds); }

void NumberRise::startWithTarget(cocos2d::Node* target)
{
    ActionInterval::startWithTarget(target);
    // Only the outermost marker needs a reset here, as each level resets the one inside it when it
    // starts.
    _lastRemove = -1;
    _sideElapsed = 0.0f;
    _sideFirstTick = true;
    _sideDone = !(_fadeSeconds > 0.0f) || !target;
    if (target) _sideFrom = target->getOpacity();
}

void NumberRise::step(float dt)
{
    // The side fade writes its opacity first, so while the rise's own fade runs, that one decides
    // what the frame shows.
    stepSideFade(dt);
    ActionInterval::step(dt);
}

void NumberRise::stepSideFade(float dt)
{
    if (_sideDone || !_target) return;
    // The first tick counts as time 0 whatever dt is, so a long first frame takes nothing off the
    // fade.
    if (_sideFirstTick) {
        _sideFirstTick = false;
        _sideElapsed = 0.0f;
    } else {
        _sideElapsed += dt;
    }
    const float progress = std::max(0.0f, std::min(1.0f, _sideElapsed / std::max(_sideDuration, FLT_EPSILON)));
    const float from = static_cast<float>(_sideFrom);
    // From opacity 255 at progress 0.25 this gives 191.25, stored as 191.
    const float value = from + (0.0f - from) * progress;
    _target->setOpacity(static_cast<cocos2d::GLubyte>(std::max(0.0f, std::min(255.0f, value))));
    _sideDone = _sideElapsed >= _sideDuration;
}

void NumberRise::update(float time)
{
    if (!_target) return;
    // Removal adds no time, so _splitRemove is 1 and the node goes with the final update, after
    // the parts before it were driven to their end.
    sequence(
        time, _splitRemove, _lastRemove, true, [this] { _lastSpawn = -1; }, [this](float t) { updateBeforeRemove(t); }, [] {},
        [this](float) {
            // Also stops this action.
            _target->removeFromParentAndCleanup(true);
        });
}

void NumberRise::updateBeforeRemove(float time)
{
    // Crossing _splitSpawn finishes the wait, the show and the place first, so startSpawn reads
    // the position that was just set.
    sequence(
        time, _splitSpawn, _lastSpawn, false, [this] { _lastPlace = -1; }, [this](float t) { updateShowAndPlace(t); },
        [this] { startSpawn(); }, [this](float t) { updateSpawn(t); });
}

void NumberRise::updateShowAndPlace(float time)
{
    // With a delay above FLT_EPSILON both switch points here are 1: nothing is seen until this
    // level reaches 1, and then the node is shown first and placed second.
    sequence(
        time, _splitPlace, _lastPlace, true, [this] { _lastShow = -1; },
        [this](float t) {
            sequence(
                t, _splitShow, _lastShow, true, [] {}, [](float) {}, [] {},
                [this](float) { _target->setVisible(true); });
        },
        [] {}, [this](float) { _target->setPosition(_from); });
}

void NumberRise::startSpawn()
{
    _movePrevious = _moveStart = _target->getPosition();
    _moveDelta = _to - _target->getPosition();
    _lastPad = -1;
}

void NumberRise::updateSpawn(float time)
{
    // Half the time already covers sin(45 degrees), about 0.71 of the way.
    const float eased = std::sin(time * static_cast<float>(M_PI_2));
    const Vec2 current = _target->getPosition();
    // If other code moved the node 10 to the right since the last step, the start moves 10 to the
    // right too, and the rise ends 10 to the right of _to instead of pulling the node back.
    _moveStart += current - _movePrevious;
    const Vec2 moved = _moveStart + _moveDelta * eased;
    _target->setPosition(moved);
    _movePrevious = moved;
    // The second part is mere padding, so its callbacks are empty; crossing the switch still
    // drives the fade to its end at opacity 0.
    sequence(
        time, _splitPad, _lastPad, false, [this] { _lastFade = -1; }, [this](float t) { updateFade(t); }, [] {},
        [](float) {});
}

void NumberRise::updateFade(float time)
{
    sequence(
        time, _splitFade, _lastFade, false, [] {}, [](float) {}, [this] { _fadeFrom = _target->getOpacity(); },
        [this](float t) {
            const float from = static_cast<float>(_fadeFrom);
            const float value = from + (0.0f - from) * t;
            _target->setOpacity(static_cast<cocos2d::GLubyte>(std::max(0.0f, std::min(255.0f, value))));
        });
}
