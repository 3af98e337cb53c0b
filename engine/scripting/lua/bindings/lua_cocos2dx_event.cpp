// Script rows of cc.Touch, the events, cc.EventDispatcher and the listeners.
// A listener's script handlers are registered per (listener, handler type)
// and go with the listener; each native callback owns its own reference to the
// function it calls, so a clone (which copies the callbacks) keeps hearing
// after the original dies, and a clone made by a script registers copies of
// the handlers under its own key.

#include <memory>
#include <vector>

#include "2d/node.h"
#include "base/event.h"
#include "base/eventcustom.h"
#include "base/eventdispatcher.h"
#include "base/eventkeyboard.h"
#include "base/eventlistenercustom.h"
#include "base/eventlistenerkeyboard.h"
#include "base/eventlistenermouse.h"
#include "base/eventlistenertouchallatonce.h"
#include "base/eventlistenertouchonebyone.h"
#include "base/eventmouse.h"
#include "base/eventtouch.h"
#include "base/touch.h"
#include "scripting/lua/bindings/luabindinghelpers.h"
#include "scripting/lua/bindings/luaenginebindings.h"

namespace cocos2d {

namespace {

// Passed to each LuaClass below, so the touch, event, listener and dispatcher classes share one
// prefix; a change here reaches them all.
const char* const kPrefix = "lua_cocos2dx_";
using HandlerType = ScriptHandlerMgr::HandlerType;

// Both ends are included. The test relies on the handler types of one family being consecutive in
// the enum: a type inserted between first and last would be accepted by that family's registrar
// and fall into its last branch. The comparison is done on the raw int, so a number from a script
// is checked before it is cast to HandlerType.
bool inRange(int type, HandlerType first, HandlerType last)
{
    return type >= static_cast<int>(first) && type <= static_cast<int>(last);
}

// A handler of a type the listener cannot use is refused (and its function released).
void refuseHandler(const char* where, LuaFunction fn, int type)
{
    log("%s:registerScriptHandler: handler type %d does not belong to this listener", where, type);
    // A refused function has not been handed to ownObjectHandler, so nothing else would release
    // it. Callers must return right after this call, because fn.handler can no longer be used.
    LuaStack::releaseFunction(luabind::liveState(), fn.handler);
}

// Builds the argument pusher for callHandler from any number of object pointers. The fold over the
// comma operator pushes them left to right, so the script gets them in the order written here:
// pushObjects(touch, event) pushes the touch, then the event, and returns 2. The Lua type name
// comes from the pointer's static type, with const and volatile stripped first so that a const
// object finds the same name.
template <class... Objects>
auto pushObjects(Objects*... objects)
{
    // The pointers are captured by value but not retained, so the pusher has to run while the
    // objects are still alive, as it does when built inside a native callback.
    return [=](lua_State* L) {
        (pushNativeObject(L, LuaUserType<std::remove_cv_t<Objects>>::name(), objects), ...);
        // The count tells the caller how many arguments lie on the stack, so it has to match the
        // number of pushes above.
        return static_cast<int>(sizeof...(Objects));
    };
}

// Like pushObjects, but the touches go into one Lua array, so the handler gets two arguments
// however many touches there are.
auto pushTouchesAndEvent(const std::vector<Touch*>& touches, Event* event)
{
    // The vector is captured by reference to avoid a copy, so the pusher must not outlive it; the
    // event pointer is copied. Storing this lambda for later would leave a dangling reference.
    return [&touches, event](lua_State* L) {
        // The array part is sized up front, so filling it need not grow the table. An empty vector
        // gives an empty table, not nil.
        lua_createtable(L, static_cast<int>(touches.size()), 0);
        // Lua arrays start at 1: two touches land at indexes 1 and 2, which lets # and ipairs work
        // on the table in the script.
        int index = 1;
        for (Touch* touch : touches) {
            pushNativeObject(L, "cc.Touch", touch);
            // The touch just pushed is on top, so the table is at -2. lua_rawseti pops the touch,
            // which leaves the table on top again for the next round.
            lua_rawseti(L, -2, index++);
        }
        pushNativeObject(L, "cc.Event", event);
        // Two arguments, the table and the event: with three touches the result is still 2.
        return 2;
    };
}

// The registrars for touches, mouse and keyboard share these steps: refuse a type outside the
// family, tie the function to the listener, wrap the returned reference in a native callback, and
// store that callback in the member for the type. The range check has to come first, since a
// refused function is released and must not be registered too.
void touchOneByOneHandler(EventListenerTouchOneByOne* self, LuaFunction fn, int type)
{
    if (!inRange(type, HandlerType::EVENT_TOUCH_BEGAN, HandlerType::EVENT_TOUCH_CANCELLED)) {
        refuseHandler("EventListenerTouchOneByOne", fn, type);
        return;
    }
    auto handlerType = static_cast<HandlerType>(type);
    // Registers the function under this listener and type, and returns the reference that the
    // callback below captures. Capturing the reference rather than self keeps the callback valid
    // when it is copied into a clone.
    auto ref = luabind::ownObjectHandler(self, fn, handlerType);
    // The call's result is the began handler's claim of the touch.
    auto callback = [ref](Touch* touch, Event* event) {
        // A non-zero result becomes true and zero becomes false. One lambda serves all four slots,
        // but only onTouchBegan makes use of the answer; for moved, ended and cancelled it is
        // dropped.
        return luabind::callHandler(ref, pushObjects(touch, event)) != 0;
    };
    // Assigning to a slot replaces the callback it held, so registering a second handler of the
    // same type does not make both run.
    switch (handlerType) {
    case HandlerType::EVENT_TOUCH_BEGAN: self->onTouchBegan = callback; break;
    case HandlerType::EVENT_TOUCH_MOVED: self->onTouchMoved = callback; break;
    case HandlerType::EVENT_TOUCH_ENDED: self->onTouchEnded = callback; break;
    // After the range check the one type left is EVENT_TOUCH_CANCELLED, so default cannot catch a
    // stray value.
    default: self->onTouchCancelled = callback; break;
    }
}

// Takes the four EVENT_TOUCHES_ types, which are distinct from the EVENT_TOUCH_ types of the
// one-by-one listener; a type from that family is refused here, and the other way round.
void touchAllAtOnceHandler(EventListenerTouchAllAtOnce* self, LuaFunction fn, int type)
{
    if (!inRange(type, HandlerType::EVENT_TOUCHES_BEGAN, HandlerType::EVENT_TOUCHES_CANCELLED)) {
        refuseHandler("EventListenerTouchAllAtOnce", fn, type);
        return;
    }
    auto handlerType = static_cast<HandlerType>(type);
    auto ref = luabind::ownObjectHandler(self, fn, handlerType);
    auto callback = [ref](const std::vector<Touch*>& touches, Event* event) {
        // The pusher refers to the touches vector, which is valid for the length of this callback;
        // it is built as a temporary in the call and goes no further. The handler's result is
        // ignored, as there is no claiming in this mode.
        luabind::callHandler(ref, pushTouchesAndEvent(touches, event));
    };
    switch (handlerType) {
    case HandlerType::EVENT_TOUCHES_BEGAN: self->onTouchesBegan = callback; break;
    case HandlerType::EVENT_TOUCHES_MOVED: self->onTouchesMoved = callback; break;
    case HandlerType::EVENT_TOUCHES_ENDED: self->onTouchesEnded = callback; break;
    // Only EVENT_TOUCHES_CANCELLED can reach this branch, because of the range check above.
    default: self->onTouchesCancelled = callback; break;
    }
}

void mouseHandler(EventListenerMouse* self, LuaFunction fn, int type)
{
    if (!inRange(type, HandlerType::EVENT_MOUSE_DOWN, HandlerType::EVENT_MOUSE_SCROLL)) {
        refuseHandler("EventListenerMouse", fn, type);
        return;
    }
    auto handlerType = static_cast<HandlerType>(type);
    auto ref = luabind::ownObjectHandler(self, fn, handlerType);
    // The parameter is an EventMouse, so pushObjects picks that class's Lua name rather than the
    // base cc.Event, and the script can call getCursorX and the like. One object is pushed, so the
    // handler gets one argument.
    auto callback = [ref](EventMouse* event) { luabind::callHandler(ref, pushObjects(event)); };
    switch (handlerType) {
    case HandlerType::EVENT_MOUSE_DOWN: self->onMouseDown = callback; break;
    case HandlerType::EVENT_MOUSE_UP: self->onMouseUp = callback; break;
    case HandlerType::EVENT_MOUSE_MOVE: self->onMouseMove = callback; break;
    // Only EVENT_MOUSE_SCROLL is left here after the range check.
    default: self->onMouseScroll = callback; break;
    }
}

// Follows the same steps as the touch registrars, with a two-value range: pressed and released.
void keyboardHandler(EventListenerKeyboard* self, LuaFunction fn, int type)
{
    if (!inRange(type, HandlerType::EVENT_KEYBOARD_PRESSED, HandlerType::EVENT_KEYBOARD_RELEASED)) {
        refuseHandler("EventListenerKeyboard", fn, type);
        return;
    }
    auto handlerType = static_cast<HandlerType>(type);
    auto ref = luabind::ownObjectHandler(self, fn, handlerType);
    auto callback = [ref](EventKeyboard::KeyCode key, Event* event) {
        // The pusher is written out because the first argument is a number, not an object, which
        // pushObjects cannot push. The order key, event is what the script handler receives, and
        // the returned 2 has to match the two pushes.
        luabind::callHandler(ref, [key, event](lua_State* L) {
            lua_pushinteger(L, static_cast<int>(key));
            pushNativeObject(L, "cc.Event", event);
            return 2;
        });
    };
    // The range holds two types, so whatever is not a press is a release.
    if (handlerType == HandlerType::EVENT_KEYBOARD_PRESSED) self->onKeyPressed = callback;
    else self->onKeyReleased = callback;
}

// Makes a listener whose callback is needed at creation, before there is a listener to register
// the function under. That is why it does not use ownObjectHandler as the others do: it takes a
// separate reference for the callback, creates the listener, then registers the function under it.
// Both the script's create and addCustomEventListener go through here.
EventListenerCustom* createCustomListener(const std::string& eventName, LuaFunction fn)
{
    // The callback gets a reference apart from fn.handler, so fn.handler remains to be either
    // registered or released below.
    auto ref = LuaHandlerRef::copyOf(fn.handler);
    EventListenerCustom* listener = EventListenerCustom::create(
        eventName, [ref](EventCustom* event) { luabind::callHandler(ref, pushObjects(event)); });
    // Without a listener there is no key to register the function under, so it is released here
    // and the caller gets null.
    if (!listener) {
        LuaStack::releaseFunction(luabind::liveState(), fn.handler);
        return nullptr;
    }
    // This has to follow creation, since the listener is the key. From here on the registration
    // answers for fn, and it must not be released on this path.
    luabind::setObjectHandler(listener, fn, HandlerType::EVENT_CUSTOM);
    return listener;
}

// A script's clone hears with copies of the original's handlers, registered
// under the clone's own key.
EventListener* cloneListener(EventListener* self)
{
    // The native clone copies the callbacks together with the references they captured, so the
    // copy can already call the functions. The next step adds the script-side registrations, which
    // are keyed by listener and do not come along by themselves.
    EventListener* copy = self->clone();
    // The bounds run from the first touch type to the custom type, so one call serves any kind of
    // listener without asking which it is. A handler type placed outside these bounds in the enum
    // would not be copied.
    luabind::copyObjectHandlers(self, copy, HandlerType::EVENT_TOUCH_BEGAN, HandlerType::EVENT_CUSTOM);
    return copy;
}

// The getters come in two sets: plain names answer in view points, names ending in InView in
// window points. setTouchInfo takes window points, so getLocationInView is the getter that matches
// what a script passed in.
void registerTouch(lua_State* L)
{
    LuaClass<Touch>(L, "Touch", "cc.Touch", "cc.Ref", kPrefix)
        .describe("One touch (or the mouse's left button): where it started, was and is, in view points.")
        .method("getLocation", &Touch::getLocation, LuaDoc("Where it is, in view points."))
        .method("getPreviousLocation", &Touch::getPreviousLocation,
                LuaDoc("Where it was at the last event, in view points."))
        .method("getStartLocation", &Touch::getStartLocation, LuaDoc("Where it started, in view points."))
        .method("getDelta", &Touch::getDelta, LuaDoc("Location minus previous location, in points."))
        .method("getLocationInView", &Touch::getLocationInView, LuaDoc("Where it is, in window points (y down)."))
        .method("getPreviousLocationInView", &Touch::getPreviousLocationInView,
                LuaDoc("Where it was, in window points (y down)."))
        .method("getStartLocationInView", &Touch::getStartLocationInView,
                LuaDoc("Where it started, in window points (y down)."))
        .method("getId", &Touch::getID, LuaDoc("The touch's id."))
        .method("setTouchInfo", &Touch::setTouchInfo,
                LuaDoc("id, x, y", "Sets the id and the location in window points (y down)."));
}

// The base cc.Event is registered before the classes that name it as their parent. Enum values go
// to Lua as plain integers through small lambdas, so scripts compare them with numbers.
void registerEvents(lua_State* L)
{
    LuaClass<Event>(L, "Event", "cc.Event", "cc.Ref", kPrefix)
        .describe("The base of events handed to listeners.")
        .method(
            "getType", [](Event* self) { return static_cast<int>(self->getType()); },
            LuaDoc("The event kind (touch, keyboard, mouse, custom, ...)."))
        .method("stopPropagation", &Event::stopPropagation, LuaDoc("No further listener hears this event."))
        .method("isStopped", &Event::isStopped, LuaDoc("Whether propagation was stopped."))
        .method("getCurrentTarget", &Event::getCurrentTarget,
                LuaDoc("The node of the listener hearing it (kept alive while it hears); nil for a fixed-priority "
                       "listener and once the dispatch is over."));
    // Of the event classes here this is the one scripts can construct themselves, to pass to
    // dispatchEvent. The rest are given no constructor and reach scripts through listener
    // callbacks.
    LuaClass<EventCustom>(L, "EventCustom", "cc.EventCustom", "cc.Event", kPrefix)
        .describe("An event with a name, heard by custom listeners of that name.")
        .constructWith([](const std::string& name) { return new EventCustom(name); },
                       LuaDoc("name", "Makes an event of the name."))
        .method(
            "getEventName", [](EventCustom* self) { return self->getEventName(); }, LuaDoc("The name."));
    LuaClass<EventTouch>(L, "EventTouch", "cc.EventTouch", "cc.Event", kPrefix)
        .describe("A touch event.")
        .method(
            "getEventCode", [](EventTouch* self) { return static_cast<int>(self->getEventCode()); },
            LuaDoc("0 began, 1 moved, 2 ended, 3 cancelled."));
    // The button is cast to a signed int, so "none" arrives in the script as -1 and not as a large
    // positive number.
    LuaClass<EventMouse>(L, "EventMouse", "cc.EventMouse", "cc.Event", kPrefix)
        .describe("A mouse event: button, cursor and scroll.")
        .method(
            "getMouseEventType", [](EventMouse* self) { return static_cast<int>(self->getMouseEventType()); },
            LuaDoc("The kind: down, up, move or scroll."))
        .method(
            "getMouseButton", [](EventMouse* self) { return static_cast<int>(self->getMouseButton()); },
            LuaDoc("The button (0 left, 1 right, 2 middle; -1 none)."))
        .method("getCursorX", &EventMouse::getCursorX, LuaDoc("Cursor x in view points."))
        .method("getCursorY", &EventMouse::getCursorY, LuaDoc("Cursor y in view points."))
        .method("getScrollX", &EventMouse::getScrollX, LuaDoc("Horizontal scroll amount."))
        .method("getScrollY", &EventMouse::getScrollY, LuaDoc("Vertical scroll amount."))
        .method("getLocation", &EventMouse::getLocation, LuaDoc("The cursor in view points."))
        .method("getLocationInView", &EventMouse::getLocationInView, LuaDoc("The cursor in window points (y down)."))
        .method("getPreviousLocation", &EventMouse::getPreviousLocation,
                LuaDoc("The cursor at the last event, in view points."))
        .method("getStartLocation", &EventMouse::getStartLocation,
                LuaDoc("Where the button went down, in view points."))
        .method("getDelta", &EventMouse::getDelta, LuaDoc("Cursor movement since the last event, in points."));
    LuaClass<EventKeyboard>(L, "EventKeyboard", "cc.EventKeyboard", "cc.Event", kPrefix)
        .describe("A key press or release.")
        .method(
            "getKeyCode", [](EventKeyboard* self) { return static_cast<int>(self->getKeyCode()); },
            LuaDoc("The key (cc.KeyCode)."))
        .method("isPressed", &EventKeyboard::isPressed, LuaDoc("Whether it is a press."));
}

// What all listeners share, cloning included, is bound once on the base. registerScriptHandler is
// bound per class instead, because each kind accepts its own range of types and passes its own
// arguments to the handler.
void registerListeners(lua_State* L)
{
    LuaClass<EventListener>(L, "EventListener", "cc.EventListener", "cc.Ref", kPrefix)
        .describe("The base of listeners registered with the event dispatcher.")
        .method("setEnabled", &EventListener::setEnabled, LuaDoc("enabled", "Whether it hears events."))
        .method("isEnabled", &EventListener::isEnabled, LuaDoc("Whether it hears events."))
        .method("checkAvailable", &EventListener::checkAvailable, LuaDoc("Whether it has the handlers it needs."))
        .method("clone", cloneListener, LuaDoc("A copy with the same handlers."))
        .method("isRegistered", &EventListener::isRegistered, LuaDoc("Whether it is registered with the dispatcher."))
        .method(
            "getType", [](EventListener* self) { return static_cast<int>(self->getType()); },
            LuaDoc("Its kind (touch, mouse, keyboard, custom, ...)."));
    // create takes no handlers, so a script makes the listener first and then calls
    // registerScriptHandler once for each type it wants to hear.
    LuaClass<EventListenerTouchOneByOne>(L, "EventListenerTouchOneByOne", "cc.EventListenerTouchOneByOne",
                                         "cc.EventListener", kPrefix)
        .describe("Hears touches one at a time; a began handler that returns true claims the touch.")
        .function(
            "create", []() { return EventListenerTouchOneByOne::create(); }, LuaDoc("A listener without handlers."))
        .method("setSwallowTouches", &EventListenerTouchOneByOne::setSwallowTouches,
                LuaDoc("swallow", "Whether a claimed touch is kept from the listeners after it."))
        .method("isSwallowTouches", &EventListenerTouchOneByOne::isSwallowTouches,
                LuaDoc("Whether claimed touches are swallowed."))
        .method("registerScriptHandler", touchOneByOneHandler,
                LuaDoc("handler, type", "Calls handler(touch, event) for type cc.Handler.EVENT_TOUCH_BEGAN (return "
                                        "true to claim), _MOVED, _ENDED or _CANCELLED; other types are refused."));
    LuaClass<EventListenerTouchAllAtOnce>(L, "EventListenerTouchAllAtOnce", "cc.EventListenerTouchAllAtOnce",
                                          "cc.EventListener", kPrefix)
        .describe("Hears every touch of an event together.")
        .function(
            "create", []() { return EventListenerTouchAllAtOnce::create(); }, LuaDoc("A listener without handlers."))
        .method("registerScriptHandler", touchAllAtOnceHandler,
                LuaDoc("handler, type", "Calls handler(touches, event) for type cc.Handler.EVENT_TOUCHES_BEGAN, "
                                        "_MOVED, _ENDED or _CANCELLED; other types are refused."));
    LuaClass<EventListenerMouse>(L, "EventListenerMouse", "cc.EventListenerMouse", "cc.EventListener", kPrefix)
        .describe("Hears the mouse.")
        .function(
            "create", []() { return EventListenerMouse::create(); }, LuaDoc("A listener without handlers."))
        .method("registerScriptHandler", mouseHandler,
                LuaDoc("handler, type", "Calls handler(event) for type cc.Handler.EVENT_MOUSE_DOWN, _UP, _MOVE or "
                                        "_SCROLL; other types are refused."));
    LuaClass<EventListenerKeyboard>(L, "EventListenerKeyboard", "cc.EventListenerKeyboard", "cc.EventListener", kPrefix)
        .describe("Hears the keyboard.")
        .function(
            "create", []() { return EventListenerKeyboard::create(); }, LuaDoc("A listener without handlers."))
        .method("registerScriptHandler", keyboardHandler,
                LuaDoc("handler, type", "Calls handler(keyCode, event) for type cc.Handler.EVENT_KEYBOARD_PRESSED or "
                                        "_RELEASED; other types are refused."));
    // Unlike its siblings this class has no registerScriptHandler: the one handler is given to
    // create, and the event name is fixed there too.
    LuaClass<EventListenerCustom>(L, "EventListenerCustom", "cc.EventListenerCustom", "cc.EventListener", kPrefix)
        .describe("Hears custom events of one name.")
        .function("create", createCustomListener,
                  LuaDoc("name, handler", "A listener calling handler(event) for events of the name."));
}

// Most entries bind the native method directly; lambdas stand in where a script's arguments need
// checking or a handler function has to be wrapped. LuaDefaults(false) lets a script leave out the
// last argument, recursive, so removeEventListenersForTarget(node) leaves the children's listeners
// alone.
void registerDispatcher(lua_State* L)
{
    LuaClass<EventDispatcher>(L, "EventDispatcher", "cc.EventDispatcher", "cc.Ref", kPrefix)
        .describe("Hands events to listeners: scene-graph ones in drawing order (front first), fixed-priority ones by "
                  "priority.")
        .method("addEventListenerWithSceneGraphPriority", &EventDispatcher::addEventListenerWithSceneGraphPriority,
                LuaDoc("listener, node",
                       "Registers the listener in node's drawing order; it lives and pauses with the node."))
        .method("addEventListenerWithFixedPriority", &EventDispatcher::addEventListenerWithFixedPriority,
                LuaDoc("listener, priority",
                       "Registers the listener at a fixed priority (lower hears first; 0 is refused)."))
        .method(
            "addCustomEventListener",
            [](EventDispatcher* self, const std::string& name, LuaFunction fn) {
                EventListenerCustom* listener = createCustomListener(name, fn);
                // Priority 1 is used because 0 is refused for fixed priorities; a script can alter
                // it later with setPriority on the returned listener. When creation failed,
                // createCustomListener has already released the function, so there is nothing to
                // undo and null is returned.
                if (listener) self->addEventListenerWithFixedPriority(listener, 1);
                return listener;
            },
            LuaDoc("name, handler", "Registers handler(event) for custom events of the name; gives the listener."))
        .method("removeEventListener", &EventDispatcher::removeEventListener,
                LuaDoc("listener", "Unregisters the listener."))
        .method(
            "removeEventListenersForType",
            [](EventDispatcher* self, int type) {
                // The number comes from a script, so it is checked before the cast to the enum: -1
                // or a value above CUSTOM is logged and nothing is removed. CUSTOM serves as the
                // upper bound, so a listener type added after it would be refused until this line
                // is changed.
                if (type < 0 || type > static_cast<int>(EventListener::Type::CUSTOM)) {
                    log("EventDispatcher:removeEventListenersForType: unknown listener type %d", type);
                    return;
                }
                self->removeEventListenersForType(static_cast<EventListener::Type>(type));
            },
            LuaDoc("type", "Unregisters every listener of the kind."))
        .method("removeEventListenersForTarget", &EventDispatcher::removeEventListenersForTarget, LuaDefaults(false),
                LuaDoc("node, recursive", "Unregisters the node's listeners (and its children's)."))
        .method("removeCustomEventListeners", &EventDispatcher::removeCustomEventListeners,
                LuaDoc("name", "Unregisters the custom listeners of the name."))
        .method("removeAllEventListeners", &EventDispatcher::removeAllEventListeners,
                LuaDoc("Unregisters every listener."))
        .method("pauseEventListenersForTarget", &EventDispatcher::pauseEventListenersForTarget, LuaDefaults(false),
                LuaDoc("node, recursive", "Pauses the node's listeners (and its children's)."))
        .method("resumeEventListenersForTarget", &EventDispatcher::resumeEventListenersForTarget, LuaDefaults(false),
                LuaDoc("node, recursive", "Resumes the node's listeners (and its children's)."))
        .method("setPriority", &EventDispatcher::setPriority,
                LuaDoc("listener, priority", "Changes a fixed-priority listener's priority."))
        .method("setEnabled", &EventDispatcher::setEnabled, LuaDoc("enabled", "Whether events are handed out at all."))
        .method("isEnabled", &EventDispatcher::isEnabled, LuaDoc("Whether events are handed out."))
        .method("dispatchEvent", &EventDispatcher::dispatchEvent,
                LuaDoc("event", "Hands the event to its listeners now."))
        .method(
            "dispatchCustomEvent",
            [](EventDispatcher* self, const std::string& name) { self->dispatchCustomEvent(name); },
            LuaDoc("name", "Hands a custom event of the name to its listeners now."))
        .method("hasEventListener", &EventDispatcher::hasEventListener,
                LuaDoc("id", "Whether a listener of the id (a custom name) is registered."));
}

} // namespace

// Entry point that fills the cc module. The module is opened first so that the classes have a
// place to go, and within each step base classes come before those derived from them. The returned
// 1 follows the Lua C function convention: one result, taken from the top of the stack.
int register_cocos2dx_event(lua_State* L)
{
    LuaModule cc(L, "cc");
    registerTouch(L);
    registerEvents(L);
    registerListeners(L);
    registerDispatcher(L);
    return 1;
}

} // namespace cocos2d
