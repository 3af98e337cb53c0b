/*
 * Lets scripts drive the native downloader through a global class table. Each binding first
 * resolves argument 1, then checks the argument count, converts the arguments and calls the native
 * object. A script function given to setCallback is kept as a counted handler inside the native
 * completion function, which calls back into Lua when a request finishes. Wrong calls end in two
 * ways: a bad argument 1 or a bad setCallback call raises a Lua error, while other wrong counts
 * and failed conversions return no values.
 */
#include "bindings/manual/lua_httpdownloader.h"

#include <memory>
#include <string>

#include "assets/httpdownloader.h"
#include "bindings/manual/manualbindinghelpers.h"
#include "scripting/lua/bindings/luabindinghelpers.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaHandlerRef;
using cocos2d::LuaStack;
using cocos2d::luaval_to_int32;
using cocos2d::luaval_to_std_string;
using manualbinding::countIs;

namespace {

// One name serves the registration, the type check on argument 1 and the push in create; if they
// differed, objects made by create would fail the check in selfOrRaise.
const char* const kTypeName = "HttpDownloader";

HttpDownloader* selfOrRaise(lua_State* L, const char* binding)
{
    return manualbinding::selfOrRaise<HttpDownloader>(L, kTypeName, binding);
}

int lua_HttpDownloader_getDownloadSize(lua_State* L)
{
    HttpDownloader* self = selfOrRaise(L, "lua_HttpDownloader_getDownloadSize");
    if (!countIs(L, "getDownloadSize", 0)) return 0;
    lua_pushnumber(L, self->getDownloadSize());
    return 1;
}

int lua_HttpDownloader_getDownloadTotalSize(lua_State* L)
{
    HttpDownloader* self = selfOrRaise(L, "lua_HttpDownloader_getDownloadTotalSize");
    if (!countIs(L, "getDownloadTotalSize", 0)) return 0;
    lua_pushnumber(L, static_cast<lua_Number>(self->getDownloadTotalSize()));
    return 1;
}

int lua_HttpDownloader_getDownloadSpeed(lua_State* L)
{
    HttpDownloader* self = selfOrRaise(L, "lua_HttpDownloader_getDownloadSpeed");
    if (!countIs(L, "getDownloadSpeed", 0)) return 0;
    lua_pushnumber(L, self->getDownloadSpeed());
    return 1;
}

int lua_HttpDownloader_delRequest(lua_State* L)
{
    HttpDownloader* self = selfOrRaise(L, "lua_HttpDownloader_delRequest");
    if (!countIs(L, "delRequest", 1)) return 0;
    std::string url;
    if (!luaval_to_std_string(L, 2, &url, "HttpDownloader:delRequest")) return 0;
    self->delRequest(url);
    return 0;
}

int lua_HttpDownloader_addRequest(lua_State* L)
{
    HttpDownloader* self = selfOrRaise(L, "lua_HttpDownloader_addRequest");
    if (!countIs(L, "addRequest", 3)) return 0;
    std::string url;
    std::string path;
    int32_t timeout = 0;
    // Each conversion stands to the left of "&& ok", so it runs even after an earlier one has
    // failed, and one bad argument is enough to stop the request. The script then gets no value at
    // all, which differs from the false that addRequest itself can return.
    bool ok = luaval_to_std_string(L, 2, &url, "HttpDownloader:addRequest");
    ok = luaval_to_std_string(L, 3, &path, "HttpDownloader:addRequest") && ok;
    ok = luaval_to_int32(L, 4, &timeout, "HttpDownloader:addRequest") && ok;
    if (!ok) return 0;
    lua_pushboolean(L, self->addRequest(url, path, timeout));
    return 1;
}

// The completion function that calls the script handler with (url,
// localPath, size); the body is not passed on. It owns the handler's id, so
// the id goes with it when a later setCallback replaces it.
HttpDownloader::Callback callbackToLua(std::shared_ptr<LuaHandlerRef> handler)
{
    // The outer function holds a shared reference, so copies of the completion function share one
    // handler. The inner one captures the strings by reference and is good only during this call;
    // lua_pushstring makes Lua's own copies.
    return [handler](const std::string& url, const std::string& localPath, const std::string&, int size) {
        // Tested here as well so that the log can name the url whose result is lost.
        if (!handler || !handler->liveState()) {
            cocos2d::log("lua_HttpDownloader_setCallback: the script state is gone, %s not reported", url.c_str());
            return;
        }
        cocos2d::luabind::callHandler(handler, [&url, &localPath, size](lua_State* L) {
            lua_pushstring(L, url.c_str());
            lua_pushstring(L, localPath.c_str());
            lua_pushnumber(L, size);
            // The number of values pushed above, which become the handler's arguments; it must
            // change together with the pushes.
            return 3;
        });
    };
}

enum class CallbackFailure { None, WrongCount, NotFunction };

// Reports a failure as a value instead of raising, because a Lua error may leave the frame by a
// long jump and skip the destructors of the handler reference and the completion function made
// here. Both checks come before retainFunction, so a refused call takes no handler id.
CallbackFailure setCallback(lua_State* L, HttpDownloader* self, tolua_Error* err)
{
    if (lua_gettop(L) - 1 != 1) return CallbackFailure::WrongCount;
    if (!manualbinding::isFunctionArg(L, 2, err)) return CallbackFailure::NotFunction;
    // The adopted reference takes over the id from retainFunction, so there is no release here.
    self->setCallback(callbackToLua(LuaHandlerRef::adopt(LuaStack::retainFunction(L, 2))));
    return CallbackFailure::None;
}

// Raises on behalf of setCallback, from a frame that holds only trivial locals. The error record
// is filled only in the NotFunction case; a wrong count has its own text and does not use it.
int lua_HttpDownloader_setCallback(lua_State* L)
{
    HttpDownloader* self = selfOrRaise(L, "lua_HttpDownloader_setCallback");
    tolua_Error err{};
    switch (setCallback(L, self, &err)) {
    case CallbackFailure::None: return 0;
    case CallbackFailure::WrongCount:
        return luaL_error(L, "lua_HttpDownloader_setCallback in function 'setCallback' .");
    case CallbackFailure::NotFunction:
        // Raising does not come back, so the return after it only satisfies the compiler.
        manualbinding::raiseError(L, "lua_HttpDownloader_setCallback", &err);
        return 0;
    }
    return 0;
}

int lua_HttpDownloader_create(lua_State* L)
{
    // Argument 1 must be the class table itself, as in HttpDownloader:create(), which gives a
    // stack top of 1 and a count of 0. A call with a dot and no arguments has nothing in that
    // place and raises.
    if (!manualbinding::classTableOrRaise(L, kTypeName, "lua_HttpDownloader_create")) return 0;
    const int count = lua_gettop(L) - 1;
    if (count != 0) {
        cocos2d::log("%s has wrong number of arguments: %d, was expecting %d\n ", "create", count, 0);
        return 0;
    }
    cocos2d::pushNativeObject(L, kTypeName, HttpDownloader::create());
    return 1;
}

} // namespace

// The kinds "method" and "static" go only to the catalog; all the functions land in the same class
// table. What makes create a static is its own check for the class table in place of an object.
int register_HttpDownloader(lua_State* L)
{
    // No collector: a script's downloader lives until the process ends.
    manualbinding::registerClass(
        L, kTypeName, "", "Downloads http and https URLs into files, stepped once a frame on the main thread.",
        {
            {"getDownloadSize", lua_HttpDownloader_getDownloadSize, "method", "-", "number",
             "Bytes received by the running requests, as of the last frame."},
            {"getDownloadTotalSize", lua_HttpDownloader_getDownloadTotalSize, "method", "-", "number",
             "Every byte received since the downloader was made, failed requests included."},
            {"getDownloadSpeed", lua_HttpDownloader_getDownloadSpeed, "method", "-", "number",
             "Summed average speed of the running requests, in bytes per second."},
            {"delRequest", lua_HttpDownloader_delRequest, "method", "url:string", "none",
             "Stops the request for url without a callback; a partial file stays."},
            {"addRequest", lua_HttpDownloader_addRequest, "method", "url:string,path:string,timeout:int", "bool",
             "Downloads url into the local path (\"\" keeps the body in memory), timeout in seconds (0 for none); true "
             "also when url is already loading, false when it cannot start."},
            {"setCallback", lua_HttpDownloader_setCallback, "method", "handler:function", "none",
             "Sets the function called once per finished request with (url, localPath, size): size is the bytes "
             "received, -1 on failure."},
            {"create", lua_HttpDownloader_create, "static", "-", "HttpDownloader",
             "Makes a downloader that lives until the process ends."},
        });
    return 1;
}
