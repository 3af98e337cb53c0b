/*
 * Enters native module openers into package.preload, where require finds them, so each opener runs
 * only when a script first requires its module. The package library must already be open in the
 * state.
 */
#include "scripting/lua/luamodules.h"

#include <string>

#include "tolua++.h"

extern "C" {
int luaopen_cjson(lua_State* L);
int luaopen_zlib(lua_State* L);
int luaopen_lfs(lua_State* L);
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
}

namespace cocos2d {

namespace {

// Debian installs LuaSocket's Lua half (socket.lua, socket/http.lua, ...) here.
const char* const kLuaSocketPath = "/usr/share/lua/5.1/?.lua";

void preload(lua_State* L, const char* name, lua_CFunction open)
{
    int top = lua_gettop(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, open);
    lua_setfield(L, -2, name);
    // Drops the package and preload tables, leaving the caller's stack as it was.
    lua_settop(L, top);
}

} // namespace

void LuaModules::registerBindingPreloads(lua_State* L)
{
    preload(L, "socket.core", luaopen_socket_core);
    preload(L, "mime.core", luaopen_mime_core);

    int top = lua_gettop(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    // Copied before the pop, since Lua guarantees the characters only while the value is on the
    // stack.
    std::string path = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    // Appended, so templates already on the path are tried first.
    path += ";";
    path += kLuaSocketPath;
    lua_pushstring(L, path.c_str());
    lua_setfield(L, -2, "path");
    lua_settop(L, top);
}

int LuaModules::registerQuickModules(lua_State* L)
{
    preload(L, "cjson", luaopen_cjson);
    preload(L, "zlib", luaopen_zlib);
    preload(L, "pack", luaopen_pack);
    preload(L, "lfs", luaopen_lfs);
    preload(L, "lsqlite3", luaopen_lsqlite3);
    return 0;
}

} // namespace cocos2d
