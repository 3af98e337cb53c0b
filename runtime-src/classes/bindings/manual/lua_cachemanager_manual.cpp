#include <memory>
#include <string>

#include "assets/cachemanager.h"
#include "bindings/manual/lua_cocos2dx_orvane_manual.h"
#include "bindings/manual/manualbindinghelpers.h"
#include "scripting/lua/bindings/luabindinghelpers.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaHandlerRef;
using cocos2d::Texture2D;

namespace {

const char* const kClass = "CacheManager";
const char* const kMethod = "asyncLoadAndListener";

// The texture listener that calls the script handler with (path, texture as
// cc.Texture2D or nil). The handler's id lives as long as the listener: it is
// released once the listener has run and its load event is gone, or when the
// event is dropped uncalled.
LoadEvent::Listener textureLoadedToLua(std::shared_ptr<LuaHandlerRef> handler)
{
    return [handler](const std::string& path, Texture2D* texture) {
        cocos2d::luabind::callHandler(handler, [&path, texture](lua_State* L) {
            lua_pushstring(L, path.c_str());
            cocos2d::pushNativeObject(L, "cc.Texture2D", texture);
            return 2;
        });
    };
}

} // namespace

int lua_cocos2dx_CacheManager_asyncLoadAndListener(lua_State* L)
{
    CacheManager* self = manualbinding::extraSelfOrRaise<CacheManager>(L, kClass, kMethod);
    const int count = lua_gettop(L) - 1;
    if (count != 2 && count != 3) return manualbinding::raiseExtraWrongCount(L, kClass, kMethod, count, 3);
    const char* path = manualbinding::extraStringOrRaise(L, 2, kMethod);
    tolua_Error err{};
    if (!manualbinding::isFunctionArg(L, 3, &err)) {
        manualbinding::raiseError(L, kMethod, &err);
        return 0;
    }
    const bool keep = count == 3 && manualbinding::extraBoolOrRaise(L, 4, kMethod);

    // Nothing raises from here on, so the handler's id cannot leak.
    auto handler = LuaHandlerRef::adopt(cocos2d::LuaStack::retainFunction(L, 3));
    LoadEvent* event = self->asyncLoadAndListener(path, textureLoadedToLua(std::move(handler)), keep);
    if (event) event->setActive(true);
    lua_pushboolean(L, event != nullptr);
    return 1;
}
