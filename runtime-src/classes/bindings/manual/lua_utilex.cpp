/*
 * Offers file helpers and service addresses to scripts as functions of a global class table
 * without instances. Each binding checks the argument count, copies its arguments into native
 * strings, calls UtilEx or ServiceAddresses and pushes the result. Argument 1 is counted but not
 * tested, so scripts call with a colon: UtilEx.getUpDataPath() with a dot has a count of -1 and
 * raises. Only unZipFile calls back into Lua, and it does so while the binding is still running.
 */
#include "bindings/manual/lua_utilex.h"

#include <string>

#include "bindings/manual/manualbindinghelpers.h"
#include "core/serviceaddresses.h"
#include "core/utilex.h"
#include "scripting/lua/bindings/luabindinghelpers.h"
#include "scripting/lua/cclua.h"

namespace {

// A wrong argument count: "<binding> in function '<name>' ." (unZipFile ends
// in "'!" instead).
int wrongCount(lua_State* L, const char* binding, const char* name, bool exclaim = false)
{
    // Both formats take the binding and then the name. luaL_error never returns; the int result
    // lets callers end with a return statement.
    return luaL_error(L, exclaim ? "%s in function '%s'!" : "%s in function '%s' .", binding, name);
}

// A string argument as the binding layer reads it (nil gives "", numbers
// their text); false after raising nothing, the caller raises.
bool stringArgument(lua_State* L, int lo, std::string& out, tolua_Error* err)
{
    if (!tolua_isstring(L, lo, 0, err)) return false;
    // lua_tostring gives null for nil, hence the fallback to "". It turns a number into text in
    // its stack slot, so 12 arrives as "12". The copy ends at the first zero byte.
    const char* text = lua_tostring(L, lo);
    out = text ? text : "";
    return true;
}

int lua_UtilEx_getTempFile(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 1) return wrongCount(L, "lua_UtilEx_getTempFile", "getTempFile");
    tolua_Error err;
    std::string path;
    if (!stringArgument(L, 2, path, &err)) {
        manualbinding::raiseError(L, "lua_UtilEx_getTempFile", &err);
        return 0;
    }
    const std::string result = UtilEx::getTempFile(path);
    // Pushed with its length, so the result does not depend on a terminating zero.
    lua_pushlstring(L, result.data(), result.size());
    return 1;
}

int lua_UtilEx_unZipFile(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 3) return wrongCount(L, "lua_UtilEx_unZipFile", "unZipFile", true);
    tolua_Error err;
    std::string zipPath;
    std::string destDir;
    // The test stops at the first bad argument, so the error record describes that one: with both
    // paths wrong, the report names argument 2.
    if (!stringArgument(L, 2, zipPath, &err) || !stringArgument(L, 3, destDir, &err)) {
        manualbinding::raiseError(L, "lua_UtilEx_unZipFile", &err);
        return 0;
    }
    // Checked before the function is retained, since a raise after that point would skip the
    // release below.
    if (!manualbinding::isFunctionArg(L, 4, &err)) {
        manualbinding::raiseError(L, "lua_UtilEx_unZipFile", &err);
        return 0;
    }
    // The handler's id lives for this call only.
    const int handler = cocos2d::LuaStack::retainFunction(L, 4);
    // The callback carries the bare id, not a counted reference. That holds only because the id is
    // released right after unZipFile returns, so the callback must not be kept or called later.
    const bool done = UtilEx::unZipFile(zipPath, destDir, [handler](int filesWritten) {
        cocos2d::luabind::callHandler(handler, [filesWritten](lua_State* S) {
            lua_pushinteger(S, filesWritten);
            return 1;
        });
    });
    // Runs whether unpacking succeeded or failed; the outcome is already held in done.
    cocos2d::LuaStack::releaseFunction(L, handler);
    lua_pushboolean(L, done);
    return 1;
}

int lua_UtilEx_getUpDataPath(lua_State* L)
{
    if (lua_gettop(L) - 1 != 0) return wrongCount(L, "lua_UtilEx_getUpDataPath", "getUpDataPath");
    const std::string result = UtilEx::getUpDataPath();
    lua_pushlstring(L, result.data(), result.size());
    return 1;
}

int lua_UtilEx_getCenterUrl(lua_State* L)
{
    if (lua_gettop(L) - 1 != 0) return wrongCount(L, "lua_UtilEx_getCenterUrl", "getCenterUrl");
    // Asked for on each call and not cached here, so a script sees the address as it stands at
    // that moment.
    const std::string url = ServiceAddresses::getCenterUrl();
    lua_pushlstring(L, url.data(), url.size());
    return 1;
}

int lua_UtilEx_getUpdateUrl(lua_State* L)
{
    if (lua_gettop(L) - 1 != 0) return wrongCount(L, "lua_UtilEx_getUpdateUrl", "getUpdateUrl");
    const std::string url = ServiceAddresses::getUpdateUrl();
    lua_pushlstring(L, url.data(), url.size());
    return 1;
}

} // namespace

// The empty base name makes registerClass skip declaring a base type. The kinds and texts in the
// rows serve the catalog, while Lua gets just the names and functions.
int register_UtilEx(lua_State* L)
{
    manualbinding::registerClass(
        L, "UtilEx", "", "File helpers and the service addresses, all statics.",
        {
            {"getTempFile", lua_UtilEx_getTempFile, "static", "path:string", "string",
             "The writable path, \"temp/\", the last part of path and \".tmp\"."},
            {"unZipFile", lua_UtilEx_unZipFile, "static", "zipPath:string,destDir:string,handler:function", "bool",
             "Unpacks the zip into destDir (ending in \"/\"), calling the function with the count of files written "
             "after each; entries naming a place outside destDir are skipped; false when an entry fails (the files "
             "written stay)."},
            {"getUpDataPath", lua_UtilEx_getUpDataPath, "static", "-", "string",
             "The writable path followed by \"update/\"."},
            {"getCenterUrl", lua_UtilEx_getCenterUrl, "static", "-", "string",
             "The center service's address (scheme and centerHost of config.json's init_cfg)."},
            {"getUpdateUrl", lua_UtilEx_getUpdateUrl, "static", "-", "string",
             "The update service's address (scheme and updateHost of config.json's init_cfg)."},
        });
    return 1;
}
