#pragma once
// Delivers events to listeners. Order for one event: fixed-priority listeners
// with a negative priority (lowest first), then scene-graph listeners (the
// node drawn last, i.e. top-most, first), then positive fixed priorities;
// equal priorities in registration order. Paused and disabled listeners are
// skipped. Listeners may be added or removed from inside a callback: an added
// listener first hears the next event, a removed one hears nothing more.
//
// A scene-graph listener belongs to its node: the node pauses and resumes it
// on exit and enter, and removes it (removeEventListenersForTarget) when it is
// cleaned up or destroyed.
//
// The delivery order of each listener ID is kept between events and rebuilt
// only after a listener of that ID or a fixed priority changed, or, for IDs
// with scene-graph listeners, after the scene graph changed.

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/eventlistener.h"
#include "base/ref.h"

namespace cocos2d {

class Event;
class EventCustom;
class EventListenerCustom;
class EventTouch;
class Node;

class EventDispatcher : public Ref {
public:
    EventDispatcher();
    ~EventDispatcher() override;

    // The listener is retained. Registering a listener twice is refused.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // fixedPriority must not be 0 (that value stands for the scene graph).
    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
    // Fixed priority 1.
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                const std::function<void(EventCustom*)>& callback);

    void removeEventListener(EventListener* listener);
    void removeEventListenersForType(EventListener::Type listenerType);
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    // Every listener registered under that event name.
    void removeCustomEventListeners(const std::string& customEventName);
    void removeAllEventListeners();

    void pauseEventListenersForTarget(Node* target, bool recursive = false);
    void resumeEventListenersForTarget(Node* target, bool recursive = false);

    // Changes the priority of a registered fixed-priority listener.
    void setPriority(EventListener* listener, int fixedPriority);

    // A disabled dispatcher delivers nothing.
    void setEnabled(bool isEnabled) { _isEnabled = isEnabled; }
    bool isEnabled() const { return _isEnabled; }

    void dispatchEvent(Event* event);
    void dispatchCustomEvent(const std::string& eventName, void* optionalUserData = nullptr);

    bool hasEventListener(const EventListener::ListenerID& listenerID) const;

    // A node was added, removed or reordered, or the running scene switched:
    // the scene-graph listener order is rebuilt at the next event.
    void setDirtyForSceneGraph() { _sceneGraphDirty = true; }

private:
    void addListener(EventListener* listener);
    void detachListener(EventListener* listener);
    // The live listeners of an ID in delivery order (kept until a change).
    const std::vector<EventListener*>& orderedListeners(const EventListener::ListenerID& listenerID);
    // Scene-graph listeners, the top-most node's first.
    static void sortBySceneGraph(std::vector<EventListener*>& listeners);
    void dispatchToListeners(const EventListener::ListenerID& listenerID, Event* event,
                             const std::function<bool(EventListener*)>& onEvent);
    void dispatchTouchEvent(EventTouch* event);
    void forEachTargetListener(Node* target, bool recursive, const std::function<void(EventListener*)>& fn);
    void finishDispatch();

    // Registered listeners per ID in registration order (retained).
    std::unordered_map<EventListener::ListenerID, std::vector<EventListener*>> _listeners;
    // Keyed by nodes not retained: a node unregisters its listeners when it
    // is cleaned up or destroyed, which drops its entry.
    std::unordered_map<const Node*, std::vector<EventListener*>> _nodeListeners;
    struct OrderedListeners {
        std::vector<EventListener*> listeners;
        bool dependsOnSceneGraph = false;
    };
    std::unordered_map<EventListener::ListenerID, OrderedListeners> _orderCache;
    bool _sceneGraphDirty = false;
    // Listeners removed during a dispatch, released once it is over.
    std::vector<EventListener*> _removedDuringDispatch;
    unsigned long long _nextOrder = 0;
    int _inDispatch = 0;
    bool _isEnabled = true;
};

} // namespace cocos2d
