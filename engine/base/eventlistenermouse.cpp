/*
 * Splits mouse events by their type into four optional callbacks. init hands the base class a
 * lambda that reads the callbacks when an event arrives, so they can be set after create, and an
 * unset one means the event is ignored.
 */
#include "base/eventlistenermouse.h"

#include "base/eventmouse.h"

namespace cocos2d {

const std::string EventListenerMouse::LISTENER_ID = "__cc_mouse";

EventListenerMouse* EventListenerMouse::create()
{
    auto* listener = new (std::nothrow) EventListenerMouse();
    if (listener && listener->init()) {
        listener->autorelease();
        return listener;
    }
    delete listener;
    return nullptr;
}

bool EventListenerMouse::init()
{
    // Bound to this object through the captured this. A clone needs its own lambda, which it gets
    // by running create again.
    return EventListener::init(Type::MOUSE, LISTENER_ID, [this](Event* event) {
        auto* mouse = static_cast<EventMouse*>(event);
        switch (mouse->getMouseEventType()) {
        case EventMouse::MouseEventType::MOUSE_DOWN:
            if (onMouseDown) onMouseDown(mouse);
            break;
        case EventMouse::MouseEventType::MOUSE_UP:
            if (onMouseUp) onMouseUp(mouse);
            break;
        case EventMouse::MouseEventType::MOUSE_MOVE:
            if (onMouseMove) onMouseMove(mouse);
            break;
        case EventMouse::MouseEventType::MOUSE_SCROLL:
            if (onMouseScroll) onMouseScroll(mouse);
            break;
        case EventMouse::MouseEventType::MOUSE_NONE:
            break;
        }
    });
}

// Accepts a listener with no callbacks at all, unlike the keyboard and touch listeners; its events
// then simply do nothing.
bool EventListenerMouse::checkAvailable()
{
    return true;
}

EventListenerMouse* EventListenerMouse::clone()
{
    auto* copy = create();
    if (!copy) return nullptr;
    copy->onMouseDown = onMouseDown;
    copy->onMouseUp = onMouseUp;
    copy->onMouseMove = onMouseMove;
    copy->onMouseScroll = onMouseScroll;
    return copy;
}

} // namespace cocos2d
