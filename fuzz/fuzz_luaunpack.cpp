// The scripts' binary unpacking (network replies, saved data): string.unpack
// of the "pack" module on arbitrary data and formats. Input: the format up to
// the first newline, then the data; the first format byte, when it is a
// control byte, also picks a start position from a table of edge values.
// Whatever the input, the call returns or raises a Lua error.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "fuzzsupport.h"
#include "scripting/lua/luamodules.h"
#include "tolua++.h"

extern "C" {
#include <lualib.h>
}

using fuzzsupport::require;

namespace {

lua_State* g_state = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_state = luaL_newstate();
    luaL_openlibs(g_state);
    lua_pushcfunction(g_state, luaopen_pack);
    lua_call(g_state, 0, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* newline = std::memchr(bytes, '\n', size);
    const size_t formatLength = newline ? static_cast<size_t>(static_cast<const char*>(newline) - bytes) : size;
    const size_t dataStart = newline ? formatLength + 1 : size;

    const lua_Number starts[] = {0,
                                 1,
                                 2,
                                 -1,
                                 static_cast<lua_Number>(size - dataStart),
                                 static_cast<lua_Number>(size - dataStart + 1),
                                 1e300,
                                 -1e300,
                                 std::numeric_limits<lua_Number>::infinity(),
                                 std::numeric_limits<lua_Number>::quiet_NaN(),
                                 4294967297.0,
                                 0.5};
    const int nStarts = static_cast<int>(sizeof(starts) / sizeof(starts[0]));

    lua_State* L = g_state;
    const int top = lua_gettop(L);
    lua_getglobal(L, "string");
    lua_getfield(L, -1, "unpack");
    lua_remove(L, -2);
    lua_pushlstring(L, bytes + dataStart, size - dataStart);
    lua_pushlstring(L, bytes, formatLength);
    int args = 2;
    if (formatLength > 0 && static_cast<unsigned char>(bytes[0]) < nStarts) {
        lua_pushnumber(L, starts[static_cast<unsigned char>(bytes[0])]);
        args = 3;
    }
    if (lua_pcall(L, args, LUA_MULTRET, 0) == 0) {
        // The next position comes first and lies within the data, one past it at most.
        require(lua_gettop(L) > top && lua_isnumber(L, top + 1));
        const lua_Number next = lua_tonumber(L, top + 1);
        require(next >= 1 && next <= static_cast<lua_Number>(size - dataStart + 1));
    }
    lua_settop(L, top);
    lua_gc(L, LUA_GCSTEP, 0);
    return 0;
}
