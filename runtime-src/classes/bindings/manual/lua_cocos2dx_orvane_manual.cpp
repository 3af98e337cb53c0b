/*
 * Adds hand-written methods to class tables that already exist, driven by one constant table that
 * pairs a class and method name with a binding function and its reference text. Registration walks
 * the entries in order: addManualBinding looks the class table up in the Lua registry and sets the
 * function, then the entry goes to the binding catalog. A class without a table at that moment is
 * passed over silently, so the order of registration decides what scripts can call.
 */
#include "bindings/manual/lua_cocos2dx_orvane_manual.h"

#include "scripting/lua/cclua.h"

namespace {

// Filling a slot is naming the method's binding function here.
const std::array<OrvaneExtraSlot, 3> kExtras = {{
    {"GuiTabGroup", "addTabEventListener", lua_cocos2dx_GuiTabGroup_addTabEventListener, "handler:function", "none",
     "Sets the function called with the chosen tab's widget; replaces the last one."},
    {"SocketManager", "startSocketAsync", lua_cocos2dx_SocketManager_startSocketAsync,
     "host:string,port:number,handler:function", "none",
     "Connects to host:port on a thread of its own and calls the function with true or false on a later frame; a stop "
     "or a newer start drops it uncalled."},
    {"CacheManager", "asyncLoadAndListener", lua_cocos2dx_CacheManager_asyncLoadAndListener,
     "path:string,handler:function|path:string,handler:function,keep:bool", "bool",
     "Loads the image in the background and calls the function with (path, texture or nil); true while the load runs, "
     "false when the texture was held (called at once) or the file is missing (not called); keep holds it against "
     "releases."},
}};

} // namespace

const std::array<OrvaneExtraSlot, 3>& orvaneExtraSlots() { return kExtras; }

void addManualBinding(lua_State* L, const char* className, const char* method, int (*function)(lua_State*))
{
    if (!function) return;
    lua_pushstring(L, className);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        lua_pushstring(L, method);
        lua_pushcfunction(L, function);
        // The class table is at -3, below the name and the function. The raw set takes both off
        // without running a metamethod, which leaves one value for the pop below.
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

int register_all_cocos2dx_orvane_manual(lua_State* L)
{
    if (!L) return 0;
    lua_getglobal(L, "_G");
    if (lua_istable(L, -1)) {
        tolua_open(L);
        cocos2d::LuaModule cc(L, "cc");
    }
    lua_pop(L, 1);
    for (const OrvaneExtraSlot& extra : kExtras) {
        addManualBinding(L, extra.className, extra.method, extra.function);
        // The row is recorded even when no class table was found, so the catalog lists what is
        // declared, not what was installed.
        cocos2d::LuaBindingCatalog::addDeclaredRow(extra.className, extra.method, "method", extra.args, extra.result,
                                                   extra.text);
    }
    return 0;
}
