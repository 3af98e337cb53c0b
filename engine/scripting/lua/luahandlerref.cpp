/*
 * Ties a Lua function id to a shared C++ object, so the id is released with its last holder. Both
 * factories and liveState go through peekInstance, so none of them creates an engine.
 */
#include "scripting/lua/luahandlerref.h"

#include "scripting/lua/luaengine.h"
#include "tolua++.h"

namespace cocos2d {

namespace {

lua_State* installedState()
{
    LuaEngine* engine = LuaEngine::peekInstance();
    if (!engine || !engine->getLuaStack()) return nullptr;
    return engine->getLuaStack()->getLuaState();
}

} // namespace

std::shared_ptr<LuaHandlerRef> LuaHandlerRef::copyOf(int handler)
{
    lua_State* L = installedState();
    if (!L || handler == 0 || !LuaStack::pushFunction(L, handler)) return nullptr;
    // Retaining gives the function a second id, so the caller's handler can be released
    // independently.
    const int copy = LuaStack::retainFunction(L, -1);
    lua_pop(L, 1);
    return std::shared_ptr<LuaHandlerRef>(new LuaHandlerRef(L, copy));
}

std::shared_ptr<LuaHandlerRef> LuaHandlerRef::adopt(int handler)
{
    lua_State* L = installedState();
    if (!L || handler == 0) return nullptr;
    if (!LuaStack::pushFunction(L, handler)) {
        LuaStack::releaseFunction(L, handler);
        return nullptr;
    }
    // Only the check needed the function on the stack; the id itself is kept.
    lua_pop(L, 1);
    return std::shared_ptr<LuaHandlerRef>(new LuaHandlerRef(L, handler));
}

LuaHandlerRef::~LuaHandlerRef()
{
    // When the state is no longer the installed one, the id is left alone.
    if (lua_State* L = liveState()) LuaStack::releaseFunction(L, _handler);
}

lua_State* LuaHandlerRef::liveState() const
{
    lua_State* L = installedState();
    return L == _L ? L : nullptr;
}

} // namespace cocos2d
