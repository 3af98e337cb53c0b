#include "bindings/luamoduleregister.h"

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "bindings/manual/lua_cocos2dx_orvane_manual.h"
#include "scripting/lua/cclua.h"
#if __has_include("scripting/lua/bindings/luaenginebindings.h")
#include "scripting/lua/bindings/luaenginebindings.h"
#define QUENMAR_HAVE_ENGINE_MODULES 1
#endif

int registerLuaModules(lua_State* L)
{
#ifdef QUENMAR_HAVE_ENGINE_MODULES
    cocos2d::lua_module_register(L);
#endif
    lua_getglobal(L, "_G");
    if (lua_istable(L, -1)) {
        register_all_cocos2dx_orvane(L);
        register_all_cocos2dx_orvane_manual(L);
    }
    lua_pop(L, 1);
    return 1;
}

int registerQuickModules()
{
    return cocos2d::LuaModules::registerQuickModules(cocos2d::LuaEngine::getInstance()->getLuaStack()->getLuaState());
}
