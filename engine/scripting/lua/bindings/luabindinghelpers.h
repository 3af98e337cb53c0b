#pragma once
// Small helpers shared by the engine's binding files: calling a script
// handler from a native callback, and registering a handler for an object.

#include <memory>

#include "scripting/lua/bindingkit.h"
#include "scripting/lua/luaengine.h"
#include "scripting/lua/luahandlerref.h"
#include "scripting/lua/scripthandlermgr.h"

namespace cocos2d {
namespace luabind {

// The state of the installed engine, or null once it is gone (callbacks may
// outlive it during shutdown).
inline lua_State* liveState()
{
    LuaEngine* engine = LuaEngine::peekInstance();
    if (!engine || !engine->getLuaStack()) return nullptr;
    return engine->getLuaStack()->getLuaState();
}

// Calls the function of handler id with the values that push puts on the
// stack (it returns how many). Returns the call operation's result, 0 when no
// engine is installed. The stack is left at the height it had.
template <class Push>
int callHandler(int handler, Push push)
{
    lua_State* L = liveState();
    if (!L || handler == 0) return 0;
    int top = lua_gettop(L);
    int count = push(L);
    int result = LuaEngine::peekInstance()->getLuaStack()->executeFunctionByHandler(handler, count);
    lua_settop(L, top);
    return result;
}

// As callHandler, for the function a callback owns; 0 once its state is gone.
template <class Push>
int callHandler(const std::shared_ptr<LuaHandlerRef>& ref, Push push)
{
    if (!ref || !ref->liveState()) return 0;
    return callHandler(ref->handler(), push);
}

// Calls the handler registered for (object, type); 0 when none is registered.
template <class Push>
int callObjectHandler(void* object, ScriptHandlerMgr::HandlerType type, Push push)
{
    return callHandler(ScriptHandlerMgr::getInstance()->getObjectHandler(object, type), push);
}

// Registers fn for (object, type), releasing the previous one of that type.
inline void setObjectHandler(void* object, LuaFunction fn, ScriptHandlerMgr::HandlerType type)
{
    ScriptHandlerMgr::getInstance()->addObjectHandler(object, fn.handler, type);
}

// Registers fn for (object, type) as setObjectHandler does and returns the
// reference the object's callback owns and calls.
inline std::shared_ptr<LuaHandlerRef> ownObjectHandler(void* object, LuaFunction fn,
                                                       ScriptHandlerMgr::HandlerType type)
{
    setObjectHandler(object, fn, type);
    return LuaHandlerRef::copyOf(fn.handler);
}

// Registers for copy a reference of its own to each handler of original with a
// type in [first, last] (a clone's handlers under its own key).
inline void copyObjectHandlers(void* original, void* copy, ScriptHandlerMgr::HandlerType first,
                               ScriptHandlerMgr::HandlerType last)
{
    lua_State* L = liveState();
    if (!L || !original || !copy) return;
    auto* handlers = ScriptHandlerMgr::getInstance();
    for (int t = static_cast<int>(first); t <= static_cast<int>(last); ++t) {
        const auto type = static_cast<ScriptHandlerMgr::HandlerType>(t);
        const int handler = handlers->getObjectHandler(original, type);
        if (handler == 0 || !LuaStack::pushFunction(L, handler)) continue;
        handlers->addObjectHandler(copy, LuaStack::retainFunction(L, -1), type);
        lua_pop(L, 1);
    }
}

} // namespace luabind
} // namespace cocos2d
