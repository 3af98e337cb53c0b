// register_all_cocos2dx (the core surface, run when the Lua stack is made) and
// lua_module_register (the engine modules, in their fixed order).

#include "scripting/lua/bindings/luaenginebindings.h"
#include "tolua++.h"

namespace cocos2d {

int register_all_cocos2dx(lua_State* L)
{
    if (!L) return 0;
    int top = lua_gettop(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    register_cocos2dx_base(L);
    register_cocos2dx_node(L);
    register_cocos2dx_event(L);
    register_cocos2dx_action(L);
    register_cocos2dx_drawing(L);
    lua_settop(L, top);
    register_cocos2dx_constants(L);
    return 1;
}

int lua_module_register(lua_State* L)
{
    if (!L) return 0;
    register_cocosdenshion_module(L);
    register_network_module(L);
    register_ui_module(L);
    register_extension_module(L);
    register_spine_module(L);
    register_audioengine_module(L);
    return 1;
}

// No script of this client uses the extension classes (scroll and table views,
// asset managers) or skeletal animation: both modules register nothing.
int register_extension_module(lua_State* L)
{
    (void)L;
    return 1;
}

int register_spine_module(lua_State* L)
{
    (void)L;
    return 1;
}

} // namespace cocos2d
