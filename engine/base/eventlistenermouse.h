/*
 * Holds one optional callback for each kind of mouse event. Create the listener first and then
 * assign the callbacks wanted; clone gives a separate listener that starts with the same ones.
 */
#pragma once
// Receives mouse button, move and scroll events.

#include <functional>
#include <string>

#include "base/eventlistener.h"

namespace cocos2d {

class EventMouse;

class EventListenerMouse : public EventListener {
public:
    static const std::string LISTENER_ID;

    static EventListenerMouse* create();

    bool checkAvailable() override;
    EventListenerMouse* clone() override;

    std::function<void(EventMouse* event)> onMouseDown;
    std::function<void(EventMouse* event)> onMouseUp;
    std::function<void(EventMouse* event)> onMouseMove;
    std::function<void(EventMouse* event)> onMouseScroll;

protected:
    EventListenerMouse() = default;
    bool init();
};

} // namespace cocos2d
