/*
 * Registers listeners under an ID and delivers events to them. Registration files a listener in
 * _listeners by ID and, when it has a node, in _nodeListeners as well; detachListener undoes both,
 * and the removal methods all end there. dispatchEvent derives an ID from the event,
 * orderedListeners supplies a cached or freshly sorted list, and dispatchToListeners walks a copy
 * of it. Touch events take their own path: one pass per touch, then one pass for the touches left
 * over. Callbacks may change registrations midway, so _inDispatch counts running dispatches and
 * delays the release of removed listeners.
 */
#include "base/eventdispatcher.h"

#include <algorithm>

#include "2d/node.h"
#include "2d/scene.h"
#include "base/director.h"
#include "base/eventcustom.h"
#include "base/eventlistenercustom.h"
#include "base/eventlistenerkeyboard.h"
#include "base/eventlistenermouse.h"
#include "base/eventlistenertouchallatonce.h"
#include "base/eventlistenertouchonebyone.h"
#include "base/eventtouch.h"

namespace cocos2d {

namespace {

// The ID must equal the one the listeners were registered under. The cast relies on a CUSTOM event
// being an EventCustom. Types without a case get a default-constructed ID, which dispatchEvent
// skips; touch events never come here.
EventListener::ListenerID listenerIdFor(Event* event)
{
    switch (event->getType()) {
    case Event::Type::CUSTOM:
        return static_cast<EventCustom*>(event)->getEventName();
    case Event::Type::KEYBOARD:
        return EventListenerKeyboard::LISTENER_ID;
    case Event::Type::MOUSE:
        return EventListenerMouse::LISTENER_ID;
    default:
        return EventListener::ListenerID();
    }
}

} // namespace

EventDispatcher::EventDispatcher() = default;

EventDispatcher::~EventDispatcher()
{
    // Outside a dispatch this releases each listener at once. Entries still queued in
    // _removedDuringDispatch each hold one reference, which the loop then drops.
    removeAllEventListeners();
    for (EventListener* listener : _removedDuringDispatch) listener->release();
}

// --- registration -------------------------------------------------------------------

void EventDispatcher::addListener(EventListener* listener)
{
    // This reference belongs to the registration and is given back by detachListener or, during a
    // dispatch, by finishDispatch.
    listener->retain();
    listener->setRegistered(true);
    // The counter only grows, so no two registrations share a number and ties between equal
    // priorities have one answer. A listener removed and added again goes behind its equals.
    listener->_order = _nextOrder++;
    _listeners[listener->getListenerID()].push_back(listener);
    // The cached order lacks the new listener, and may even be an empty entry left by an event
    // nobody listened to, so it has to be rebuilt.
    _orderCache.erase(listener->getListenerID());
    if (Node* node = listener->getAssociatedNode()) _nodeListeners[node].push_back(listener);
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node)
{
    if (!listener || !node) {
        log("EventDispatcher::addEventListenerWithSceneGraphPriority: null listener or node");
        return;
    }
    if (listener->isRegistered()) {
        log("EventDispatcher::addEventListenerWithSceneGraphPriority: the listener is already registered");
        return;
    }
    // Checked before any field is changed, so a refused listener keeps its state.
    if (!listener->checkAvailable()) return;
    // The node has to be set before addListener, which reads it to file the listener in
    // _nodeListeners. Without that entry the node could not pause, resume or remove it.
    listener->setAssociatedNode(node);
    listener->setFixedPriority(0);
    // Heard only while its node is in the running scene.
    listener->setPaused(!node->isRunning());
    addListener(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority)
{
    if (!listener) {
        log("EventDispatcher::addEventListenerWithFixedPriority: null listener");
        return;
    }
    if (listener->isRegistered()) {
        log("EventDispatcher::addEventListenerWithFixedPriority: the listener is already registered");
        return;
    }
    if (fixedPriority == 0) {
        log("EventDispatcher::addEventListenerWithFixedPriority: priority 0 is the scene graph's");
        return;
    }
    if (!listener->checkAvailable()) return;
    listener->setAssociatedNode(nullptr);
    listener->setFixedPriority(fixedPriority);
    // A new listener starts paused, and here no node will ever resume it, so it must be unpaused
    // now or it would hear nothing.
    listener->setPaused(false);
    addListener(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                             const std::function<void(EventCustom*)>& callback)
{
    // The new listener is autoreleased, so after a successful registration it is the dispatcher's
    // reference that keeps it alive for the caller.
    EventListenerCustom* listener = EventListenerCustom::create(eventName, callback);
    if (!listener) return nullptr;
    addEventListenerWithFixedPriority(listener, 1);
    // Registration is refused when the callback is empty. Returning null then tells the caller,
    // who would otherwise hold a listener that is about to be freed.
    return listener->isRegistered() ? listener : nullptr;
}

void EventDispatcher::setPriority(EventListener* listener, int fixedPriority)
{
    // Scene-graph listeners are left alone: they are ordered by their node, and their priority has
    // to stay 0.
    if (!listener || !listener->isRegistered() || listener->getAssociatedNode()) return;
    if (fixedPriority == 0) {
        log("EventDispatcher::setPriority: priority 0 is the scene graph's");
        return;
    }
    listener->setFixedPriority(fixedPriority);
    _orderCache.erase(listener->getListenerID());
}

// --- removal ------------------------------------------------------------------------

void EventDispatcher::detachListener(EventListener* listener)
{
    // Cleared first because dispatchToListeners tests this flag before each call: a listener
    // removed by an earlier callback is skipped although the snapshot still lists it.
    listener->setRegistered(false);
    _orderCache.erase(listener->getListenerID());
    auto byId = _listeners.find(listener->getListenerID());
    if (byId != _listeners.end()) {
        auto& list = byId->second;
        list.erase(std::remove(list.begin(), list.end(), listener), list.end());
        // Empty lists are erased, so the map does not collect IDs or nodes that no longer have
        // listeners.
        if (list.empty()) _listeners.erase(byId);
    }
    if (Node* node = listener->getAssociatedNode()) {
        auto byNode = _nodeListeners.find(node);
        if (byNode != _nodeListeners.end()) {
            auto& list = byNode->second;
            list.erase(std::remove(list.begin(), list.end(), listener), list.end());
            if (list.empty()) _nodeListeners.erase(byNode);
        }
        // Cleared only after the lookup above, which needs the node as its key. The node is not
        // retained, so the pointer must not outlive the registration.
        listener->setAssociatedNode(nullptr);
    }
    // Claims end with the registration. If the listener is registered again later, it gets no
    // Moved or Ended for a touch it claimed before.
    if (auto* touch = dynamic_cast<EventListenerTouchOneByOne*>(listener)) touch->_claimedTouches.clear();
    // A callback running now may still be using the listener.
    if (_inDispatch > 0) {
        // The queue takes over the registration's reference without a new retain, so
        // finishDispatch releases it exactly once. In the other branch the listener may be
        // destroyed right here, so it must not be touched afterwards.
        _removedDuringDispatch.push_back(listener);
    } else {
        listener->release();
    }
}

void EventDispatcher::removeEventListener(EventListener* listener)
{
    if (!listener || !listener->isRegistered()) return;
    detachListener(listener);
}

void EventDispatcher::removeEventListenersForType(EventListener::Type listenerType)
{
    // Collected first, because removing a listener edits the vectors and may erase the map entry
    // being iterated.
    std::vector<EventListener*> doomed;
    for (const auto& entry : _listeners) {
        for (EventListener* listener : entry.second) {
            if (listener->getType() == listenerType) doomed.push_back(listener);
        }
    }
    for (EventListener* listener : doomed) removeEventListener(listener);
}

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive)
{
    if (!target) return;
    auto found = _nodeListeners.find(target);
    if (found != _nodeListeners.end()) {
        // A copy is needed: detachListener erases from this very vector, and deletes it with its
        // map entry once the last listener is gone.
        std::vector<EventListener*> doomed = found->second;
        for (EventListener* listener : doomed) removeEventListener(listener);
    }
    // Children are visited even when the target itself has no listeners.
    if (recursive) {
        for (Node* child : target->getChildren()) removeEventListenersForTarget(child, true);
    }
}

void EventDispatcher::removeCustomEventListeners(const std::string& customEventName)
{
    auto found = _listeners.find(customEventName);
    if (found == _listeners.end()) return;
    std::vector<EventListener*> doomed = found->second;
    for (EventListener* listener : doomed) removeEventListener(listener);
}

void EventDispatcher::removeAllEventListeners()
{
    std::vector<EventListener*> doomed;
    for (const auto& entry : _listeners) doomed.insert(doomed.end(), entry.second.begin(), entry.second.end());
    for (EventListener* listener : doomed) removeEventListener(listener);
}

// --- pause and resume of a node's listeners ------------------------------------------

void EventDispatcher::forEachTargetListener(Node* target, bool recursive,
                                            const std::function<void(EventListener*)>& fn)
{
    if (!target) return;
    auto found = _nodeListeners.find(target);
    if (found != _nodeListeners.end()) {
        // Iterates the live vector, so fn must not register or unregister listeners. Both callers
        // only set the paused flag.
        for (EventListener* listener : found->second) fn(listener);
    }
    if (recursive) {
        for (Node* child : target->getChildren()) forEachTargetListener(child, true, fn);
    }
}

void EventDispatcher::pauseEventListenersForTarget(Node* target, bool recursive)
{
    // The cached order stays valid, since paused listeners keep their place in it and are skipped
    // at delivery.
    forEachTargetListener(target, recursive, [](EventListener* listener) { listener->setPaused(true); });
}

void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive)
{
    forEachTargetListener(target, recursive, [](EventListener* listener) { listener->setPaused(false); });
}

bool EventDispatcher::hasEventListener(const EventListener::ListenerID& listenerID) const
{
    // Paused and disabled listeners count too: this tells whether something is registered, not
    // whether it would hear an event.
    auto found = _listeners.find(listenerID);
    return found != _listeners.end() && !found->second.empty();
}

// --- ordering ---------------------------------------------------------------------------

namespace {

// The node's ancestors from the root down, ending with the node.
std::vector<const Node*> pathFromRoot(const Node* node)
{
    std::vector<const Node*> path;
    for (; node; node = node->getParent()) path.push_back(node);
    std::reverse(path.begin(), path.end());
    return path;
}

// Whether the last node of path `a` is drawn after (on top of) the last node of
// path `b`, both under one root: siblings draw by local z, then arrival; a node
// draws after its negative-z children and before the others.
bool drawnAfter(const std::vector<const Node*>& a, const std::vector<const Node*>& b)
{
    // Finds where the two paths part. For example, a node with z 5 under a parent with z 1 is
    // compared with the parent's sibling of z 2 by 1 against 2, so it is drawn below that sibling
    // despite its own 5.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    // The first node is an ancestor of the second, or the same node. The child through which the
    // path goes on decides: with z -1 it is drawn before the ancestor, giving true; with z 0 it is
    // drawn after, giving false. The next line is the mirror case.
    if (i == a.size()) return i < b.size() && b[i]->getLocalZOrder() < 0;
    if (i == b.size()) return a[i]->getLocalZOrder() >= 0;
    if (a[i]->getLocalZOrder() != b[i]->getLocalZOrder()) return a[i]->getLocalZOrder() > b[i]->getLocalZOrder();
    return a[i]->getOrderOfArrival() > b[i]->getOrderOfArrival();
}

} // namespace

// Compares the listeners' nodes by their paths from the root rather than
// walking the scene, so the cost follows the listeners, not the scene's size.
// Nodes outside the running scene come last, in registration order.
void EventDispatcher::sortBySceneGraph(std::vector<EventListener*>& listeners)
{
    // Each path is built once before sorting, so comparisons do not climb the parents again.
    struct Ranked {
        EventListener* listener;
        std::vector<const Node*> path;
        bool inScene;
    };
    const Scene* scene = Director::getInstance()->getRunningScene();
    std::vector<Ranked> ranked;
    ranked.reserve(listeners.size());
    for (EventListener* listener : listeners) {
        std::vector<const Node*> path = pathFromRoot(listener->getAssociatedNode());
        // The path holds at least the node itself, because orderedListeners passes only listeners
        // that have one; front() therefore exists. A node is in the scene exactly when its topmost
        // ancestor is the running scene.
        const bool inScene = scene && path.front() == scene;
        ranked.push_back({listener, std::move(path), inScene});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        // The tests go from coarse to fine: in the scene before outside it, then the node drawn
        // later first, then registration order. The last also settles two listeners on the same
        // node, for which drawnAfter would say false both ways.
        if (a.inScene != b.inScene) return a.inScene;
        if (a.inScene && a.path.back() != b.path.back()) return drawnAfter(a.path, b.path);
        return a.listener->_order < b.listener->_order;
    });
    for (size_t i = 0; i < ranked.size(); ++i) listeners[i] = ranked[i].listener;
}

const std::vector<EventListener*>& EventDispatcher::orderedListeners(const EventListener::ListenerID& listenerID)
{
    // Only entries that depend on node order are dropped; lists of fixed-priority listeners
    // survive scene changes. Clearing the flag first means one sweep serves all IDs until the next
    // change.
    if (_sceneGraphDirty) {
        _sceneGraphDirty = false;
        for (auto it = _orderCache.begin(); it != _orderCache.end();) {
            it = it->second.dependsOnSceneGraph ? _orderCache.erase(it) : std::next(it);
        }
    }
    auto cached = _orderCache.find(listenerID);
    if (cached != _orderCache.end()) return cached->second.listeners;

    // An ID without listeners gets an empty entry too, so repeated events nobody hears cost one
    // lookup. The returned reference lasts only until the entry is erased, which a callback can
    // cause by adding or removing a listener.
    OrderedListeners& entry = _orderCache[listenerID];
    auto found = _listeners.find(listenerID);
    if (found == _listeners.end()) return entry.listeners;

    std::vector<EventListener*> negative, sceneGraph, positive;
    for (EventListener* listener : found->second) {
        if (listener->getAssociatedNode()) {
            sceneGraph.push_back(listener);
        } else if (listener->getFixedPriority() < 0) {
            negative.push_back(listener);
        } else {
            positive.push_back(listener);
        }
    }
    // Lower numbers come first, and the unique registration number breaks ties, so the unstable
    // std::sort still gives one fixed result. Priorities -1 (registered fourth), -5 (seventh) and
    // -1 (second) come out as -5, then -1 (second), then -1 (fourth).
    auto byPriority = [](EventListener* a, EventListener* b) {
        if (a->getFixedPriority() != b->getFixedPriority()) return a->getFixedPriority() < b->getFixedPriority();
        return a->_order < b->_order;
    };
    std::sort(negative.begin(), negative.end(), byPriority);
    std::sort(positive.begin(), positive.end(), byPriority);
    // A single scene-graph listener has nothing to be ordered against, so its entry need not be
    // rebuilt when the scene graph changes.
    if (sceneGraph.size() > 1) {
        sortBySceneGraph(sceneGraph);
        entry.dependsOnSceneGraph = true;
    }

    entry.listeners.reserve(found->second.size());
    entry.listeners.insert(entry.listeners.end(), negative.begin(), negative.end());
    entry.listeners.insert(entry.listeners.end(), sceneGraph.begin(), sceneGraph.end());
    entry.listeners.insert(entry.listeners.end(), positive.begin(), positive.end());
    return entry.listeners;
}

// --- dispatch -----------------------------------------------------------------------------

void EventDispatcher::dispatchToListeners(const EventListener::ListenerID& listenerID, Event* event,
                                          const std::function<bool(EventListener*)>& onEvent)
{
    // A snapshot: listeners added now first hear the next event, and a change
    // made by a callback may rebuild the kept order.
    const std::vector<EventListener*> listeners = orderedListeners(listenerID);
    for (EventListener* listener : listeners) {
        // Tested right before each call, not when the list is built, because an earlier callback
        // may have removed, paused or disabled this listener. The pointer is still valid then, as
        // removals during a dispatch are only queued.
        if (!listener->isRegistered() || listener->isPaused() || !listener->isEnabled()) continue;
        // Set before the callback so that it can ask for its node; a fixed-priority listener has
        // none and sets null.
        event->setCurrentTarget(listener->getAssociatedNode());
        if (onEvent(listener)) break;
        if (event->isStopped()) break;
    }
}

void EventDispatcher::dispatchEvent(Event* event)
{
    if (!_isEnabled || !event) return;
    // A listener may release the event (a script's own) or remove its node:
    // both stay until the dispatch is over. A nested dispatch of the same
    // event gives the outer listener its target back.
    retain();
    event->retain();
    Node* outerTarget = event->getCurrentTarget();
    // Delivery replaces the event's target and drops the event's reference to it, so this extra
    // one keeps the node alive until it is put back.
    CC_SAFE_RETAIN(outerTarget);
    ++_inDispatch;
    if (event->getType() == Event::Type::TOUCH) {
        dispatchTouchEvent(static_cast<EventTouch*>(event));
    } else {
        EventListener::ListenerID id = listenerIdFor(event);
        if (!id.empty()) {
            dispatchToListeners(id, event, [event](EventListener* listener) {
                if (listener->_onEvent) listener->_onEvent(event);
                return event->isStopped();
            });
        }
    }
    // For an outermost dispatch of a fresh event this resets the target to null, releasing the
    // last listener's node.
    event->setCurrentTarget(outerTarget);
    CC_SAFE_RELEASE(outerTarget);
    --_inDispatch;
    // With one dispatch nested in another the count goes 1, 2, 1, 0. Only at 0 is no callback left
    // on the stack that could still use a removed listener.
    if (_inDispatch == 0) finishDispatch();
    event->release();
    // Must be the last step: if a callback gave up the final outside reference, this destroys the
    // dispatcher, and no member may be used after it.
    release();
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* optionalUserData)
{
    // The event lives only for this synchronous call. The user data pointer is passed along as it
    // is, without taking ownership.
    EventCustom event(eventName);
    event.setUserData(optionalUserData);
    dispatchEvent(&event);
}

void EventDispatcher::finishDispatch()
{
    std::vector<EventListener*> removed;
    // Releasing a listener can destroy it along with whatever its callbacks captured, and that may
    // reach the dispatcher again. Swapping the list out first keeps such calls from changing the
    // vector being looped over.
    removed.swap(_removedDuringDispatch);
    for (EventListener* listener : removed) listener->release();
}

// One-by-one listeners first, touch by touch: a touch goes on to Moved/Ended/
// Cancelled only for the listeners that claimed it in Began, and a swallowing
// claimant keeps it from the listeners after it and from the all-at-once ones.
void EventDispatcher::dispatchTouchEvent(EventTouch* event)
{
    const bool haveOneByOne = hasEventListener(EventListenerTouchOneByOne::LISTENER_ID);
    const bool haveAllAtOnce = hasEventListener(EventListenerTouchAllAtOnce::LISTENER_ID);
    if (!haveOneByOne && !haveAllAtOnce) return;

    const std::vector<Touch*> originalTouches = event->getTouches();
    // Swallowed touches are taken from this copy while the loop walks the original. If the second
    // of three touches is swallowed, the all-at-once listeners get the first and third.
    std::vector<Touch*> remainingTouches = originalTouches;

    if (haveOneByOne) {
        // Every touch runs through the whole listener order before the next one starts, so
        // swallowing one touch has no effect on the others.
        for (Touch* touch : originalTouches) {
            bool swallowed = false;
            dispatchToListeners(EventListenerTouchOneByOne::LISTENER_ID, event, [&](EventListener* l) {
                auto* listener = static_cast<EventListenerTouchOneByOne*>(l);
                bool claimed = false;
                auto& claimedTouches = listener->_claimedTouches;
                switch (event->getEventCode()) {
                case EventTouch::EventCode::BEGAN:
                    if (listener->onTouchBegan) {
                        claimed = listener->onTouchBegan(touch, event);
                        // A callback may have removed its own listener, which has already cleared
                        // the claims; adding one now would leave a stale touch for a later
                        // registration.
                        if (claimed && listener->isRegistered()) claimedTouches.push_back(touch);
                    }
                    break;
                case EventTouch::EventCode::MOVED:
                    if (std::find(claimedTouches.begin(), claimedTouches.end(), touch) != claimedTouches.end()) {
                        // A claimed touch counts as claimed even without an onTouchMoved callback,
                        // so a swallowing listener goes on hiding it from the rest after Began.
                        claimed = true;
                        if (listener->onTouchMoved) listener->onTouchMoved(touch, event);
                    }
                    break;
                case EventTouch::EventCode::ENDED:
                case EventTouch::EventCode::CANCELLED: {
                    auto it = std::find(claimedTouches.begin(), claimedTouches.end(), touch);
                    if (it != claimedTouches.end()) {
                        claimed = true;
                        // Erased before the callback runs, since the callback may remove the
                        // listener and thereby clear this vector, which would invalidate the
                        // iterator.
                        claimedTouches.erase(it);
                        bool ended = event->getEventCode() == EventTouch::EventCode::ENDED;
                        auto& callback = ended ? listener->onTouchEnded : listener->onTouchCancelled;
                        if (callback) callback(touch, event);
                    }
                    break;
                }
                }
                if (event->isStopped()) return true;
                // A listener that removed itself in the callback no longer swallows, so the touch
                // goes on to the next one.
                if (claimed && listener->isRegistered() && listener->isSwallowTouches()) {
                    swallowed = true;
                    return true;
                }
                return false;
            });
            // Stopping the event is stronger than swallowing: it also drops the touches not yet
            // handled and the all-at-once pass.
            if (event->isStopped()) return;
            if (swallowed) remainingTouches.erase(std::find(remainingTouches.begin(), remainingTouches.end(), touch));
        }
    }

    if (!haveAllAtOnce || remainingTouches.empty()) return;
    // There are no claims here: every listener reached gets the same remaining touches in a single
    // call, whatever it did in Began.
    dispatchToListeners(EventListenerTouchAllAtOnce::LISTENER_ID, event, [&](EventListener* l) {
        auto* listener = static_cast<EventListenerTouchAllAtOnce*>(l);
        switch (event->getEventCode()) {
        case EventTouch::EventCode::BEGAN:
            if (listener->onTouchesBegan) listener->onTouchesBegan(remainingTouches, event);
            break;
        case EventTouch::EventCode::MOVED:
            if (listener->onTouchesMoved) listener->onTouchesMoved(remainingTouches, event);
            break;
        case EventTouch::EventCode::ENDED:
            if (listener->onTouchesEnded) listener->onTouchesEnded(remainingTouches, event);
            break;
        case EventTouch::EventCode::CANCELLED:
            if (listener->onTouchesCancelled) listener->onTouchesCancelled(remainingTouches, event);
            break;
        }
        return event->isStopped();
    });
}

} // namespace cocos2d
