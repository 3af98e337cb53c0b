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

const char* const kPrefix = "lua_cocos2dx_";
using HandlerType = ScriptHandlerMgr::HandlerType;

bool inRange(int type, HandlerType first, HandlerType last)
{
    return type >= static_cast<int>(first) && type <= static_cast<int>(last);
}

// A handler of a type the listener cannot use is refused (and its function released).
void refuseHandler(const char* where, LuaFunction fn, int type)
{
    log("%s:registerScriptHandler: handler type %d does not belong to this listener", where, type);
    LuaStack::releaseFunction(luabind::liveState(), fn.handler);
}

template <class... Objects>
auto pushObjects(Objects*... objects)
{
    return [=](lua_State* L) {
        (pushNativeObject(L, LuaUserType<std::remove_cv_t<Objects>>::name(), objects), ...);
        return static_cast<int>(sizeof...(Objects));
    };
}

auto pushTouchesAndEvent(const std::vector<Touch*>& touches, Event* event)
{
    return [&touches, event](lua_State* L) {
        lua_createtable(L, static_cast<int>(touches.size()), 0);
        int index = 1;
        for (Touch* touch : touches) {
            pushNativeObject(L, "cc.Touch", touch);
            lua_rawseti(L, -2, index++);
        }
        pushNativeObject(L, "cc.Event", event);
        return 2;
    };
}

void touchOneByOneHandler(EventListenerTouchOneByOne* self, LuaFunction fn, int type)
{
    if (!inRange(type, HandlerType::EVENT_TOUCH_BEGAN, HandlerType::EVENT_TOUCH_CANCELLED)) {
        refuseHandler("EventListenerTouchOneByOne", fn, type);
        return;
    }
    auto handlerType = static_cast<HandlerType>(type);
    auto ref = luabind::ownObjectHandler(self, fn, handlerType);
    // The call's result is the began handler's claim of the touch.
    auto callback = [ref](Touch* touch, Event* event) {
        return luabind::callHandler(ref, pushObjects(touch, event)) != 0;
    };
    switch (handlerType) {
    case HandlerType::EVENT_TOUCH_BEGAN: self->onTouchBegan = callback; break;
    case HandlerType::EVENT_TOUCH_MOVED: self->onTouchMoved = callback; break;
    case HandlerType::EVENT_TOUCH_ENDED: self->onTouchEnded = callback; break;
    default: self->onTouchCancelled = callback; break;
    }
}

void touchAllAtOnceHandler(EventListenerTouchAllAtOnce* self, LuaFunction fn, int type)
{
    if (!inRange(type, HandlerType::EVENT_TOUCHES_BEGAN, HandlerType::EVENT_TOUCHES_CANCELLED)) {
        refuseHandler("EventListenerTouchAllAtOnce", fn, type);
        return;
    }
    auto handlerType = static_cast<HandlerType>(type);
    auto ref = luabind::ownObjectHandler(self, fn, handlerType);
    auto callback = [ref](const std::vector<Touch*>& touches, Event* event) {
        luabind::callHandler(ref, pushTouchesAndEvent(touches, event));
    };
    switch (handlerType) {
    case HandlerType::EVENT_TOUCHES_BEGAN: self->onTouchesBegan = callback; break;
    case HandlerType::EVENT_TOUCHES_MOVED: self->onTouchesMoved = callback; break;
    case HandlerType::EVENT_TOUCHES_ENDED: self->onTouchesEnded = callback; break;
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
    auto callback = [ref](EventMouse* event) { luabind::callHandler(ref, pushObjects(event)); };
    switch (handlerType) {
    case HandlerType::EVENT_MOUSE_DOWN: self->onMouseDown = callback; break;
    case HandlerType::EVENT_MOUSE_UP: self->onMouseUp = callback; break;
    case HandlerType::EVENT_MOUSE_MOVE: self->onMouseMove = callback; break;
    default: self->onMouseScroll = callback; break;
    }
}

void keyboardHandler(EventListenerKeyboard* self, LuaFunction fn, int type)
{
    if (!inRange(type, HandlerType::EVENT_KEYBOARD_PRESSED, HandlerType::EVENT_KEYBOARD_RELEASED)) {
        refuseHandler("EventListenerKeyboard", fn, type);
        return;
    }
    auto handlerType = static_cast<HandlerType>(type);
    auto ref = luabind::ownObjectHandler(self, fn, handlerType);
    auto callback = [ref](EventKeyboard::KeyCode key, Event* event) {
        luabind::callHandler(ref, [key, event](lua_State* L) {
            lua_pushinteger(L, static_cast<int>(key));
            pushNativeObject(L, "cc.Event", event);
            return 2;
        });
    };
    if (handlerType == HandlerType::EVENT_KEYBOARD_PRESSED) self->onKeyPressed = callback;
    else self->onKeyReleased = callback;
}

EventListenerCustom* createCustomListener(const std::string& eventName, LuaFunction fn)
{
    auto ref = LuaHandlerRef::copyOf(fn.handler);
    EventListenerCustom* listener = EventListenerCustom::create(
        eventName, [ref](EventCustom* event) { luabind::callHandler(ref, pushObjects(event)); });
    if (!listener) {
        LuaStack::releaseFunction(luabind::liveState(), fn.handler);
        return nullptr;
    }
    luabind::setObjectHandler(listener, fn, HandlerType::EVENT_CUSTOM);
    return listener;
}

// A script's clone hears with copies of the original's handlers, registered
// under the clone's own key.
EventListener* cloneListener(EventListener* self)
{
    EventListener* copy = self->clone();
    luabind::copyObjectHandlers(self, copy, HandlerType::EVENT_TOUCH_BEGAN, HandlerType::EVENT_CUSTOM);
    return copy;
}

void registerTouch(lua_State* L)
{
    LuaClass<Touch>(L, "Touch", "cc.Touch", "cc.Ref", kPrefix)
        .method("getLocation", &Touch::getLocation)
        .method("getPreviousLocation", &Touch::getPreviousLocation)
        .method("getStartLocation", &Touch::getStartLocation)
        .method("getDelta", &Touch::getDelta)
        .method("getLocationInView", &Touch::getLocationInView)
        .method("getPreviousLocationInView", &Touch::getPreviousLocationInView)
        .method("getStartLocationInView", &Touch::getStartLocationInView)
        .method("getId", &Touch::getID)
        .method("setTouchInfo", &Touch::setTouchInfo);
}

void registerEvents(lua_State* L)
{
    LuaClass<Event>(L, "Event", "cc.Event", "cc.Ref", kPrefix)
        .method("getType", [](Event* self) { return static_cast<int>(self->getType()); })
        .method("stopPropagation", &Event::stopPropagation)
        .method("isStopped", &Event::isStopped)
        .method("getCurrentTarget", &Event::getCurrentTarget);
    LuaClass<EventCustom>(L, "EventCustom", "cc.EventCustom", "cc.Event", kPrefix)
        .constructWith([](const std::string& name) { return new EventCustom(name); })
        .method("getEventName", [](EventCustom* self) { return self->getEventName(); });
    LuaClass<EventTouch>(L, "EventTouch", "cc.EventTouch", "cc.Event", kPrefix)
        .method("getEventCode", [](EventTouch* self) { return static_cast<int>(self->getEventCode()); });
    LuaClass<EventMouse>(L, "EventMouse", "cc.EventMouse", "cc.Event", kPrefix)
        .method("getMouseEventType", [](EventMouse* self) { return static_cast<int>(self->getMouseEventType()); })
        .method("getMouseButton", [](EventMouse* self) { return static_cast<int>(self->getMouseButton()); })
        .method("getCursorX", &EventMouse::getCursorX)
        .method("getCursorY", &EventMouse::getCursorY)
        .method("getScrollX", &EventMouse::getScrollX)
        .method("getScrollY", &EventMouse::getScrollY)
        .method("getLocation", &EventMouse::getLocation)
        .method("getLocationInView", &EventMouse::getLocationInView)
        .method("getPreviousLocation", &EventMouse::getPreviousLocation)
        .method("getStartLocation", &EventMouse::getStartLocation)
        .method("getDelta", &EventMouse::getDelta);
    LuaClass<EventKeyboard>(L, "EventKeyboard", "cc.EventKeyboard", "cc.Event", kPrefix)
        .method("getKeyCode", [](EventKeyboard* self) { return static_cast<int>(self->getKeyCode()); })
        .method("isPressed", &EventKeyboard::isPressed);
}

void registerListeners(lua_State* L)
{
    LuaClass<EventListener>(L, "EventListener", "cc.EventListener", "cc.Ref", kPrefix)
        .method("setEnabled", &EventListener::setEnabled)
        .method("isEnabled", &EventListener::isEnabled)
        .method("checkAvailable", &EventListener::checkAvailable)
        .method("clone", cloneListener)
        .method("isRegistered", &EventListener::isRegistered)
        .method("getType", [](EventListener* self) { return static_cast<int>(self->getType()); });
    LuaClass<EventListenerTouchOneByOne>(L, "EventListenerTouchOneByOne", "cc.EventListenerTouchOneByOne",
                                         "cc.EventListener", kPrefix)
        .function("create", []() { return EventListenerTouchOneByOne::create(); })
        .method("setSwallowTouches", &EventListenerTouchOneByOne::setSwallowTouches)
        .method("isSwallowTouches", &EventListenerTouchOneByOne::isSwallowTouches)
        .method("registerScriptHandler", touchOneByOneHandler);
    LuaClass<EventListenerTouchAllAtOnce>(L, "EventListenerTouchAllAtOnce", "cc.EventListenerTouchAllAtOnce",
                                          "cc.EventListener", kPrefix)
        .function("create", []() { return EventListenerTouchAllAtOnce::create(); })
        .method("registerScriptHandler", touchAllAtOnceHandler);
    LuaClass<EventListenerMouse>(L, "EventListenerMouse", "cc.EventListenerMouse", "cc.EventListener", kPrefix)
        .function("create", []() { return EventListenerMouse::create(); })
        .method("registerScriptHandler", mouseHandler);
    LuaClass<EventListenerKeyboard>(L, "EventListenerKeyboard", "cc.EventListenerKeyboard", "cc.EventListener",
                                    kPrefix)
        .function("create", []() { return EventListenerKeyboard::create(); })
        .method("registerScriptHandler", keyboardHandler);
    LuaClass<EventListenerCustom>(L, "EventListenerCustom", "cc.EventListenerCustom", "cc.EventListener", kPrefix)
        .function("create", createCustomListener);
}

void registerDispatcher(lua_State* L)
{
    LuaClass<EventDispatcher>(L, "EventDispatcher", "cc.EventDispatcher", "cc.Ref", kPrefix)
        .method("addEventListenerWithSceneGraphPriority", &EventDispatcher::addEventListenerWithSceneGraphPriority)
        .method("addEventListenerWithFixedPriority", &EventDispatcher::addEventListenerWithFixedPriority)
        .method("addCustomEventListener",
                [](EventDispatcher* self, const std::string& name, LuaFunction fn) {
                    EventListenerCustom* listener = createCustomListener(name, fn);
                    if (listener) self->addEventListenerWithFixedPriority(listener, 1);
                    return listener;
                })
        .method("removeEventListener", &EventDispatcher::removeEventListener)
        .method("removeEventListenersForType",
                [](EventDispatcher* self, int type) {
                    if (type < 0 || type > static_cast<int>(EventListener::Type::CUSTOM)) {
                        log("EventDispatcher:removeEventListenersForType: unknown listener type %d", type);
                        return;
                    }
                    self->removeEventListenersForType(static_cast<EventListener::Type>(type));
                })
        .method("removeEventListenersForTarget", &EventDispatcher::removeEventListenersForTarget, LuaDefaults(false))
        .method("removeCustomEventListeners", &EventDispatcher::removeCustomEventListeners)
        .method("removeAllEventListeners", &EventDispatcher::removeAllEventListeners)
        .method("pauseEventListenersForTarget", &EventDispatcher::pauseEventListenersForTarget, LuaDefaults(false))
        .method("resumeEventListenersForTarget", &EventDispatcher::resumeEventListenersForTarget, LuaDefaults(false))
        .method("setPriority", &EventDispatcher::setPriority)
        .method("setEnabled", &EventDispatcher::setEnabled)
        .method("isEnabled", &EventDispatcher::isEnabled)
        .method("dispatchEvent", &EventDispatcher::dispatchEvent)
        .method("dispatchCustomEvent",
                [](EventDispatcher* self, const std::string& name) { self->dispatchCustomEvent(name); })
        .method("hasEventListener", &EventDispatcher::hasEventListener);
}

} // namespace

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
