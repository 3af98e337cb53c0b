#pragma once
// Native objects as script userdata. A tracked object (an engine Ref, or a game
// object deriving from LuaTrackedObject) is always the same userdata while it
// lives: the first push gives it a script id (kept in the object's own slot) and
// records its userdata; when the object dies its userdata is cleared and dropped
// from tolua++'s cache, so a script still holding it sees a null object (the
// bindings then raise their invalid-'cobj' error) and a later object at the same
// address gets a fresh userdata.

struct lua_State;

namespace cocos2d {

class LuaObjectRegistry {
public:
    // Creates the tables, adds tolua.isnull and replaces tolua.takeownership
    // with one that refuses objects the script does not own already. Called
    // once per state, after tolua_open.
    static void open(lua_State* L);

    // Pushes exactly one value: nil for a null object or a type name without a
    // registered class (logged), else the object's userdata.
    static void pushTracked(lua_State* L, void* object, int* luaIdSlot, const char* typeName);
    static void pushPlain(lua_State* L, void* object, const char* typeName);

    // Clears the userdata of a dead tracked object; also ends any script ownership.
    static void invalidate(lua_State* L, int luaId);

    // Ends the script's ownership of an object it made with `new` (its collector
    // will not run); used when a callee takes the object over.
    static void endScriptOwnership(lua_State* L, void* object);

    // Whether the value at lo is a userdata that still holds an object.
    static bool isLive(lua_State* L, int lo);

    // The references a script took on a tracked object (with retain) and has
    // not given back; forgotten when the object dies.
    static unsigned int scriptReferences(lua_State* L, int luaId);
    static void setScriptReferences(lua_State* L, int luaId, unsigned int count);
};

} // namespace cocos2d
