/*
 * Offers two optional callbacks for key events. Set at least one after create, since
 * checkAvailable rejects a listener that has neither; the constructor is protected, so instances
 * come from create or clone.
 */
#pragma once
// Receives key presses and releases.

#include <functional>
#include <string>

#include "base/eventkeyboard.h"
#include "base/eventlistener.h"

namespace cocos2d {

class EventListenerKeyboard : public EventListener {
public:
    static const std::string LISTENER_ID;

    static EventListenerKeyboard* create();

    bool checkAvailable() override;
    EventListenerKeyboard* clone() override;

    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyPressed;
    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyReleased;

protected:
    EventListenerKeyboard() = default;
    bool init();
};

} // namespace cocos2d
