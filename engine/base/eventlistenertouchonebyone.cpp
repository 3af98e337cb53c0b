/*
 * Builds listeners that handle one touch per call and may claim it. checkAvailable insists on
 * onTouchBegan, because its result decides whether the later phases are delivered; the other
 * callbacks are optional.
 */
#include "base/eventlistenertouchonebyone.h"

namespace cocos2d {

const std::string EventListenerTouchOneByOne::LISTENER_ID = "__cc_touch_one_by_one";

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create()
{
    auto* listener = new (std::nothrow) EventListenerTouchOneByOne();
    if (listener && listener->init()) {
        listener->autorelease();
        return listener;
    }
    delete listener;
    return nullptr;
}

// The dispatcher calls the touch callbacks itself.
bool EventListenerTouchOneByOne::init()
{
    return EventListener::init(Type::TOUCH_ONE_BY_ONE, LISTENER_ID, nullptr);
}

bool EventListenerTouchOneByOne::checkAvailable()
{
    if (!onTouchBegan) {
        log("EventListenerTouchOneByOne::checkAvailable: onTouchBegan is not set");
        return false;
    }
    return true;
}

// Copies the callbacks and the swallow setting but not _claimedTouches: touches claimed by the
// original stay with it, and the copy starts with none.
EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone()
{
    auto* copy = create();
    if (!copy) return nullptr;
    copy->onTouchBegan = onTouchBegan;
    copy->onTouchMoved = onTouchMoved;
    copy->onTouchEnded = onTouchEnded;
    copy->onTouchCancelled = onTouchCancelled;
    copy->_needSwallow = _needSwallow;
    return copy;
}

} // namespace cocos2d
