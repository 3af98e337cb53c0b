/*
 * Runs the start-up registrations of the script layer in a fixed order: the game's names first,
 * because the classes registered later depend on them, then the engine's modules, then the game's
 * classes and their extras.
 */
#include "bindings/luamoduleregister.h"

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "bindings/manual/lua_cocos2dx_orvane_manual.h"
#include "scripting/lua/bindings/luaenginebindings.h"
#include "scripting/lua/cclua.h"

void registerGameScriptNames()
{
    cocos2d::LuaTypeRegistry::setDefaultBindingPrefix("lua_cocos2dx_orvane_");
    cocos2d::LuaTypeRegistry::keepRequestedName("HtmlNode");
}

int registerLuaModules(lua_State* L)
{
    registerGameScriptNames();
    // Each engine module registers only when _G is a table.
    cocos2d::lua_module_register(L);
    lua_getglobal(L, "_G");
    if (lua_istable(L, -1)) {
        register_all_cocos2dx_orvane(L);
        register_all_cocos2dx_orvane_manual(L);
    }
    // Drops the _G value pushed above, whether or not it was a table.
    lua_pop(L, 1);
    return 1;
}

int registerQuickModules()
{
    return cocos2d::LuaModules::registerQuickModules(cocos2d::LuaEngine::getInstance()->getLuaStack()->getLuaState());
}
