/*
 * Binds one callback to an event name chosen by the caller. The constructor and init are
 * protected, so outside code obtains a listener through create, or through clone on one it already
 * has.
 */
#pragma once
// Listens to custom events of one name.

#include <functional>
#include <string>

#include "base/eventlistener.h"

namespace cocos2d {

class EventCustom;

class EventListenerCustom : public EventListener {
public:
    static EventListenerCustom* create(const std::string& eventName,
                                       const std::function<void(EventCustom*)>& callback);

    bool checkAvailable() override;
    EventListenerCustom* clone() override;

protected:
    EventListenerCustom() = default;
    bool init(const ListenerID& listenerId, const std::function<void(EventCustom*)>& callback);

    std::function<void(EventCustom*)> _onCustomEvent;
};

} // namespace cocos2d
