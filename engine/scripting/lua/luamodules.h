#pragma once
// The script modules entered into package.preload: the binding layer's own
// LuaSocket cores (socket.core, mime.core, with Debian's LuaSocket Lua files on
// package.path), and the quick helper modules cjson, zlib, pack, lfs, lsqlite3.
// pack (string pack/unpack) and lsqlite3 (a subset over SQLite 3) are ours.

struct lua_State;

extern "C" {
int luaopen_pack(lua_State* L);
int luaopen_lsqlite3(lua_State* L);
}

namespace cocos2d {

class LuaModules {
public:
    static void registerBindingPreloads(lua_State* L);
    // Always enters the five quick modules; the quick helper classes of this
    // engine family register nothing here. Returns 0.
    static int registerQuickModules(lua_State* L);
};

} // namespace cocos2d
