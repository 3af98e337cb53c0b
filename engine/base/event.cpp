/*
 * Tracks an event's current target, retaining the new node before releasing the old one so
 * references stay balanced.
 */
#include "base/event.h"

#include "2d/node.h"

namespace cocos2d {

Event::Event(Type type) : _type(type) {}

Event::~Event() { CC_SAFE_RELEASE_NULL(_currentTarget); }

void Event::setCurrentTarget(Node* target)
{
    if (target == _currentTarget) return;
    CC_SAFE_RETAIN(target);
    CC_SAFE_RELEASE(_currentTarget);
    _currentTarget = target;
}

} // namespace cocos2d
