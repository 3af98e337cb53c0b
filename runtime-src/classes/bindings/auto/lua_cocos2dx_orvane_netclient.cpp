/*
 * Opens the game client to scripts: looking up ghosts by id, name, type or cell, sending moves,
 * reading statuses and buffs, and choosing which messages also reach the scripts. Many entries
 * point straight at the NetClient member, while small lambdas turn the unsigned numbers of a
 * script into the int parameters of the native side. Ownership moves from script to client in two
 * places, changeMap and addNetGhost. The second depends on keepsGhost, which reads the call's
 * arguments from the Lua stack, so it must stay in step with the argument order and with the
 * client's own rule for ids already taken.
 */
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
using cocos2d::LuaDoc;
using cocos2d::LuaOwned;
using cocos2d::LuaOwnedWhen;

namespace {

// addNetGhost keeps the script's ghost only when its id is free.
bool keepsGhost(void* self, lua_State* L)
{
    // Stack slot 1 holds self and slot 2 the ghost, which LuaOwned(1) counts as the first
    // argument, so the id sits in slot 3. Changing the parameters of addNetGhost means changing
    // this number too.
    uint32_t id = 0;
    // The conversion comes first, so a value that is no number never leads to a lookup of id 0.
    // With record 7 present, adding id 7 gives false and the script keeps its ghost; a free id 8
    // gives true and the client takes it. A wrong true would leave the ghost with no owner, a
    // wrong false with two. The answer must describe the client before the ghost is stored,
    // because afterwards the id is found present. The cast from void* needs self to be a NetClient
    // pointer.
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
    // The int casts leave values up to 2147483647 unchanged; above that they turn negative, so
    // 4294967295 becomes -1. In setNetMsgListen the mask and the int16_t cast fold codes together:
    // 65537 selects the same entry as 1, and 40000 becomes -25536. changeMap carries no condition
    // beside its LuaOwned, unlike addNetGhost, so a map made by the script changes hands without a
    // test like keepsGhost.
    LuaClass<NetClient>(L, "NetClient")
        .describe("The game state the server sent: the ghost records by id, the map, statuses and buffs, the client's "
                  "move counters, and the dispatch of every received message.")
        .constructor<>(LuaDoc("Makes a client of its own (getInstance is the game's)."))
        .method(
            "getNearestGhost",
            [](NetClient* c, unsigned type, bool skipDead) { return c->getNearestGhost(int(type), skipDead); },
            LuaDefaults(true),
            LuaDoc("The record of the nearest ghost of the type (0: any) to the own player; nil when none."))
        .method("initClient", &NetClient::initClient,
                LuaDoc("Resets counters, client attributes, map, own record, statuses and buffs; ghosts stay."))
        .method(
            "getBuffInfo", [](NetClient* c, unsigned id, int buffId) { return c->getBuffInfo(int(id), buffId); },
            LuaDoc("A copy of the ghost's buff record; an empty table when absent."))
        .method(
            "remNetGhostByID", [](NetClient* c, unsigned id) { c->remNetGhostByID(id); },
            LuaDoc("Removes the ghost's world object and record."))
        .method("getMap", &NetClient::getMap, LuaDoc("The current map; nil before one is loaded."))
        .method("handleNetMsg", &NetClient::handleNetMsg,
                LuaDoc("Applies the message at the cursor and hands it to the scripts when the client does not know it "
                       "or listens to it."))
        .method("getNearestItem", &NetClient::getNearestItem, LuaDefaults(0),
                LuaDoc("The record of the nearest item on the ground; the argument is not read."))
        .method(
            "getGhostsAroundPos",
            [](NetClient* c, unsigned x, unsigned y, unsigned type, bool skipDead) {
                // For the cell (10, 10) the search covers columns 9 to 11 and rows 9 to 11. The
                // result holds ids, so a script gets each record through getGhostByID.
                return c->getGhostsAroundPos(int(x), int(y), int(type), skipDead);
            },
            LuaDefaults(0u, true),
            LuaDoc("The ids of the ghosts of the type on the 3 x 3 cells around (x, y) (cells)."))
        .method("getMainGhost", &NetClient::getMainGhost, LuaDoc("The own player's record; nil before it arrives."))
        .method(
            "isNetBuff", [](NetClient* c, unsigned id, int buffId) { return c->isNetBuff(int(id), buffId); },
            LuaDoc("Whether the ghost has the buff with an opcode other than 0."))
        .method(
            "Run", [](NetClient* c, unsigned dir, unsigned x, unsigned y) { c->Run(int(dir), int(x), int(y)); },
            LuaDoc("Sends a run request to the cell (x, y) facing dir (cells); counts it even without a connection."))
        .method("isGhostNearToMainRole", &NetClient::isGhostNearToMainRole,
                LuaDoc("Whether a is strictly nearer to the own player than b; false without one or for nil."))
        .method("getClientAttr", &NetClient::getClientAttr,
                LuaDoc("Client attribute 0 to 8 (0, 1 requested cell; 2 to 4 confirmed cell and dir; 5 move sequence; "
                       "6 acknowledged); 0 above."))
        .method("changeMap", &NetClient::changeMap, LuaOwned(1),
                LuaDoc("Makes the given map current (owned from then on), deleting the old one."))
        .method("pixesPosToLogicPos", &NetClient::pixesPosToLogicPos,
                LuaDoc("Map pixels to a cell, truncated; (0, 0) without a map."))
        .method("findGhostByName", &NetClient::findGhostByName, LuaDefaults(true),
                LuaDoc("The record of a ghost with that name (attribute 33); nil when none."))
        .method(
            "setNetMsgListen",
            [](NetClient* c, int code, bool on) { c->setNetMsgListen(static_cast<int16_t>(code & 0xFFFF), on); },
            LuaDoc("Whether messages of the code also go to the scripts after the client handled them."))
        .method("getSkipTime", &NetClient::getSkipTime, LuaDoc("Game-clock milliseconds since the last initClient."))
        .method("logicPosToPixesPos", &NetClient::logicPosToPixesPos,
                LuaDoc("A cell to the map pixels of its top-left corner; (0, 0) without a map."))
        .method("getNearestGhostByName", &NetClient::getNearestGhostByName, LuaDefaults(true),
                LuaDoc("The record of the nearest ghost with that name; nil when none."))
        .method(
            "getStatusInfo",
            [](NetClient* c, unsigned id, int statusId) { return c->getStatusInfo(int(id), statusId); },
            LuaDoc("A copy of the ghost's status record; an empty table when absent."))
        .method(
            "isGhostAtPos",
            [](NetClient* c, unsigned x, unsigned y, unsigned type) {
                // Only the type may be left out here, and there is no skipDead to pass: a script
                // that wants to choose how the dead are treated has to use getGhostAtPos.
                return c->isGhostAtPos(int(x), int(y), int(type));
            },
            LuaDefaults(0u), LuaDoc("Whether a ghost of the type (0: any), not a dead monster, stands on the cell."))
        .method("remAllNetGhost", &NetClient::remAllNetGhost, LuaDoc("Removes every world object and record."))
        .method("getBuffDef", &NetClient::getBuffDef,
                LuaDoc("The buff's definition from the buff table; an empty table when absent."))
        .method("setClientAttr", &NetClient::setClientAttr,
                LuaDoc("Sets client attribute 0 to 8; a larger index is ignored."))
        .method("getGhostByID", &NetClient::getGhostByID, LuaDoc("The record of the id; nil when none."))
        .method(
            "Walk", [](NetClient* c, unsigned dir, unsigned x, unsigned y) { c->Walk(int(dir), int(x), int(y)); },
            LuaDoc("Sends a walk request to the cell (x, y) facing dir (cells); counts it even without a connection."))
        .method(
            "getGhostAtPos",
            [](NetClient* c, unsigned x, unsigned y, unsigned type, bool skipDead) {
                // A call with just x and y arrives as type 0 with skipDead true. To pass skipDead
                // as false, a script must also write the type, since defaults fill from the end.
                return c->getGhostAtPos(int(x), int(y), int(type), skipDead);
            },
            LuaDefaults(0u, true), LuaDoc("The ids of the ghosts of the type on the cell (x, y)."))
        .method("addNetGhost", &NetClient::addNetGhost, LuaOwned(1), LuaOwnedWhen(keepsGhost),
                LuaDoc("Stores the record under id (owned from then on) and makes its world object; nothing for a "
                       "present id or nil."))
        .method(
            "getNearGhost",
            [](NetClient* c, unsigned type, bool skipDead) { return c->getNearGhost(int(type), skipDead); },
            LuaDefaults(true), LuaDoc("The ids of every ghost of the type, less the hidden ones (buff 30301)."))
        .method(
            "isNetStatus", [](NetClient* c, unsigned id, int statusId) { return c->isNetStatus(int(id), statusId); },
            LuaDoc("Whether the ghost has the status with a duration above 0."))
        .function("getInstance", &NetClient::getInstance, LuaDoc("The game's client."));
    // The result is a constant, so a caller cannot read from it whether the registration worked.
    return 1;
}
