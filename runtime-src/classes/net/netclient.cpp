/*
 * Holds the client's copy of the server's state: ghost records, statuses, buffs, the current map
 * and the attributes of the own role's moves. Incoming messages pass through handleNetMsg to the
 * handler groups, which write into these tables, and then to the scripts where wanted. Outgoing
 * moves leave through sendMove, whose sequence and requested cell the acknowledgements are later
 * compared with. A map loads beside the current one and replaces it only when its load ends.
 * Queries walk the ghost records through one shared filter. Removed maps and ghost records go
 * through DeferredDelete instead of being destroyed on the spot.
 */
#include "net/netclient.h"

#include <cmath>
#include <memory>

#include "cocos2d.h"
#include "core/bytearray.h"
#include "core/deferreddelete.h"
#include "core/luaeventlistener.h"
#include "core/systemutil.h"
#include "net/ghostmessages.h"
#include "net/mapmessages.h"
#include "net/movemessages.h"
#include "net/netghost.h"
#include "net/socketmanager.h"
#include "world/ghostmanager.h"
#include "world/pixesghost.h"
#include "world/pixesmainavatar.h"
#include "world/pixesmap.h"

using cocos2d::Value;
using cocos2d::ValueMap;
using cocos2d::ValueVector;
using cocos2d::Vec2;

namespace {

// Owns nothing. It only lets the destructor tell the shared client from one made elsewhere.
const NetClient* g_shared = nullptr;

} // namespace

NetClient* NetClient::getInstance()
{
    static const std::unique_ptr<NetClient> instance = [] {
        auto made = std::make_unique<NetClient>();
        g_shared = made.get();
        return made;
    }();
    return instance.get();
}

NetClient::NetClient() { initClient(); }

NetClient::~NetClient()
{
    // Retires both maps and clears the tables but leaves the ghost records, which are dealt with
    // below.
    initClient();
    listen.clear();
    // A client the scripts made files its ghosts with the one ghost manager
    // too: the world objects reading its records go before the records. (The
    // shared client lives until the process ends.)
    if (this == g_shared) return;
    GhostManager* manager = GhostManager::getInstance();
    for (const auto& entry : ghosts) {
        const auto id = static_cast<int>(entry.first);
        const PixesGhost* object = manager->getPixesGhostByID(id);
        // Another client may have filed an object under the same id, so only an object that reads
        // this client's own record is removed.
        if (object && object->getNetGhost() == entry.second.get()) manager->remPixesGhost(id);
    }
    for (auto& entry : ghosts) DeferredDelete::dispose(std::move(entry.second));
}

void NetClient::retireMap(std::unique_ptr<PixesMap> old)
{
    if (!old) return;
    // Detached first, while the map is still whole. Null is accepted above so that callers can
    // pass a member that may be empty.
    old->detach();
    DeferredDelete::dispose(std::move(old));
}

void NetClient::initClient()
{
    lastAckFrame = 0;
    mainId = 0;
    frameCounter = 0;
    for (int& attr : clientAttr) attr = 0;
    // Moving out of the member leaves it null, so the client no longer points at the map while it
    // is being retired.
    retireMap(std::move(map));
    // A load still running belongs to the old connection.
    retireMap(std::move(loadingMap));
    // Makes a load result that still carries the earlier number count as outdated in onMapLoaded.
    ++enterMapGeneration;
    // Only the shortcut to the own role's record is dropped. The records themselves stay until
    // remNetGhostByID, remAllNetGhost or the destructor.
    mainGhost = nullptr;
    statusInfo.clear();
    buffInfo.clear();
    buffDefs.clear();
    mapRecords.clear();
    // The zero point for getSkipTime, so the times sent with moves start again from 0.
    timeBase = SystemUtil::getTime();
}

uint32_t NetClient::getSkipTime() const
{
    const double skipped = SystemUtil::getTime() - timeBase;
    // A clock set back gives 0. The step through 64 bits makes a large value wrap instead of being
    // out of range for the conversion: 4294967301 gives 5.
    return skipped > 0.0 ? static_cast<uint32_t>(static_cast<uint64_t>(skipped)) : 0u;
}

void NetClient::handleNetMsg(ByteArray* msg)
{
    if (!msg) {
        cocos2d::log("NetClient::handleNetMsg: no message buffer");
        return;
    }
    // Kept so that the scripts can read the message again from its code onward.
    const int start = msg->getPos();
    const int16_t code = msg->readShort();
    // The first group that knows the code ends the search, so a message is applied once at most.
    if (!GhostMessages::handle(*this, code, *msg) && !MoveMessages::handle(*this, code, *msg)) {
        MapMessages::handle(*this, code, *msg);
    }
    const int handledEnd = msg->getPos();
    // The code takes 2 bytes. If the reader has moved no further, no handler read anything, and
    // the message is offered to the scripts even when nobody listens for its code. A listened code
    // reaches them after the native handler has applied it.
    if (handledEnd - 2 == start || isNetMsgListened(code)) {
        msg->setPos(start);
        if (LuaEventListener::isLuaEventListener(EVENT_NET_MESSAGE)) {
            LuaEventListener::doLuaFuncByIVS(LuaEventListener::handlerNames[EVENT_NET_MESSAGE].c_str(), code, msg,
                                             "ByteArray", "");
        }
    }
    // After the rewind a script may have read less than the handler, or not run at all. The reader
    // then returns to where the handler stopped; a script that read further keeps its position.
    if (msg->getPos() < handledEnd) msg->setPos(handledEnd);
}

int NetClient::wireDirection(int dir)
{
    if (dir >= 0 && dir < 8) return dir;
    // One line for the whole process, so a run of bad directions does not flood the log.
    static bool logged = false;
    if (!logged) {
        logged = true;
        cocos2d::log("NetClient::wireDirection: direction %d from the server is out of range, facing %d instead", dir,
                     FALLBACK_DIRECTION);
    }
    return FALLBACK_DIRECTION;
}

void NetClient::raiseEvent(int id, int a, int b, int c)
{
    if (!LuaEventListener::isLuaEventListener(id)) return;
    LuaEventListener::doLuaFuncByNNN(LuaEventListener::handlerNames[id].c_str(), a, b, c);
}

void NetClient::enterMap(const std::string& mapId, const std::string& mapName, const std::string& mapFile, int x, int y,
                         int dir, int minimapId, int switchBits)
{
    const uint32_t generation = ++enterMapGeneration;
    // Dropping an earlier load's map cancels its fetch: only the newest load ends.
    retireMap(std::move(loadingMap));
    loadingMap = std::make_unique<PixesMap>();
    // Kept as a plain pointer only for comparison in onMapLoaded, which uses the map through the
    // owning member.
    PixesMap* loading = loadingMap.get();
    if (!PixesMap::isPlainMapFile(mapFile)) {
        cocos2d::log("NetClient::enterMap: refused map file name \"%s\"", mapFile.c_str());
        // A refused name ends like a failed load: the current map is dropped and the own avatar
        // still gets its new cell.
        onMapLoaded(generation, loading, false, x, y, dir, minimapId, switchBits);
        return;
    }
    const LivenessToken::Watch client = liveness.watch();
    loading->InitMap(mapId, mapName, mapFile,
                     [this, client, generation, loading, x, y, dir, minimapId, switchBits](bool ok) {
                         // Must come before any use of a member, because the client may be gone
                         // when the load ends.
                         if (!LivenessToken::alive(client)) return;
                         onMapLoaded(generation, loading, ok, x, y, dir, minimapId, switchBits);
                     });
}

void NetClient::onMapLoaded(uint32_t generation, PixesMap* loaded, bool ok, int x, int y, int dir, int minimapId,
                            int switchBits)
{
    // A result for a map that has since been replaced or retired is ignored. The pointer is only
    // compared here, so it does not matter whether that map still exists.
    if (loadingMap.get() != loaded) return;
    // Taken out of the member first, so that whatever runs below can start another load without
    // touching this map.
    std::unique_ptr<PixesMap> owned = std::move(loadingMap);
    if (generation != enterMapGeneration) return;
    if (ok) {
        owned->minimapId = minimapId;
        // The bits are crossed: bit 0 sets switch 1 and bit 1 sets switch 0. With switchBits 1,
        // switch 1 is on and switch 0 is off.
        owned->setSwitch(1, (switchBits & 1) != 0);
        owned->setSwitch(0, (switchBits & 2) != 0);
        // changeMap takes over the ownership released here.
        changeMap(owned.release());
        // Ghosts announced while the map was still loading could not be
        // placed (a cell has no pixel position without a map): place them now.
        GhostManager* world = GhostManager::getInstance();
        for (const auto& [id, record] : ghosts) {
            PixesGhost* ghost = world->getPixesGhostByID(int(id));
            if (!ghost) continue;
            ghost->setLogicPosition(unsigned(record->NetAttr(NetGhost::ATTR_X).asInt()),
                                    unsigned(record->NetAttr(NetGhost::ATTR_Y).asInt()));
        }
    } else {
        changeMap(nullptr);
    }
    // Reached after a good load and a failed one alike, so the avatar is moved to the cell the
    // server named in both cases.
    PixesMainAvatar* avatar = GhostManager::getInstance()->getMainAvatar();
    if (avatar) {
        avatar->clearAutoMove();
        // The auto-move event may have removed the own avatar.
        if (!avatar->isRemoved()) avatar->handleNotifyForceMove(dir, x, y);
    }
}

void NetClient::addNetGhost(NetGhost* ghost, uint32_t id)
{
    if (!ghost) {
        cocos2d::log("NetClient::addNetGhost: no ghost record for id %u", id);
        return;
    }
    // The first record for an id wins. The one passed in is then neither taken over nor deleted,
    // so it stays with the caller.
    if (ghosts.count(id)) return;
    // A record nobody shares yet is taken over; a shared one is shared.
    std::shared_ptr<NetGhost> held = ghost->weak_from_this().lock();
    if (!held) held.reset(ghost);
    // Filed before the world object is made, so that the record can already be found by id while
    // the object is being set up.
    ghosts.emplace(id, std::move(held));
    GhostManager::getInstance()->addPixesGhost(static_cast<int>(id), ghost);
}

void NetClient::remNetGhostByID(uint32_t id)
{
    // The world object goes before the record it reads, and it goes even when this client has no
    // record for the id.
    GhostManager::getInstance()->remPixesGhost(static_cast<int>(id));
    const auto it = ghosts.find(id);
    if (it == ghosts.end()) return;
    // No later message may write through a deleted own-role record.
    if (it->second.get() == mainGhost || (mainId != 0 && id == mainId)) {
        mainGhost = nullptr;
        mainId = 0;
    }
    // Moved out before the erase, which would otherwise drop this reference and could destroy the
    // record at once.
    std::shared_ptr<NetGhost> gone = std::move(it->second);
    ghosts.erase(it);
    DeferredDelete::dispose(std::move(gone));
}

void NetClient::remAllNetGhost()
{
    GhostManager::getInstance()->remAllPixesGhost();
    std::map<uint32_t, std::shared_ptr<NetGhost>> gone;
    // Empties the member in one step, so no lookup can find a record that is being disposed of.
    gone.swap(ghosts);
    mainId = 0;
    mainGhost = nullptr;
    for (auto& entry : gone) DeferredDelete::dispose(std::move(entry.second));
}

NetGhost* NetClient::getGhostByID(uint32_t id) const
{
    const auto it = ghosts.find(id);
    return it == ghosts.end() ? nullptr : it->second.get();
}

void NetClient::changeMap(PixesMap* newMap)
{
    // Setting the current map again must do nothing: below, the same map would be both kept and
    // retired.
    if (newMap == map.get()) return;
    std::unique_ptr<PixesMap> old = std::move(map);
    // Takes ownership of newMap, where null means no map. It is in place before the old one is
    // detached, so code run by the detaching sees the new map.
    map.reset(newMap);
    retireMap(std::move(old));
}

void NetClient::setNetMsgListen(int16_t code, bool on) { listen[code] = on; }

bool NetClient::isNetMsgListened(int16_t code) const
{
    const auto it = listen.find(code);
    return it != listen.end() && it->second;
}

// An index outside the table reads as 0, and setClientAttr ignores such an index.
int NetClient::getClientAttr(uint16_t index) const { return index < CLIENT_ATTR_COUNT ? clientAttr[index] : 0; }

void NetClient::setClientAttr(uint16_t index, int value)
{
    if (index < CLIENT_ATTR_COUNT) clientAttr[index] = value;
}

void NetClient::Walk(int dir, int x, int y) { sendMove(CODE_WALK, dir, x, y); }

void NetClient::Run(int dir, int x, int y) { sendMove(CODE_RUN, dir, x, y); }

void NetClient::sendMove(int16_t code, int dir, int x, int y)
{
    SocketManager* socket = SocketManager::getInstance();
    ByteArray* out = socket->getSendByteArray();
    out->writeShort(code);
    // Wraps at the end of the range instead of overflowing.
    const int sequence = int(uint32_t(clientAttr[CLIENT_SENT_SEQUENCE]) + 1u);
    clientAttr[CLIENT_SENT_SEQUENCE] = sequence;
    const uint32_t skipTime = getSkipTime();
    // Both messages carry the same five fields, each in an order of its own. The order is part of
    // the protocol and must be kept for each code.
    if (code == CODE_WALK) {
        out->writeInt(y).writeInt(x).writeUInt(skipTime).writeInt(dir).writeInt(sequence);
    } else {
        out->writeInt(sequence).writeInt(dir).writeInt(y).writeInt(x).writeUInt(skipTime);
    }
    // MoveMessages::finish compares the accepted cell with this one to decide whether a move check
    // is needed.
    clientAttr[CLIENT_REQUESTED_X] = x;
    clientAttr[CLIENT_REQUESTED_Y] = y;
    socket->sendPacket();
}

bool NetClient::isDeadMonster(const NetGhost* ghost)
{
    if (ghost->NetAttr(NetGhost::ATTR_TYPE).asInt() != GHOST_TYPE_MONSTER) return false;
    // Either sign is enough: the flag, or no life left. Ghosts of other types do not count as dead
    // here, so skipDead does not filter them.
    return ghost->NetAttr(NetGhost::ATTR_DEAD).asBool() || ghost->NetAttr(NetGhost::ATTR_HP).asInt64() <= 0;
}

bool NetClient::matchesType(const NetGhost* ghost, int type)
{
    return type == GHOST_TYPE_ANY || ghost->NetAttr(NetGhost::ATTR_TYPE).asInt() == type;
}

// Visits the matching ghosts in ascending id order until fn returns false. The ghost table must
// not change during the walk, so fn may only look.
template <class Fn>
void NetClient::forEachMatch(int type, bool skipDead, Fn&& fn) const
{
    for (const auto& entry : ghosts) {
        const NetGhost* ghost = entry.second.get();
        if (!matchesType(ghost, type)) continue;
        if (skipDead && isDeadMonster(ghost)) continue;
        if (!fn(entry.second.get())) return;
    }
}

// Gives ids and not pointers, so the result can be kept after a ghost has been removed.
ValueVector NetClient::idsWhere(int type, bool skipDead, const std::function<bool(const NetGhost*)>& keep) const
{
    ValueVector ids;
    forEachMatch(type, skipDead, [&](NetGhost* ghost) {
        if (keep(ghost)) ids.push_back(ghost->NetAttr(NetGhost::ATTR_ID));
        return true;
    });
    return ids;
}

NetGhost* NetClient::nearestWhere(int type, bool skipDead, const std::function<bool(const NetGhost*)>& keep) const
{
    NetGhost* best = nullptr;
    forEachMatch(type, skipDead, [&](NetGhost* ghost) {
        // The comparison is strict, so of two equally near ghosts the one with the lower id stays.
        // Without an own role no ghost counts as nearer, and the first match is returned.
        if (keep(ghost) && (!best || isGhostNearToMainRole(ghost, best))) best = ghost;
        return true;
    });
    return best;
}

NetGhost* NetClient::findGhostByName(const std::string& name, bool skipDead) const
{
    NetGhost* found = nullptr;
    forEachMatch(GHOST_TYPE_ANY, skipDead, [&](NetGhost* ghost) {
        if (ghost->NetAttr(NetGhost::ATTR_NAME).asString() != name) return true;
        // Returning false stops the walk, so among ghosts of the same name the lowest id wins.
        found = ghost;
        return false;
    });
    return found;
}

ValueVector NetClient::getGhostAtPos(int x, int y, int type, bool skipDead) const
{
    return idsWhere(type, skipDead, [x, y](const NetGhost* ghost) {
        return ghost->NetAttr(NetGhost::ATTR_X).asInt() == x && ghost->NetAttr(NetGhost::ATTR_Y).asInt() == y;
    });
}

ValueVector NetClient::getGhostsAroundPos(int x, int y, int type, bool skipDead) const
{
    return idsWhere(type, skipDead, [x, y](const NetGhost* ghost) {
        // 64-bit differences: cells near the ends of the int range do not wrap.
        const int64_t dx = int64_t(ghost->NetAttr(NetGhost::ATTR_X).asInt()) - x;
        const int64_t dy = int64_t(ghost->NetAttr(NetGhost::ATTR_Y).asInt()) - y;
        // The cell itself and its eight neighbours: around (10, 10), (9, 11) counts and (12, 10)
        // does not.
        return dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
    });
}

// Tests no distance. It gives the ghosts of the type except those whose BUFF_NOT_NEAR record has
// an opcode above 0; a missing record or opcode keeps the ghost in.
ValueVector NetClient::getNearGhost(int type, bool skipDead) const
{
    return idsWhere(type, skipDead, [this](const NetGhost* ghost) {
        const int id = ghost->NetAttr(NetGhost::ATTR_ID).asInt();
        const auto owner = buffInfo.find(id);
        if (owner == buffInfo.end()) return true;
        const auto buff = owner->second.find(BUFF_NOT_NEAR);
        if (buff == owner->second.end()) return true;
        const auto opcode = buff->second.find("opcode");
        return opcode == buff->second.end() || opcode->second.asInt() <= 0;
    });
}

NetGhost* NetClient::getNearestGhost(int type, bool skipDead) const
{
    return nearestWhere(type, skipDead, [](const NetGhost*) { return true; });
}

NetGhost* NetClient::getNearestGhostByName(const std::string& name, bool skipDead) const
{
    return nearestWhere(GHOST_TYPE_ANY, skipDead, [&name](const NetGhost* ghost) {
        return ghost->NetAttr(NetGhost::ATTR_NAME).asString() == name;
    });
}

// The dead test concerns monsters only, so skipDead makes no difference for items.
NetGhost* NetClient::getNearestItem(int) const { return getNearestGhost(GHOST_TYPE_ITEM, false); }

// Dead monsters are skipped, so a cell that holds nothing else counts as empty.
bool NetClient::isGhostAtPos(int x, int y, int type) const { return !getGhostAtPos(x, y, type, true).empty(); }

bool NetClient::isGhostNearToMainRole(NetGhost* a, NetGhost* b) const
{
    if (!a || !b || !mainGhost) return false;
    const auto cell = [](const NetGhost* ghost) {
        return Vec2(static_cast<float>(ghost->NetAttr(NetGhost::ATTR_X).asInt()),
                    static_cast<float>(ghost->NetAttr(NetGhost::ATTR_Y).asInt()));
    };
    const Vec2 main = cell(mainGhost);
    // Squared distances order the same way without a root. With the own role at (10, 10), a at
    // (12, 10) gives 4 and b at (13, 10) gives 9, so a is nearer. Equal distances give false.
    return cell(b).distanceSquared(main) > cell(a).distanceSquared(main);
}

namespace {

// The record of one ghost and id in a table keyed by ghost, then record id.
const ValueMap* findRecord(const std::unordered_map<int, std::map<int, ValueMap>>& table, int id, int recordId)
{
    const auto owner = table.find(id);
    if (owner == table.end()) return nullptr;
    const auto record = owner->second.find(recordId);
    // Points into the table, so it holds only until that record is erased.
    return record == owner->second.end() ? nullptr : &record->second;
}

std::map<int, ValueMap> recordsOf(const std::unordered_map<int, std::map<int, ValueMap>>& table, int id)
{
    const auto owner = table.find(id);
    return owner == table.end() ? std::map<int, ValueMap>() : owner->second;
}

// The key of a record read as an integer; 0 when absent.
int intField(const ValueMap& record, const char* key)
{
    const auto it = record.find(key);
    return it == record.end() ? 0 : it->second.asInt();
}

} // namespace

ValueMap NetClient::getStatusInfo(int id, int statusId) const
{
    // A true isNetStatus means the record exists, so the pointer can be read without another test.
    return isNetStatus(id, statusId) ? *findRecord(statusInfo, id, statusId) : ValueMap();
}

// A copy of all stored records, including those with duration 0, which getStatusInfo would give as
// empty.
std::map<int, ValueMap> NetClient::getNetStatuses(int id) const { return recordsOf(statusInfo, id); }

bool NetClient::isNetStatus(int id, int statusId) const
{
    const ValueMap* record = findRecord(statusInfo, id, statusId);
    // The duration is read as a whole number and is not counted down here, so the status stays on
    // until another message changes it or the table is cleared.
    return record && intField(*record, "dura") > 0;
}

ValueMap NetClient::getBuffInfo(int id, int buffId) const
{
    return isNetBuff(id, buffId) ? *findRecord(buffInfo, id, buffId) : ValueMap();
}

std::map<int, ValueMap> NetClient::getNetBuffs(int id) const { return recordsOf(buffInfo, id); }

bool NetClient::isNetBuff(int id, int buffId) const
{
    const ValueMap* record = findRecord(buffInfo, id, buffId);
    // A buff switched off keeps its record with opcode 0, so finding the record is not enough.
    return record && intField(*record, "opcode") != 0;
}

ValueMap NetClient::getBuffDef(int buffId) const
{
    const auto it = buffDefs.find(buffId);
    // A copy, which also carries the starttime once changeBuff has set it.
    return it == buffDefs.end() ? ValueMap() : it->second;
}

Vec2 NetClient::logicPosToPixesPos(uint32_t x, uint32_t y) const
{
    if (!map) return Vec2::ZERO;
    // Signed 64-bit: a row below the map gives a negative y, not a wrapped one.
    const int64_t px = int64_t(PixesMap::CELL_WIDTH) * x;
    // Rows count downward from the top of the map and pixels upward from its bottom. Row 0 lies at
    // the full height, and row 2 lies two cell heights below it.
    const int64_t py = int64_t(map->PixesHeight()) - int64_t(PixesMap::CELL_HEIGHT) * y;
    return Vec2(static_cast<float>(px), static_cast<float>(py));
}

Vec2 NetClient::pixesPosToLogicPos(float x, float y) const
{
    if (!map) return Vec2::ZERO;
    // Truncation toward zero, kept in float so that no value is out of range.
    const auto cell = [](float v) { return std::isnan(v) ? 0.0f : std::trunc(v); };
    return Vec2(cell(x / float(PixesMap::CELL_WIDTH)),
                cell((float(map->PixesHeight()) - y) / float(PixesMap::CELL_HEIGHT)));
}
