#include <cstdint>
#include <string>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "core/bytearray.h"
#include "net/netclient.h"
#include "net/netghost.h"
#include "scripting/lua/cclua.h"
#include "world/pixesmap.h"

using cocos2d::LuaClass;
using cocos2d::LuaDefaults;
using cocos2d::LuaOwned;
using cocos2d::LuaOwnedWhen;

namespace {

// addNetGhost keeps the script's ghost only when its id is free.
bool keepsGhost(void* self, lua_State* L)
{
    uint32_t id = 0;
    return cocos2d::luaval_to_uint32(L, 3, &id, "") && !static_cast<NetClient*>(self)->getGhostByID(id);
}

} // namespace

// The game client. `new` makes a client of the script's own that files its
// ghosts with the one ghost manager too; its collector deletes its records and
// the world objects made for them, never another client's. addNetGhost and
// changeMap take over a ghost or map the script made with `new` (a borrowed
// one is refused): from then on the client deletes it, and the script's
// userdata reads as invalid once it has. Message codes keep their low 16 bits.
int lua_register_cocos2dx_orvane_NetClient(lua_State* L)
{
    LuaClass<NetClient>(L, "NetClient")
        .constructor<>()
        .method(
            "getNearestGhost",
            [](NetClient* c, unsigned type, bool skipDead) { return c->getNearestGhost(int(type), skipDead); },
            LuaDefaults(true))
        .method("initClient", &NetClient::initClient)
        .method("getBuffInfo", [](NetClient* c, unsigned id, int buffId) { return c->getBuffInfo(int(id), buffId); })
        .method("remNetGhostByID", [](NetClient* c, unsigned id) { c->remNetGhostByID(id); })
        .method("getMap", &NetClient::getMap)
        .method("handleNetMsg", &NetClient::handleNetMsg)
        .method("getNearestItem", &NetClient::getNearestItem, LuaDefaults(0))
        .method(
            "getGhostsAroundPos",
            [](NetClient* c, unsigned x, unsigned y, unsigned type, bool skipDead) {
                return c->getGhostsAroundPos(int(x), int(y), int(type), skipDead);
            },
            LuaDefaults(0u, true))
        .method("getMainGhost", &NetClient::getMainGhost)
        .method("isNetBuff", [](NetClient* c, unsigned id, int buffId) { return c->isNetBuff(int(id), buffId); })
        .method("Run", [](NetClient* c, unsigned dir, unsigned x, unsigned y) { c->Run(int(dir), int(x), int(y)); })
        .method("isGhostNearToMainRole", &NetClient::isGhostNearToMainRole)
        .method("getClientAttr", &NetClient::getClientAttr)
        .method("changeMap", &NetClient::changeMap, LuaOwned(1))
        .method("pixesPosToLogicPos", &NetClient::pixesPosToLogicPos)
        .method("findGhostByName", &NetClient::findGhostByName, LuaDefaults(true))
        .method("setNetMsgListen",
                [](NetClient* c, int code, bool on) { c->setNetMsgListen(static_cast<int16_t>(code & 0xFFFF), on); })
        .method("getSkipTime", &NetClient::getSkipTime)
        .method("logicPosToPixesPos", &NetClient::logicPosToPixesPos)
        .method("getNearestGhostByName", &NetClient::getNearestGhostByName, LuaDefaults(true))
        .method("getStatusInfo",
                [](NetClient* c, unsigned id, int statusId) { return c->getStatusInfo(int(id), statusId); })
        .method(
            "isGhostAtPos",
            [](NetClient* c, unsigned x, unsigned y, unsigned type) {
                return c->isGhostAtPos(int(x), int(y), int(type));
            },
            LuaDefaults(0u))
        .method("remAllNetGhost", &NetClient::remAllNetGhost)
        .method("getBuffDef", &NetClient::getBuffDef)
        .method("setClientAttr", &NetClient::setClientAttr)
        .method("getGhostByID", &NetClient::getGhostByID)
        .method("Walk", [](NetClient* c, unsigned dir, unsigned x, unsigned y) { c->Walk(int(dir), int(x), int(y)); })
        .method(
            "getGhostAtPos",
            [](NetClient* c, unsigned x, unsigned y, unsigned type, bool skipDead) {
                return c->getGhostAtPos(int(x), int(y), int(type), skipDead);
            },
            LuaDefaults(0u, true))
        .method("addNetGhost", &NetClient::addNetGhost, LuaOwned(1), LuaOwnedWhen(keepsGhost))
        .method(
            "getNearGhost",
            [](NetClient* c, unsigned type, bool skipDead) { return c->getNearGhost(int(type), skipDead); },
            LuaDefaults(true))
        .method("isNetStatus",
                [](NetClient* c, unsigned id, int statusId) { return c->isNetStatus(int(id), statusId); })
        .function("getInstance", &NetClient::getInstance);
    return 1;
}
