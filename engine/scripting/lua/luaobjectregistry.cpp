#include "scripting/lua/luaobjectregistry.h"

#include "base/log.h"
#include "tolua++.h"

namespace cocos2d {

namespace {

// Registry key of the table script id -> userdata (weak values: a userdata the
// script dropped may be collected while its object lives on).
const char* const kTrackedKey = "cclua.tracked";
// Registry key of the table script id -> references the script holds.
const char* const kScriptReferencesKey = "cclua.scriptrefs";
int g_nextLuaId = 0;

void pushTrackedTable(lua_State* L)
{
    lua_pushstring(L, kTrackedKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

void pushScriptReferencesTable(lua_State* L)
{
    lua_pushstring(L, kScriptReferencesKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

// With the class metatable at mt: pushes the userdata tolua++ already made
// for object when it carries exactly that metatable, and returns true; else
// pushes nothing. tolua_pushusertype would hand back that same userdata
// unchanged, only after a longer walk (the super-class table, the metatable
// set again), which every event call to a script would pay.
bool pushBoxedAs(lua_State* L, void* object, int mt)
{
    const int top = lua_gettop(L);
    lua_pushliteral(L, "tolua_ubox");
    lua_rawget(L, mt);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushliteral(L, "tolua_ubox");
        lua_rawget(L, LUA_REGISTRYINDEX);
        if (!lua_istable(L, -1)) {
            lua_settop(L, top);
            return false;
        }
    }
    lua_pushlightuserdata(L, object);
    lua_rawget(L, -2);
    if (lua_type(L, -1) != LUA_TUSERDATA || !lua_getmetatable(L, -1) || !lua_rawequal(L, -1, mt)) {
        lua_settop(L, top);
        return false;
    }
    lua_pop(L, 1);       // ud's metatable
    lua_replace(L, -2);  // ud over the box table
    return true;
}

// Removes key object from the registry table tolua_gc (the script's ownership).
void dropGcEntry(lua_State* L, void* object)
{
    lua_pushstring(L, "tolua_gc");
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, object);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

// tolua.takeownership would have the collector free any object, whoever
// holds it (and an engine object with free(), not delete). Only an object
// the script owns already (made with `new`) is accepted, and then nothing
// changes; any other is refused with an error.
int takeOwnership(lua_State* L)
{
    if (!LuaObjectRegistry::isLive(L, 1)) return luaL_error(L, "tolua.takeownership refused: not a live object");
    void* object = *static_cast<void**>(lua_touserdata(L, 1));
    lua_pushstring(L, "tolua_gc");
    lua_rawget(L, LUA_REGISTRYINDEX);
    bool owned = false;
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, object);
        lua_rawget(L, -2);
        owned = !lua_isnil(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    if (owned) return 0;
    return luaL_error(L,
                      "tolua.takeownership refused: %s %p is not the script's to collect (engine objects live by "
                      "retain and release)",
                      tolua_typename(L, 1), object);
}

int isnull(lua_State* L)
{
    bool null = true;
    if (lua_isuserdata(L, 1)) null = !LuaObjectRegistry::isLive(L, 1);
    else if (!lua_isnoneornil(L, 1)) null = false;
    lua_pushboolean(L, null);
    return 1;
}

} // namespace

void LuaObjectRegistry::open(lua_State* L)
{
    lua_pushstring(L, kTrackedKey);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushstring(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);

    lua_pushstring(L, kScriptReferencesKey);
    lua_newtable(L);
    lua_rawset(L, LUA_REGISTRYINDEX);

    lua_getglobal(L, "tolua");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, isnull);
        lua_setfield(L, -2, "isnull");
        lua_pushcfunction(L, takeOwnership);
        lua_setfield(L, -2, "takeownership");
    }
    lua_pop(L, 1);
}

void LuaObjectRegistry::pushPlain(lua_State* L, void* object, const char* typeName)
{
    if (!object) {
        lua_pushnil(L);
        return;
    }
    if (typeName) luaL_getmetatable(L, typeName);
    else lua_pushnil(L);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        log("LuaObjectRegistry::pushPlain: no script class '%s', pushed nil", typeName ? typeName : "");
        lua_pushnil(L);
        return;
    }
    const int mt = lua_gettop(L);
    if (pushBoxedAs(L, object, mt)) {
        lua_remove(L, mt);
        return;
    }
    lua_pop(L, 1);
    tolua_pushusertype(L, object, typeName);
}

void LuaObjectRegistry::pushTracked(lua_State* L, void* object, int* luaIdSlot, const char* typeName)
{
    pushPlain(L, object, typeName);
    if (!lua_isuserdata(L, -1)) return;
    if (*luaIdSlot == 0) *luaIdSlot = ++g_nextLuaId;
    pushTrackedTable(L);
    lua_pushnumber(L, *luaIdSlot);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void LuaObjectRegistry::invalidate(lua_State* L, int luaId)
{
    if (luaId == 0) return;
    int top = lua_gettop(L);
    pushTrackedTable(L);
    if (!lua_istable(L, -1)) {
        lua_settop(L, top);
        return;
    }
    lua_pushnumber(L, luaId);
    lua_rawget(L, -2);
    if (lua_isuserdata(L, -1)) {
        void** slot = static_cast<void**>(lua_touserdata(L, -1));
        void* object = *slot;
        *slot = nullptr;
        if (object) {
            // tolua++ caches userdata by address, per class hierarchy (the
            // class metatable's tolua_ubox) or in the registry.
            int ud = lua_gettop(L);
            bool haveBox = false;
            if (lua_getmetatable(L, ud)) {
                lua_pushstring(L, "tolua_ubox");
                lua_rawget(L, -2);
                haveBox = lua_istable(L, -1);
                if (!haveBox) lua_pop(L, 1);
            }
            if (!haveBox) {
                lua_pushstring(L, "tolua_ubox");
                lua_rawget(L, LUA_REGISTRYINDEX);
            }
            if (lua_istable(L, -1)) {
                lua_pushlightuserdata(L, object);
                lua_rawget(L, -2);
                bool same = lua_rawequal(L, -1, ud);
                lua_pop(L, 1);
                if (same) {
                    lua_pushlightuserdata(L, object);
                    lua_pushnil(L);
                    lua_rawset(L, -3);
                }
            }
            dropGcEntry(L, object);
        }
    }
    lua_settop(L, top + 1);
    lua_pushnumber(L, luaId);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_settop(L, top);
    setScriptReferences(L, luaId, 0);
}

void LuaObjectRegistry::endScriptOwnership(lua_State* L, void* object)
{
    if (object) dropGcEntry(L, object);
}

bool LuaObjectRegistry::isLive(lua_State* L, int lo)
{
    if (!lua_isuserdata(L, lo) || lua_islightuserdata(L, lo)) return false;
    void** slot = static_cast<void**>(lua_touserdata(L, lo));
    return slot && *slot;
}

unsigned int LuaObjectRegistry::scriptReferences(lua_State* L, int luaId)
{
    if (luaId == 0) return 0;
    pushScriptReferencesTable(L);
    unsigned int count = 0;
    if (lua_istable(L, -1)) {
        lua_rawgeti(L, -1, luaId);
        count = static_cast<unsigned int>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return count;
}

void LuaObjectRegistry::setScriptReferences(lua_State* L, int luaId, unsigned int count)
{
    if (luaId == 0) return;
    pushScriptReferencesTable(L);
    if (lua_istable(L, -1)) {
        if (count > 0)
            lua_pushnumber(L, count);
        else
            lua_pushnil(L);
        lua_rawseti(L, -2, luaId);
    }
    lua_pop(L, 1);
}

} // namespace cocos2d
