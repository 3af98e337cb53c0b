#pragma once
// Base of every listener. A listener is registered with the EventDispatcher
// either at a fixed priority or with the scene-graph priority of a node; the
// dispatcher retains it while registered.

#include <functional>
#include <string>

#include "base/ref.h"

namespace cocos2d {

class Event;
class Node;

class EventListener : public Ref {
public:
    enum class Type {
        UNKNOWN,
        TOUCH_ONE_BY_ONE,
        TOUCH_ALL_AT_ONCE,
        KEYBOARD,
        MOUSE,
        ACCELERATION,
        FOCUS,
        GAME_CONTROLLER,
        CUSTOM
    };

    using ListenerID = std::string;

    // Whether the callbacks needed to be registered are set.
    virtual bool checkAvailable() = 0;
    virtual EventListener* clone() = 0;

    // A disabled listener stays registered but receives nothing.
    void setEnabled(bool enabled) { _isEnabled = enabled; }
    bool isEnabled() const { return _isEnabled; }

    Type getType() const { return _type; }
    const ListenerID& getListenerID() const { return _listenerID; }
    bool isRegistered() const { return _isRegistered; }
    int getFixedPriority() const { return _fixedPriority; }
    Node* getAssociatedNode() const { return _node; }
    bool isPaused() const { return _paused; }

protected:
    friend class EventDispatcher;

    EventListener() = default;
    bool init(Type type, const ListenerID& listenerID, const std::function<void(Event*)>& callback);

    void setPaused(bool paused) { _paused = paused; }
    void setRegistered(bool registered) { _isRegistered = registered; }
    void setFixedPriority(int fixedPriority) { _fixedPriority = fixedPriority; }
    void setAssociatedNode(Node* node) { _node = node; }

    std::function<void(Event*)> _onEvent;
    Type _type = Type::UNKNOWN;
    ListenerID _listenerID;
    bool _isRegistered = false;
    // 0 for scene-graph listeners; a fixed-priority listener never has 0.
    int _fixedPriority = 0;
    // Not retained: set only while registered, and the node unregisters its
    // listeners when it is cleaned up or destroyed (which clears this).
    Node* _node = nullptr;
    // Scene-graph listeners start paused until their node runs.
    bool _paused = true;
    bool _isEnabled = true;
    // Registration order, for stable ordering among equal priorities.
    unsigned long long _order = 0;
};

} // namespace cocos2d
