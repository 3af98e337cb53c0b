/*
 * Turns a generic event callback into separate press and release callbacks. create builds the
 * listener and init registers a lambda that picks the callback at the time of each event, so
 * callers may set or replace them after creation.
 */
#include "base/eventlistenerkeyboard.h"

namespace cocos2d {

const std::string EventListenerKeyboard::LISTENER_ID = "__cc_keyboard";

EventListenerKeyboard* EventListenerKeyboard::create()
{
    auto* listener = new (std::nothrow) EventListenerKeyboard();
    if (listener && listener->init()) {
        listener->autorelease();
        return listener;
    }
    delete listener;
    return nullptr;
}

bool EventListenerKeyboard::init()
{
    // The lambda captures this, so it belongs to this one object; clone therefore goes through
    // create and copies just the two public callbacks.
    return EventListener::init(Type::KEYBOARD, LISTENER_ID, [this](Event* event) {
        auto* key = static_cast<EventKeyboard*>(event);
        if (key->isPressed()) {
            if (onKeyPressed) onKeyPressed(key->getKeyCode(), event);
        } else {
            if (onKeyReleased) onKeyReleased(key->getKeyCode(), event);
        }
    });
}

bool EventListenerKeyboard::checkAvailable()
{
    if (!onKeyPressed && !onKeyReleased) {
        log("EventListenerKeyboard::checkAvailable: no callback is set");
        return false;
    }
    return true;
}

EventListenerKeyboard* EventListenerKeyboard::clone()
{
    auto* copy = create();
    if (!copy) return nullptr;
    copy->onKeyPressed = onKeyPressed;
    copy->onKeyReleased = onKeyReleased;
    return copy;
}

} // namespace cocos2d
