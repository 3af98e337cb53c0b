// Script archives: LuaStack::loadChunksFromZIP on arbitrary bytes. Whatever
// the archive holds, the call returns, leaves the Lua stack as it found it
// and enters no more modules into package.preload than it reports.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "cocos2d.h"
#include "fuzzsupport.h"
#include "scripting/lua/luastack.h"
#include "tolua++.h"

extern "C" {
#include <lualib.h>
}

namespace fs = std::filesystem;

using fuzzsupport::require;

namespace {

lua_State* g_state = nullptr;
std::string g_zipPath;

int preloadCount(lua_State* L)
{
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    int count = 0;
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        ++count;
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    return count;
}

void clearPreload(lua_State* L)
{
    lua_getglobal(L, "package");
    lua_newtable(L);
    lua_setfield(L, -2, "preload");
    lua_pop(L, 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::quietLog();
    g_state = luaL_newstate();
    luaL_openlibs(g_state);
    // Memory-backed when possible, so a run costs no disk writes.
    std::error_code error;
    const fs::path folder = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
    g_zipPath = (folder / ("fuzz_luazipchunks-" + std::to_string(::getpid()) + ".zip")).string();
    std::atexit([] { std::remove(g_zipPath.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    FILE* out = std::fopen(g_zipPath.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    lua_State* L = g_state;
    clearPreload(L);
    const int top = lua_gettop(L);
    const int loaded = cocos2d::LuaStack::loadChunksFromZIP(L, g_zipPath.c_str());
    require(lua_gettop(L) == top);
    require(loaded >= 0 && preloadCount(L) <= loaded);
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
