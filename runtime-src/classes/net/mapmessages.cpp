/*
 * Files the map, status and buff messages of the server in the NetClient and passes the changes on
 * to the map, the avatars and the scripts. The dispatcher picks one handler by message code.
 * Handlers with a fixed layout read all their fields before they test any state, so a message that
 * is then dropped still leaves the reader at its end. Single and list messages share storeStatus
 * and changeBuff, which first file the record and then tell the avatar.
 */
#include "net/mapmessages.h"

#include <string>

#include "cocos2d.h"
#include "core/bytearray.h"
#include "core/systemutil.h"
#include "net/mapcellrecord.h"
#include "net/netclient.h"
#include "net/netghost.h"
#include "net/netmaprecord.h"
#include "world/ghostmanager.h"
#include "world/pixesavatar.h"
#include "world/pixesmap.h"

using cocos2d::Value;
using cocos2d::ValueMap;

namespace {

// The wire id is unsigned and the manager's is signed, so the cast is made here once. The result
// may be null, and callers test it.
PixesAvatar* avatarOf(uint32_t id) { return GhostManager::getInstance()->getPixesAvatarByID(int(id)); }

// Three texts and five i32, the layout of map and cell records.
template <class Record>
Record readRecord(ByteArray& msg)
{
    // Serves each record type that has arrays named texts and values. The array sizes decide how
    // many fields are read, so changing a size there changes what is taken off the wire.
    Record record;
    for (auto& text : record.texts) text = msg.readString();
    for (auto& value : record.values) value = msg.readInt();
    return record;
}

// The current map when its id is mapId.
PixesMap* mapNamed(const NetClient& client, const std::string& mapId)
{
    // Null both without a map and when the message names another map, so callers drop either with
    // one test.
    PixesMap* map = client.getMap();
    return map && map->MapID() == mapId ? map : nullptr;
}

} // namespace

bool MapMessages::handle(NetClient& client, int16_t code, ByteArray& msg)
{
    switch (uint16_t(code)) {
    case 0x7F00:
        enterMap(client, msg);
        break;
    case 0x7F28:
        mapRecord(client, msg);
        break;
    case 0x7F29:
        safeArea(client, msg);
        break;
    case 0x7F42:
        status(client, msg);
        break;
    case 0x7F54:
        switches(client, msg);
        break;
    case 0x7F64:
        cellRecord(client, msg);
        break;
    case 0x7FB1:
        buffDefinition(client, msg);
        break;
    case 0x7FB2:
        buffChange(client, msg);
        break;
    case 0x7FB7:
        buffList(client, msg);
        break;
    case 0x7FF2:
        statusList(client, msg);
        break;
    default:
        // Nothing may be read on this path: NetClient::handleNetMsg takes an unmoved reader as the
        // sign that the message was not handled.
        return false;
    }
    return true;
}

void MapMessages::enterMap(NetClient& client, ByteArray& msg)
{
    const std::string mapId = msg.readString();
    const int x = msg.readInt();
    const int y = msg.readInt();
    const int dir = NetClient::wireDirection(msg.readInt());
    const int minimapId = msg.readInt();
    const std::string mapFile = msg.readString();
    const std::string mapName = msg.readString();
    const int switchBits = msg.readInt();
    // Two integers without a use here, read only to move the reader past them.
    msg.readInt();
    msg.readInt();
    if (NetGhost* own = client.getMainGhost()) {
        own->setNetAttr(NetGhost::ATTR_X, x);
        own->setNetAttr(NetGhost::ATTR_Y, y);
        own->setNetAttr(NetGhost::ATTR_DIR, dir);
    }
    // The same slots that MoveMessages::confirm fills, so the cell of arrival counts as the
    // confirmed one until the first move is acknowledged.
    client.setClientAttr(2, x);
    client.setClientAttr(3, y);
    client.setClientAttr(4, dir);
    client.enterMap(mapId, mapName, mapFile, x, y, dir, minimapId, switchBits);
}

void MapMessages::mapRecord(NetClient& client, ByteArray& msg)
{
    const auto record = readRecord<NetMapRecord>(msg);
    // The map gets the record without a test of its map id here. The table below files the second
    // text under the first even when there is no map.
    if (PixesMap* map = client.getMap()) map->addMapRecord(record);
    client.mapRecords[record.texts[0]].insert(record.texts[1]);
}

void MapMessages::safeArea(NetClient& client, ByteArray& msg)
{
    const std::string mapId = msg.readString();
    const int x = msg.readInt();
    const int y = msg.readInt();
    const int range = msg.readInt();
    PixesMap* map = mapNamed(client, mapId);
    if (!map) return;
    map->safeArea.x = x;
    map->safeArea.y = y;
    map->safeArea.range = range;
    map->initSafeArea(x, y, range, PixesMap::SAFE_AREA_PICTURE);
}

void MapMessages::switches(NetClient& client, ByteArray& msg)
{
    const std::string mapId = msg.readString();
    bool on[7];
    // Read before the map is looked up, so the flags are consumed even when the message is for
    // another map.
    for (bool& flag : on) flag = msg.readByte() != 0;
    PixesMap* map = mapNamed(client, mapId);
    if (!map) return;
    // The seven flags go to switches 2 to 8: on[0] to 2 and on[6] to 8. Switches 0 and 1 come from
    // switchBits in NetClient::onMapLoaded.
    for (uint16_t i = 0; i < 7; ++i) map->setSwitch(uint16_t(2 + i), on[i]);
}

void MapMessages::cellRecord(NetClient& client, ByteArray& msg)
{
    const auto record = readRecord<MapCellRecord>(msg);
    if (PixesMap* map = client.getMap()) map->addMapCellRecord(record);
}

void MapMessages::storeStatus(NetClient& client, uint32_t id, int statusId, double dura, int param, int gap)
{
    ValueMap record;
    record["id"] = Value(statusId);
    record["dura"] = Value(dura);
    record["param"] = Value(param);
    record["gap"] = Value(gap);
    // The local clock at receipt, because the message carries a duration but no start.
    record["starttime"] = Value(SystemUtil::getTime());
    // A later record of the same status replaces this one. It is filed before the avatar is told,
    // so a lookup made during that call finds the new values.
    client.statusInfo[int(id)][statusId] = std::move(record);
    if (PixesAvatar* avatar = avatarOf(id)) avatar->handleStatusChange(statusId, dura, param);
}

void MapMessages::removeGhost(NetClient& client, uint32_t id)
{
    client.statusInfo.erase(int(id));
    client.remNetGhostByID(id);
    // Raised last, so a script that looks the ghost up finds it already gone.
    NetClient::raiseEvent(NetClient::EVENT_GHOST_GONE, int(id), 0, 0);
}

void MapMessages::status(NetClient& client, ByteArray& msg)
{
    const uint32_t id = msg.readUInt();
    const int statusId = msg.readUShort();
    const double dura = msg.readDouble();
    const int param = msg.readInt();
    const int gap = msg.readInt();
    // For the own role, or with a duration of 0, status 16 is stored like the others.
    if (statusId == STATUS_GONE && dura > 0.0 && id != client.mainId) {
        removeGhost(client, id);
        return;
    }
    storeStatus(client, id, statusId, dura, param, gap);
}

void MapMessages::statusList(NetClient& client, ByteArray& msg)
{
    const uint32_t id = msg.readUInt();
    const int count = msg.readInt();
    // The removal waits for the end of the loop. Done inside it, the entries after status 16 would
    // file statuses again for a ghost already removed.
    bool gone = false;
    // The count comes from the wire: entries stop where the message does.
    for (int i = 0; i < count && msg.getAvailable() >= STATUS_ENTRY_SIZE; ++i) {
        // Four i32 make the 16 bytes of STATUS_ENTRY_SIZE. The single message differs: its status
        // id is a u16 and its duration a double.
        const int statusId = msg.readInt();
        const int dura = msg.readInt();
        const int param = msg.readInt();
        const int gap = msg.readInt();
        storeStatus(client, id, statusId, dura, param, gap);
        if (statusId == STATUS_GONE && dura > 0 && id != client.mainId) gone = true;
    }
    if (gone) removeGhost(client, id);
}

void MapMessages::buffDefinition(NetClient& client, ByteArray& msg)
{
    ValueMap def;
    const int buffId = msg.readInt();
    def["id"] = Value(buffId);
    def["name"] = Value(msg.readString());
    def["icon"] = Value(msg.readString());
    // The keys stand in message order, and reordering them would put values under the wrong names.
    for (const char* key : {"ui", "uisort", "uibottom", "type", "level"}) def[key] = Value(int(msg.readInt()));
    def["desp"] = Value(msg.readString());
    for (const char* key : {"efftype", "effres", "timemax", "effect_play_speed", "effect_play_num"}) {
        def[key] = Value(int(msg.readInt()));
    }
    // A repeated definition replaces the earlier one whole, including the starttime that
    // changeBuff adds to it.
    client.buffDefs[buffId] = std::move(def);
}

void MapMessages::changeBuff(NetClient& client, int sourceId, int buffId, int opcode, double remain)
{
    ValueMap record;
    record["srcid"] = Value(sourceId);
    record["buffid"] = Value(buffId);
    record["opcode"] = Value(opcode);
    record["remain"] = Value(remain);
    const auto def = client.buffDefs.find(buffId);
    if (def == client.buffDefs.end()) return;
    const auto timemax = def->second.find("timemax");
    const int most = timemax == def->second.end() ? 0 : timemax->second.asInt();
    if (opcode != 0 && most > 0) {
        // The moment the buff began, worked back from what remains: at clock 1000 with timemax 60
        // and 20 remaining it is 960, so 40 have passed.
        def->second["starttime"] = Value(SystemUtil::getTime() + remain - double(most));
    } else {
        def->second["starttime"] = Value(0);
    }
    // A change with opcode 0 is stored too. The record then stays in the table, and
    // NetClient::isNetBuff reports the buff as off.
    client.buffInfo[sourceId][buffId] = std::move(record);
    if (PixesAvatar* avatar = avatarOf(uint32_t(sourceId))) avatar->handleBuffChange(buffId);
    NetClient::raiseEvent(NetClient::EVENT_BUFF_CHANGE, sourceId, buffId, 0);
}

void MapMessages::buffChange(NetClient& client, ByteArray& msg)
{
    const int sourceId = msg.readInt();
    const int buffId = msg.readInt();
    const int opcode = msg.readInt();
    const double remain = msg.readDouble();
    changeBuff(client, sourceId, buffId, opcode, remain);
}

void MapMessages::buffList(NetClient& client, ByteArray& msg)
{
    const int sourceId = msg.readInt();
    const int count = msg.readInt();
    // A count above what the message holds ends at the last whole entry, and a negative one reads
    // none.
    for (int i = 0; i < count && msg.getAvailable() >= BUFF_ENTRY_SIZE; ++i) {
        const int buffId = msg.readInt();
        const double remain = msg.readDouble();
        // List entries carry no opcode, so 1 stands for a buff that is on. Buffs that the list
        // does not name keep their records.
        changeBuff(client, sourceId, buffId, 1, remain);
    }
}
