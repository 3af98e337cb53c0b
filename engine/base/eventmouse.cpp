/*
 * Tracks the current, previous and starting cursor positions of one mouse event.
 */
#include "base/eventmouse.h"

#include "base/director.h"

namespace cocos2d {

EventMouse::EventMouse(MouseEventType mouseEventCode) : Event(Type::MOUSE), _mouseEventType(mouseEventCode) {}

void EventMouse::setCursorPosition(float x, float y)
{
    if (!_startPointCaptured) {
        _startPoint = Vec2(x, y);
        // On the first call the previous point equals the new one, so getDelta gives zero instead
        // of a jump from the origin.
        _prevPoint = _startPoint;
        _startPointCaptured = true;
    } else {
        _prevPoint = Vec2(_x, _y);
    }
    _x = x;
    _y = y;
}

Vec2 EventMouse::getLocationInView() const
{
    return Director::getInstance()->convertToUI(getLocation());
}

} // namespace cocos2d
