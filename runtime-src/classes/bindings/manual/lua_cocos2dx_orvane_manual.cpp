#include "bindings/manual/lua_cocos2dx_orvane_manual.h"

#include "scripting/lua/cclua.h"

int register_all_cocos2dx_orvane_manual(lua_State* L)
{
    if (!L) return 0;
    lua_getglobal(L, "_G");
    if (lua_istable(L, -1)) {
        // The classes that take extra methods are not registered yet.
        cocos2d::LuaModule cc(L, "cc");
    }
    lua_pop(L, 1);
    return 0;
}
