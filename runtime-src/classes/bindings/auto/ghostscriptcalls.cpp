#include "bindings/auto/ghostscriptcalls.h"

#include "scripting/lua/cclua.h"

namespace {

// Registry table: object userdata (weak key) -> the record userdata it was made for.
const char* const kRecords = "ghostscript.records";

int newKeepingRecord(lua_State* L)
{
    const int count = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_pushvalue(L, count >= 2 ? 3 : 1); // the record (or anything, when none was given)
    lua_insert(L, 1);
    lua_call(L, count, 1); // raises the original's errors unchanged
    if (lua_isuserdata(L, 2) && lua_isuserdata(L, 1)) {
        lua_getfield(L, LUA_REGISTRYINDEX, kRecords);
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 1);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
    return 1;
}

} // namespace

namespace ghostscript {

void pushWeakKeyedTable(lua_State* L, const char* key)
{
    lua_getfield(L, LUA_REGISTRYINDEX, key);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushstring(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, key);
}

void keepRecordOfNew(lua_State* L)
{
    pushWeakKeyedTable(L, kRecords);
    lua_pop(L, 1);
    lua_pushstring(L, "new");
    lua_rawget(L, -2);
    lua_pushcclosure(L, newKeepingRecord, 1);
    lua_pushstring(L, "new");
    lua_insert(L, -2);
    lua_rawset(L, -3);
}

} // namespace ghostscript
