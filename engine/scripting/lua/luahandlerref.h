#pragma once
// A script function owned by the native callback that calls it: a handler id
// of its own for the function, released when the last copy of the callback
// goes. Copies of a callback (a cloned listener) share it, so each keeps
// calling the function whatever becomes of the object that registered it, and
// no callback finds its function through an address that may be reused.

#include <memory>

struct lua_State;

namespace cocos2d {

class LuaHandlerRef {
public:
    // A new reference to the function of handler in the installed engine's
    // state; null when there is no engine or the handler holds no function.
    static std::shared_ptr<LuaHandlerRef> copyOf(int handler);
    // Takes over handler, an id already retained in the installed engine's
    // state, to be released with the last copy; null (and the id released)
    // when there is no engine or the id holds no function.
    static std::shared_ptr<LuaHandlerRef> adopt(int handler);
    ~LuaHandlerRef();
    LuaHandlerRef(const LuaHandlerRef&) = delete;
    LuaHandlerRef& operator=(const LuaHandlerRef&) = delete;

    int handler() const { return _handler; }
    // The state the function lives in while that state is still the installed
    // engine's; null once it is gone (callbacks may outlive it).
    lua_State* liveState() const;

private:
    LuaHandlerRef(lua_State* L, int handler) : _L(L), _handler(handler) {}

    lua_State* _L;
    int _handler;
};

} // namespace cocos2d
