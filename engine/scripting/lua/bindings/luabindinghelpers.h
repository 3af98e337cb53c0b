#pragma once
// Small helpers shared by the engine's binding files: calling a script
// handler from a native callback, and registering a handler for an object.

#include "scripting/lua/bindingkit.h"
#include "scripting/lua/luaengine.h"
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

// Calls the handler registered for (object, type) with the values that push
// puts on the stack (it returns how many). Returns the call operation's
// result, 0 when no handler is registered or no engine is installed. The
// stack is left at the height it had.
template <class Push>
int callObjectHandler(void* object, ScriptHandlerMgr::HandlerType type, Push push)
{
    int handler = ScriptHandlerMgr::getInstance()->getObjectHandler(object, type);
    if (handler == 0) return 0;
    lua_State* L = liveState();
    if (!L) return 0;
    int top = lua_gettop(L);
    int count = push(L);
    int result = LuaEngine::peekInstance()->getLuaStack()->executeFunctionByHandler(handler, count);
    lua_settop(L, top);
    return result;
}

// Registers fn for (object, type), releasing the previous one of that type.
inline void setObjectHandler(void* object, LuaFunction fn, ScriptHandlerMgr::HandlerType type)
{
    ScriptHandlerMgr::getInstance()->addObjectHandler(object, fn.handler, type);
}

} // namespace luabind
} // namespace cocos2d
