// The "lsqlite3" module, the subset the scripts use, over SQLite 3:
// sqlite3.open(path) / sqlite3.open_memory() -> db (or nil, code, message);
// db:exec(sql [, fn]) -> code (fn(udata, ncols, values, names) per row, a
// non-zero result aborts); db:prepare(sql) -> stmt (or nil, code);
// db:rows(sql) / db:nrows(sql) -> iterators over rows as arrays / by name;
// db:errcode(), db:errmsg(), db:last_insert_rowid(), db:close();
// stmt:bind(i, v), stmt:bind_values(...), stmt:step(), stmt:get_values(),
// stmt:get_named_values(), stmt:reset(), stmt:finalize(); and the result codes.
// Values from the scripts are bound as parameters, never pasted into SQL text.

#include <sqlite3.h>

#include "scripting/lua/luamodules.h"
#include "tolua++.h"

namespace {

// Registry names of the metatables. luaL_checkudata compares against them, so a statement passed
// where a database is expected raises an error.
const char* const kDbMeta = "lsqlite3.db";
const char* const kStmtMeta = "lsqlite3.stmt";

// Lives inside a Lua userdata. The handle is null once the database is closed, and the methods
// test for that.
struct Db {
    sqlite3* handle;
};

// The handle is null once finalized. Nothing here refers back to the Db userdata, so a statement
// may outlive it; the deferred close in dbClose is what allows that.
struct Stmt {
    sqlite3_stmt* handle;
};

// Does not return for a wrong type or a closed database, since both luaL calls raise a Lua error.
// Callers can therefore use the handle without testing it.
Db* checkDb(lua_State* L, int i)
{
    auto* db = static_cast<Db*>(luaL_checkudata(L, i, kDbMeta));
    if (!db->handle) luaL_argerror(L, i, "attempt to use a closed database");
    return db;
}

Stmt* checkStmt(lua_State* L, int i)
{
    auto* st = static_cast<Stmt*>(luaL_checkudata(L, i, kStmtMeta));
    if (!st->handle) luaL_argerror(L, i, "attempt to use a finalized statement");
    return st;
}

// Returns the number of values pushed: the userdata alone, or nil, code and message.
int pushDb(lua_State* L, const char* path)
{
    sqlite3* handle = nullptr;
    int rc = sqlite3_open(path, &handle);
    if (rc != SQLITE_OK) {
        lua_pushnil(L);
        lua_pushinteger(L, rc);
        // SQLite usually hands out a handle even when opening fails. The message belongs to that
        // handle, so it is pushed, and thereby copied, before the handle is closed.
        lua_pushstring(L, handle ? sqlite3_errmsg(handle) : "out of memory");
        if (handle) sqlite3_close_v2(handle);
        return 3;
    }
    auto* db = static_cast<Db*>(lua_newuserdata(L, sizeof(Db)));
    // Set before the metatable is attached, so __gc cannot meet an uninitialised pointer.
    db->handle = handle;
    luaL_getmetatable(L, kDbMeta);
    lua_setmetatable(L, -2);
    return 1;
}

int open(lua_State* L) { return pushDb(L, luaL_checkstring(L, 1)); }
int openMemory(lua_State* L) { return pushDb(L, ":memory:"); }

// The type is asked before the value is read, because reading can convert the column. Integers
// become lua_Number, exact up to 2^53 when that is a double. Text is fetched with its byte count,
// so embedded zeros survive, and NULL becomes nil.
void pushColumn(lua_State* L, sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: lua_pushnumber(L, static_cast<lua_Number>(sqlite3_column_int64(st, i))); break;
    case SQLITE_FLOAT: lua_pushnumber(L, sqlite3_column_double(st, i)); break;
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        lua_pushlstring(L, static_cast<const char*>(sqlite3_column_blob(st, i)),
                        static_cast<size_t>(sqlite3_column_bytes(st, i)));
        break;
    default: lua_pushnil(L); break;
    }
}

// Leaves one new table on the stack. A NULL column leaves a gap in the array form and an absent
// key in the named form; if two columns share a name, the later one wins.
void pushRow(lua_State* L, sqlite3_stmt* st, bool named)
{
    int n = sqlite3_column_count(st);
    lua_createtable(L, named ? 0 : n, named ? n : 0);
    for (int i = 0; i < n; ++i) {
        if (named) {
            lua_pushstring(L, sqlite3_column_name(st, i));
            pushColumn(L, st, i);
            lua_rawset(L, -3);
        } else {
            pushColumn(L, st, i);
            lua_rawseti(L, -2, i + 1);
        }
    }
}

// Returns SQLite's result code. Nil and a missing argument both bind NULL, and booleans bind as 0
// or 1. Lua numbers do not say whether they are integers, so a whole number such as 3 is bound as
// an integer and 2.5 as a double.
int bindValue(lua_State* L, sqlite3_stmt* st, int index, int lo)
{
    switch (lua_type(L, lo)) {
    case LUA_TNONE:
    case LUA_TNIL: return sqlite3_bind_null(st, index);
    case LUA_TBOOLEAN: return sqlite3_bind_int(st, index, lua_toboolean(L, lo));
    case LUA_TNUMBER: {
        lua_Number n = lua_tonumber(L, lo);
        if (n == static_cast<lua_Number>(static_cast<sqlite3_int64>(n)) && n > -9.2e18 && n < 9.2e18) {
            return sqlite3_bind_int64(st, index, static_cast<sqlite3_int64>(n));
        }
        return sqlite3_bind_double(st, index, n);
    }
    case LUA_TSTRING: {
        size_t len;
        const char* s = lua_tolstring(L, lo, &len);
        // SQLITE_TRANSIENT makes SQLite copy the text, since Lua may collect the string before the
        // statement is stepped.
        return sqlite3_bind_text(st, index, s, static_cast<int>(len), SQLITE_TRANSIENT);
    }
    default: return luaL_argerror(L, lo, "cannot bind this kind of value");
    }
}

// Runs the statements in the text one after another; tail moves to the next one with each prepare.
// The first failing code ends the loop and is returned.
int dbExec(lua_State* L)
{
    Db* db = checkDb(L, 1);
    const char* sql = luaL_checkstring(L, 2);
    bool withCallback = lua_isfunction(L, 3);
    const char* tail = sql;
    int rc = SQLITE_OK;
    while (rc == SQLITE_OK && tail && *tail) {
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db->handle, tail, -1, &st, &tail);
        // Trailing blanks or a comment compile to no statement with SQLITE_OK, which ends the loop
        // as a success.
        if (rc != SQLITE_OK || !st) break;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            // Rows are still stepped through without a callback, so the statement runs to its end.
            if (!withCallback) continue;
            int n = sqlite3_column_count(st);
            lua_pushvalue(L, 3);
            lua_pushvalue(L, 4);
            lua_pushinteger(L, n);
            pushRow(L, st, false);
            lua_createtable(L, n, 0);
            for (int i = 0; i < n; ++i) {
                lua_pushstring(L, sqlite3_column_name(st, i));
                lua_rawseti(L, -2, i + 1);
            }
            // A protected call, so that an error in the callback still lets the statement be
            // finalized; the message left on the stack is then raised again.
            if (lua_pcall(L, 4, 1, 0) != 0) {
                sqlite3_finalize(st);
                return lua_error(L);
            }
            // A callback that returns nothing gives nil, which reads as 0 and continues.
            bool abort = lua_tonumber(L, -1) != 0;
            lua_pop(L, 1);
            if (abort) {
                sqlite3_finalize(st);
                lua_pushinteger(L, SQLITE_ABORT);
                return 1;
            }
        }
        sqlite3_finalize(st);
        // SQLITE_DONE is the normal end of one statement; turning it into SQLITE_OK lets the outer
        // loop go on to the next.
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    lua_pushinteger(L, rc);
    return 1;
}

// Compiles just the first statement of the text. The result is the number of values pushed, 1 for
// a statement and 2 for nil and a code, and dbRowsWith tells success from failure by it.
int pushStmt(lua_State* L, Db* db, const char* sql)
{
    sqlite3_stmt* handle = nullptr;
    int rc = sqlite3_prepare_v2(db->handle, sql, -1, &handle, nullptr);
    if (rc != SQLITE_OK || !handle) {
        lua_pushnil(L);
        lua_pushinteger(L, rc);
        return 2;
    }
    auto* st = static_cast<Stmt*>(lua_newuserdata(L, sizeof(Stmt)));
    st->handle = handle;
    luaL_getmetatable(L, kStmtMeta);
    lua_setmetatable(L, -2);
    return 1;
}

int dbPrepare(lua_State* L)
{
    return pushStmt(L, checkDb(L, 1), luaL_checkstring(L, 2));
}

// Iterator state: the statement userdata as upvalue.
int rowsStep(lua_State* L, bool named)
{
    auto* st = static_cast<Stmt*>(lua_touserdata(L, lua_upvalueindex(1)));
    // The handle is null after the last row, so a further call returns nothing, which a for loop
    // reads as the end.
    if (!st->handle) return 0;
    if (sqlite3_step(st->handle) == SQLITE_ROW) {
        pushRow(L, st->handle, named);
        return 1;
    }
    // Finalizes as soon as there is no further row instead of waiting for the collector. If a
    // script leaves its loop early, the statement's __gc does it.
    sqlite3_finalize(st->handle);
    st->handle = nullptr;
    return 0;
}

int rowsIter(lua_State* L) { return rowsStep(L, false); }
int nrowsIter(lua_State* L) { return rowsStep(L, true); }

int dbRowsWith(lua_State* L, lua_CFunction iter)
{
    Db* db = checkDb(L, 1);
    if (pushStmt(L, db, luaL_checkstring(L, 2)) != 1) {
        // The message is passed through "%s" so that percent signs in it are not read as format
        // codes.
        return luaL_error(L, "%s", sqlite3_errmsg(db->handle));
    }
    // The closure takes the statement userdata off the stack as its upvalue, which keeps it from
    // being collected while the iterator is in use.
    lua_pushcclosure(L, iter, 1);
    return 1;
}

int dbRows(lua_State* L) { return dbRowsWith(L, rowsIter); }
int dbNrows(lua_State* L) { return dbRowsWith(L, nrowsIter); }

// Both report on the latest call made on this connection, so a script has to ask before running
// anything else.
int dbErrcode(lua_State* L) { lua_pushinteger(L, sqlite3_errcode(checkDb(L, 1)->handle)); return 1; }
int dbErrmsg(lua_State* L) { lua_pushstring(L, sqlite3_errmsg(checkDb(L, 1)->handle)); return 1; }
int dbLastInsertRowid(lua_State* L)
{
    lua_pushnumber(L, static_cast<lua_Number>(sqlite3_last_insert_rowid(checkDb(L, 1)->handle)));
    return 1;
}

// Serves as db:close() and as __gc. It checks the type without checkDb, so closing twice returns
// SQLITE_OK instead of raising an error.
int dbClose(lua_State* L)
{
    auto* db = static_cast<Db*>(luaL_checkudata(L, 1, kDbMeta));
    int rc = SQLITE_OK;
    if (db->handle) {
        // Deferred close: statements still alive keep the connection until finalized.
        rc = sqlite3_close_v2(db->handle);
        db->handle = nullptr;
    }
    lua_pushinteger(L, rc);
    return 1;
}

int stmtBind(lua_State* L)
{
    Stmt* st = checkStmt(L, 1);
    int index = static_cast<int>(luaL_checknumber(L, 2));
    lua_pushinteger(L, bindValue(L, st->handle, index, 3));
    return 1;
}

// Argument i + 1 goes to parameter i, counted from 1, stopping at the first code other than
// SQLITE_OK. Parameters beyond the given values keep what was bound before.
int stmtBindValues(lua_State* L)
{
    Stmt* st = checkStmt(L, 1);
    int n = lua_gettop(L) - 1;
    int rc = SQLITE_OK;
    for (int i = 1; i <= n && rc == SQLITE_OK; ++i) rc = bindValue(L, st->handle, i, i + 1);
    lua_pushinteger(L, rc);
    return 1;
}

// Returns the raw code, which scripts compare with sqlite3.ROW and sqlite3.DONE. The two getters
// below read the current row, so they belong after a step that returned ROW.
int stmtStep(lua_State* L) { lua_pushinteger(L, sqlite3_step(checkStmt(L, 1)->handle)); return 1; }
int stmtGetValues(lua_State* L) { pushRow(L, checkStmt(L, 1)->handle, false); return 1; }
int stmtGetNamedValues(lua_State* L) { pushRow(L, checkStmt(L, 1)->handle, true); return 1; }
// Needed before a stepped statement can take new bindings; the old ones stay until replaced.
int stmtReset(lua_State* L) { lua_pushinteger(L, sqlite3_reset(checkStmt(L, 1)->handle)); return 1; }

// Both a method and __gc; clearing the handle makes a second call return SQLITE_OK without
// touching SQLite.
int stmtFinalize(lua_State* L)
{
    auto* st = static_cast<Stmt*>(luaL_checkudata(L, 1, kStmtMeta));
    int rc = SQLITE_OK;
    if (st->handle) {
        rc = sqlite3_finalize(st->handle);
        st->handle = nullptr;
    }
    lua_pushinteger(L, rc);
    return 1;
}

// Stores the metatable in the registry under name, with the methods in a separate __index table,
// and leaves the stack as it was. It has to run before the first userdata of that kind is made,
// because the push functions look the metatable up by name.
void newMeta(lua_State* L, const char* name, const luaL_Reg* methods, lua_CFunction gc)
{
    luaL_newmetatable(L, name);
    lua_newtable(L);
    luaL_register(L, nullptr, methods);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, gc);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
}

} // namespace

// Returns the module table and also sets it as the global sqlite3; it is duplicated first because
// lua_setglobal pops its value.
extern "C" int luaopen_lsqlite3(lua_State* L)
{
    static const luaL_Reg dbMethods[] = {
        {"exec", dbExec}, {"prepare", dbPrepare}, {"rows", dbRows}, {"nrows", dbNrows},
        {"errcode", dbErrcode}, {"errmsg", dbErrmsg}, {"last_insert_rowid", dbLastInsertRowid},
        {"close", dbClose}, {nullptr, nullptr}};
    static const luaL_Reg stmtMethods[] = {
        {"bind", stmtBind}, {"bind_values", stmtBindValues}, {"step", stmtStep},
        {"get_values", stmtGetValues}, {"get_named_values", stmtGetNamedValues},
        {"reset", stmtReset}, {"finalize", stmtFinalize}, {nullptr, nullptr}};
    newMeta(L, kDbMeta, dbMethods, dbClose);
    newMeta(L, kStmtMeta, stmtMethods, stmtFinalize);

    lua_newtable(L);
    lua_pushcfunction(L, open);
    lua_setfield(L, -2, "open");
    lua_pushcfunction(L, openMemory);
    lua_setfield(L, -2, "open_memory");
    struct Code { const char* name; int value; };
    static const Code codes[] = {
        {"OK", SQLITE_OK}, {"ERROR", SQLITE_ERROR}, {"BUSY", SQLITE_BUSY}, {"MISUSE", SQLITE_MISUSE},
        {"CONSTRAINT", SQLITE_CONSTRAINT}, {"ABORT", SQLITE_ABORT}, {"ROW", SQLITE_ROW}, {"DONE", SQLITE_DONE}};
    for (const auto& c : codes) {
        lua_pushinteger(L, c.value);
        lua_setfield(L, -2, c.name);
    }
    lua_pushvalue(L, -1);
    lua_setglobal(L, "sqlite3");
    return 1;
}
