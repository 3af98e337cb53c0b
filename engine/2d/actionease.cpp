/*
 * Runs an interval action with a reshaped progress value over the same duration. Only the wrapper
 * is stepped: starting and stopping are passed on to the inner action, and update() maps the time
 * before calling the inner update(), so the inner step() plays no part. The wrapper keeps a
 * reference to the inner action until it is destroyed or given another one.
 */
#include "2d/actionease.h"

#include <cmath>
#include <new>

#include "base/log.h"

namespace cocos2d {

namespace {
template <class T>
T* createEase(ActionInterval* action)
{
    auto* ease = new (std::nothrow) T();
    if (ease && ease->initWithAction(action)) {
        ease->autorelease();
        return ease;
    }
    delete ease;
    return nullptr;
}
} // namespace

bool ActionEase::initWithAction(ActionInterval* action)
{
    if (!action) {
        log("ActionEase::initWithAction: action is null");
        return false;
    }
    ActionInterval::initWithDuration(action->getDuration());
    // Retained before the old inner action is released, so passing the same action again cannot
    // destroy it in between.
    action->retain();
    CC_SAFE_RELEASE(_inner);
    _inner = action;
    return true;
}

ActionEase::~ActionEase() { CC_SAFE_RELEASE(_inner); }

void ActionEase::startWithTarget(Node* target)
{
    if (!target || !_inner) {
        log("ActionEase::startWithTarget: no target or no action");
        return;
    }
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void ActionEase::stop()
{
    if (_inner) _inner->stop();
    ActionInterval::stop();
}

void ActionEase::update(float time)
{
    if (_target) _inner->update(time);
}

EaseQuarticActionIn* EaseQuarticActionIn::create(ActionInterval* action)
{
    return createEase<EaseQuarticActionIn>(action);
}

EaseQuarticActionIn* EaseQuarticActionIn::clone() const
{
    return _inner ? create(_inner->clone()) : nullptr;
}

void EaseQuarticActionIn::update(float time)
{
    // At half time the inner action is only at 0.5^4 = 0.0625.
    if (_target) _inner->update(time * time * time * time);
}

EaseQuarticActionOut* EaseQuarticActionOut::create(ActionInterval* action)
{
    return createEase<EaseQuarticActionOut>(action);
}

EaseQuarticActionOut* EaseQuarticActionOut::clone() const
{
    return _inner ? create(_inner->clone()) : nullptr;
}

void EaseQuarticActionOut::update(float time)
{
    float rest = time - 1.0f;
    // rest runs from -1 to 0; at time 0.5 it is -0.5, which gives 1 - 0.0625 = 0.9375.
    if (_target) _inner->update(1.0f - rest * rest * rest * rest);
}

EaseSineOut* EaseSineOut::create(ActionInterval* action) { return createEase<EaseSineOut>(action); }

EaseSineOut* EaseSineOut::clone() const { return _inner ? create(_inner->clone()) : nullptr; }

void EaseSineOut::update(float time)
{
    if (_target) _inner->update(std::sin(time * static_cast<float>(M_PI_2)));
}

} // namespace cocos2d
