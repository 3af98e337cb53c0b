/*
 * Adapts a callback taking an EventCustom to the general one the dispatcher calls. init stores the
 * typed callback and hands the base a wrapper that casts the event and forwards it.
 */
#include "base/eventlistenercustom.h"

#include "base/eventcustom.h"

namespace cocos2d {

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 const std::function<void(EventCustom*)>& callback)
{
    auto* listener = new (std::nothrow) EventListenerCustom();
    if (listener && listener->init(eventName, callback)) {
        listener->autorelease();
        return listener;
    }
    delete listener;
    return nullptr;
}

bool EventListenerCustom::init(const ListenerID& listenerId, const std::function<void(EventCustom*)>& callback)
{
    _onCustomEvent = callback;
    return EventListener::init(Type::CUSTOM, listenerId, [this](Event* event) {
        if (_onCustomEvent) _onCustomEvent(static_cast<EventCustom*>(event));
    });
}

bool EventListenerCustom::checkAvailable()
{
    if (!_onCustomEvent) {
        log("EventListenerCustom::checkAvailable: no callback for \"%s\"", _listenerID.c_str());
        return false;
    }
    return true;
}

EventListenerCustom* EventListenerCustom::clone()
{
    // Goes through create so that the copy gets its own wrapper; the stored one captures this
    // listener and would call back into it.
    return create(_listenerID, _onCustomEvent);
}

} // namespace cocos2d
