// Server messages with arbitrary bodies: the first input byte picks one of
// the codes the client decodes (or, past them, takes the next two bytes as
// the code), the rest is the body. The world holds an own role, a player, a
// monster, an item and a trap, with statuses, buffs and a map, so every
// handler reaches its record, avatar and table paths; each input gets it
// afresh and leaves none of it behind. The cursor must end inside the
// message and never before its code. Seeds: the build writes one message of
// every code (tools/loopbackgame/netmessageseeds.cpp).

#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "cocos2d.h"
#include "core/bytearray.h"
#include "fuzzsupport.h"
#include "net/netclient.h"
#include "net/netghost.h"
#include "scripting/lua/luaengine.h"
#include "world/ghostmanager.h"
#include "world/pixesmap.h"

using fuzzsupport::require;

namespace {

const uint16_t kCodes[] = {0x7003, 0x7031, 0x7032, 0x7041, 0x7042, 0x7046, 0x7062, 0x70C2, 0x7F00, 0x7F01,
                           0x7F03, 0x7F04, 0x7F05, 0x7F07, 0x7F11, 0x7F15, 0x7F18, 0x7F19, 0x7F22, 0x7F28,
                           0x7F29, 0x7F30, 0x7F39, 0x7F40, 0x7F41, 0x7F42, 0x7F44, 0x7F47, 0x7F54, 0x7F57,
                           0x7F64, 0x7F66, 0x7FA2, 0x7FA5, 0x7FAD, 0x7FB1, 0x7FB2, 0x7FB7, 0x7FF2};
constexpr size_t kCodeCount = sizeof kCodes / sizeof kCodes[0];

void addGhost(NetClient* client, uint32_t id, int type)
{
    auto record = std::make_unique<NetGhost>();
    record->setNetAttr(NetGhost::ATTR_ID, int(id));
    record->setNetAttr(NetGhost::ATTR_TYPE, type);
    record->setNetAttr(NetGhost::ATTR_X, 2);
    record->setNetAttr(NetGhost::ATTR_Y, 3);
    client->addNetGhost(record.release(), id);
}

void populate(NetClient* client)
{
    addGhost(client, 9, GHOST_TYPE_MAIN_PLAYER);
    client->mainId = 9;
    client->mainGhost = client->getGhostByID(9);
    addGhost(client, 5, GHOST_TYPE_PLAYER);
    addGhost(client, 6, GHOST_TYPE_MONSTER);
    addGhost(client, 7, GHOST_TYPE_ITEM);
    addGhost(client, 8, GHOST_TYPE_TRAP);
    client->statusInfo[6][16]["dura"] = cocos2d::Value(1.0);
    client->buffInfo[5][30]["opcode"] = cocos2d::Value(1);
    client->buffDefs[30]["timemax"] = cocos2d::Value(100);
    static const unsigned char kMap[] = {4, 0, 0, 0, 0, 0, 8, 0, 8, 0, 0, 64, 0, 0, 0};
    auto map = std::make_unique<PixesMap>();
    map->loadMapData(kMap, sizeof kMap);
    client->changeMap(map.release());
}

// Leaves nothing of an input's world behind: the records and their objects,
// the tables, the map, and the sequencers a cast made (nothing steps them
// here). An input then frees all it allocated, so libFuzzer's leak check,
// which scans the whole heap, runs only when something really leaks.
void clear(NetClient* client)
{
    client->remAllNetGhost();
    client->initClient();
    client->changeMap(nullptr);
    GhostManager* ghosts = GhostManager::getInstance();
    ghosts->remAllSkill();
    ghosts->remAllEffect();
    // What the avatars made and released waits in the autorelease pool,
    // which a frame would drain.
    cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace

// The script engine, as the game always has it, is made once before any
// input. Its bindings' records are held from LuaJIT's own memory, which
// LeakSanitizer does not scan, so they are made with leak checking off.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    __lsan_disable();
    cocos2d::LuaEngine::getInstance();
    __lsan_enable();
    return fuzzsupport::quietLog();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // One message buffer for the process, written afresh for each input.
    static const std::unique_ptr<ByteArray> msg = ByteArray::build(ByteArray::MAX_LEN);
    msg->clean();
    size_t at = 1;
    if (data[0] < kCodeCount) {
        msg->writeShort(int16_t(kCodes[data[0]]));
    } else if (size >= 3) {
        msg->writeShort(int16_t(data[1] | data[2] << 8));
        at = 3;
    } else {
        return 0;
    }
    for (; at < size && msg->getLen() < ByteArray::MAX_LEN; ++at) msg->writeUByte(data[at]);
    const int length = msg->getLen();
    msg->setPos(0);

    NetClient* client = NetClient::getInstance();
    populate(client);
    client->handleNetMsg(msg.get());
    require(msg->getPos() >= 2 || length < 2);
    require(msg->getPos() <= length);
    clear(client);
    return 0;
}
