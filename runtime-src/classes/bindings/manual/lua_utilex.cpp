#include "bindings/manual/lua_utilex.h"

#include "bindings/manual/manualbindinghelpers.h"
#include "core/utilex.h"
#include "scripting/lua/cclua.h"

namespace {

std::string g_centerHost = "localhost";
std::string g_updateHost = "localhost";

// A wrong argument count: "<binding> in function '<name>' ." (unZipFile ends
// in "'!" instead).
int wrongCount(lua_State* L, const char* binding, const char* name, bool exclaim = false)
{
    return luaL_error(L, exclaim ? "%s in function '%s'!" : "%s in function '%s' .", binding, name);
}

// A string argument as the binding layer reads it (nil gives "", numbers
// their text); false after raising nothing, the caller raises.
bool stringArgument(lua_State* L, int lo, std::string& out, tolua_Error* err)
{
    if (!tolua_isstring(L, lo, 0, err)) return false;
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
    if (!stringArgument(L, 2, zipPath, &err) || !stringArgument(L, 3, destDir, &err)) {
        manualbinding::raiseError(L, "lua_UtilEx_unZipFile", &err);
        return 0;
    }
    if (!manualbinding::isFunctionArg(L, 4, &err)) {
        manualbinding::raiseError(L, "lua_UtilEx_unZipFile", &err);
        return 0;
    }
    // The handler stays referenced for the life of the state.
    const int handler = cocos2d::LuaStack::retainFunction(L, 4);
    cocos2d::LuaStack* stack = cocos2d::LuaEngine::getInstance()->getLuaStack();
    const bool done = UtilEx::unZipFile(zipPath, destDir, [stack, handler](int filesWritten) {
        stack->pushInt(filesWritten);
        stack->executeFunctionByHandler(handler, 1);
    });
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
    const std::string url = "http://" + g_centerHost + ":99/api/";
    lua_pushlstring(L, url.data(), url.size());
    return 1;
}

int lua_UtilEx_getUpdateUrl(lua_State* L)
{
    if (lua_gettop(L) - 1 != 0) return wrongCount(L, "lua_UtilEx_getUpdateUrl", "getUpdateUrl");
    const std::string url = "http://" + g_updateHost + "/android/";
    lua_pushlstring(L, url.data(), url.size());
    return 1;
}

} // namespace

void setUtilExServiceHosts(const std::string& centerHost, const std::string& updateHost)
{
    g_centerHost = centerHost;
    g_updateHost = updateHost;
}

int register_UtilEx(lua_State* L)
{
    manualbinding::registerClass(L, "UtilEx", "",
                                 {
                                     {"getTempFile", lua_UtilEx_getTempFile},
                                     {"unZipFile", lua_UtilEx_unZipFile},
                                     {"getUpDataPath", lua_UtilEx_getUpDataPath},
                                     {"getCenterUrl", lua_UtilEx_getCenterUrl},
                                     {"getUpdateUrl", lua_UtilEx_getUpdateUrl},
                                 });
    return 1;
}
