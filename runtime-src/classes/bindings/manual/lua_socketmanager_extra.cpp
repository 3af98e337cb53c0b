// SocketManager:startSocketAsync, the hand-written extra method: connects on a
// thread of its own and hands the result to a script function on a later frame.
#include <cstdint>
#include <memory>
#include <string>

#include "bindings/manual/lua_cocos2dx_orvane_manual.h"
#include "bindings/manual/manualbindinghelpers.h"
#include "net/socketmanager.h"
#include "scripting/lua/bindings/luabindinghelpers.h"

using cocos2d::LuaHandlerRef;

namespace {

// Calls the script function with the connect's result.
void socketResultToLua(const std::shared_ptr<LuaHandlerRef>& function, bool connected)
{
    cocos2d::luabind::callHandler(function, [connected](lua_State* L) {
        lua_pushboolean(L, connected);
        return 1;
    });
}

} // namespace

int lua_cocos2dx_SocketManager_startSocketAsync(lua_State* L)
{
    const char* const method = "startSocketAsync";
    auto* self = manualbinding::extraSelfOrRaise<SocketManager>(L, "SocketManager", method);
    const int count = lua_gettop(L) - 1;
    if (count != 3) return manualbinding::raiseExtraWrongCount(L, "SocketManager", method, count, 3);
    const char* host = manualbinding::extraStringOrRaise(L, 2, method);
    const double port = manualbinding::extraNumberOrRaise(L, 3, method);
    // The completion owns its reference to the function: the reference goes
    // with it, after its one call, or uncalled when a stop, a newer start or
    // the manager's end drops the completion.
    std::shared_ptr<LuaHandlerRef> function = manualbinding::extraFunctionOrRaise(L, 4, method);
    const auto port16 = static_cast<unsigned short>(static_cast<uint32_t>(cocos2d::luaNumberToInt32(port)) & 0xFFFF);
    self->startSocketAsync(host, port16, [function](bool connected) { socketResultToLua(function, connected); });
    return 0;
}
