/*
 * Decodes the server's messages about world objects, stores their values as numbered attributes of
 * NetGhost records and then tells the matching avatar or item on the map. Each handler reads its
 * fields from a forward-moving buffer, so the order of the reads is the wire format. Records
 * belong to the NetClient and avatars to the GhostManager; both are looked up by the same id and
 * either may be absent. As a rule the record is written first, so avatars and scripts called
 * afterwards see the new values. Such calls may reach scripts that remove objects, so pointers are
 * not kept across them without a new look-up.
 */
#include "net/ghostmessages.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>

#include "cocos2d.h"
#include "core/bytearray.h"
#include "core/luaeventlistener.h"
#include "core/systemutil.h"
#include "net/netclient.h"
#include "net/netghost.h"
#include "world/ghostmanager.h"
#include "world/pixesavatar.h"
#include "world/pixesitem.h"
#include "world/pixesmainavatar.h"

namespace {

// Null when the id has no avatar, which callers must test. The cast keeps the bits of the id, as
// the manager looks it up as a signed number.
PixesAvatar* avatarOf(uint32_t id) { return GhostManager::getInstance()->getPixesAvatarByID(int(id)); }

// Reads one i32 into each of the attributes, in order.
void readInts(NetGhost& record, ByteArray& msg, std::initializer_list<uint16_t> ids)
{
    // The list is the wire order, not a set: swapping two ids would swap their values without any
    // error.
    for (const uint16_t id : ids) record.setNetAttr(id, int(msg.readInt()));
}

// As readInts, skipping the writes when there is no record.
void readInts(NetGhost* record, ByteArray& msg, std::initializer_list<uint16_t> ids)
{
    // The value is read before the record is tested, so the fields behind it stay aligned even for
    // an unknown id.
    for (const uint16_t id : ids) {
        const int value = msg.readInt();
        if (record) record->setNetAttr(id, value);
    }
}

// Callers pass a read as the value argument. It is evaluated before the call, so the field is
// consumed even when record is null.
void setInt(NetGhost* record, uint16_t id, int value)
{
    if (record) record->setNetAttr(id, value);
}

void setCell(NetGhost* record, int x, int y, int dir)
{
    if (!record) return;
    record->setNetAttr(NetGhost::ATTR_X, x);
    record->setNetAttr(NetGhost::ATTR_Y, y);
    record->setNetAttr(NetGhost::ATTR_DIR, dir);
}

// Calls a title function of the scripts with the avatar's name holder.
void showTitle(const char* function, PixesAvatar* avatar)
{
    // Without an avatar or a name holder there is nothing to attach a title to, and the script is
    // not called.
    cocos2d::Sprite* holder = avatar ? avatar->getNameSprite() : nullptr;
    if (!holder) return;
    LuaEventListener::doLuaFuncByIOS(function, avatar->getNetGhost()->NetAttr(NetGhost::ATTR_ID).asInt(), holder,
                                     "cc.Sprite", "");
}

} // namespace

// True says that the code belongs here, even if the id in the message turned out to be unknown.
// For any other code msg is left unread. A negative code becomes 32768 or more through the cast
// and matches no case.
bool GhostMessages::handle(NetClient& client, int16_t code, ByteArray& msg)
{
    switch (uint16_t(code)) {
    case 0x7003:
        ownRole(client, msg);
        break;
    case 0x7032:
        walk(client, msg);
        break;
    case 0x7042:
        run(client, msg);
        break;
    case 0x7046:
        position(msg);
        break;
    case 0x7062:
        turn(client, msg);
        break;
    case 0x70C2:
        useSkill(msg);
        break;
    case 0x7F01:
        announce(client, msg);
        break;
    case 0x7F03:
        leave(client, msg);
        break;
    case 0x7F04:
        injury(msg);
        break;
    case 0x7F05:
        die(msg);
        break;
    case 0x7F07:
        lookChange(client, msg);
        break;
    case 0x7F11:
        points(client, msg);
        break;
    case 0x7F15:
        forcedPosition(client, msg);
        break;
    case 0x7F18:
        ownGuild(client, msg);
        break;
    case 0x7F19:
        guild(client, msg);
        break;
    case 0x7F22:
        revive(client, msg);
        break;
    case 0x7F30:
        npcFlags(client, msg);
        break;
    case 0x7F39:
        itemName(client, msg);
        break;
    case 0x7F40:
        attrs29And28(client, msg);
        break;
    case 0x7F41:
        monsterTitle(client, msg);
        break;
    case 0x7F44:
        pointsAndLevels(client, msg);
        break;
    case 0x7F47:
        castSkill(msg);
        break;
    case 0x7F57:
        playerTitles(client, msg);
        break;
    case 0x7F66:
        attrs27And36(client, msg);
        break;
    case 0x7FA2:
        miss(msg);
        break;
    case 0x7FA5:
        speeds(client, msg);
        break;
    case 0x7FAD:
        attrs48And49(client, msg);
        break;
    default:
        return false;
    }
    return true;
}

// Starts a new set of records: the old ones go first, then the player's own record is built and
// filed. Until it is handed to the client the unique_ptr owns it, so the early return frees it.
void GhostMessages::ownRole(NetClient& client, ByteArray& msg)
{
    client.remAllNetGhost();
    auto record = std::make_unique<NetGhost>();
    record->setNetAttr(NetGhost::ATTR_TYPE, int(GHOST_TYPE_MAIN_PLAYER));
    record->setNetAttr(NetGhost::ATTR_NAME, msg.readString());
    record->setNetAttr(35, msg.readString());
    const uint32_t id = msg.readUInt();
    record->setNetAttr(NetGhost::ATTR_ID, int(id));
    readInts(*record, msg, {7, 8, 9, 2, 3, 5, 60, 59, 61, 62, 63, 64, 65, 4});
    // readInts stores the plain wire value, so the direction is converted in place afterwards.
    record->setNetAttr(NetGhost::ATTR_DIR, NetClient::wireDirection(record->NetAttr(NetGhost::ATTR_DIR).asInt()));
    record->setNetValue(6, cocos2d::Value(msg.readDouble()));
    readInts(*record, msg, {22});
    record->setNetAttr(NetGhost::ATTR_HP, msg.readInt64());
    record->setNetAttr(13, msg.readInt64());
    readInts(*record, msg, {14, 15, 16, 24, 25});
    record->setNetAttr(34, msg.readString());
    readInts(*record, msg, {19, 20, 21, 27});
    // A script reached from the removal above may have filed a record under
    // the id: that one stays and this one is dropped.
    if (client.getGhostByID(id)) return;
    // The main id and pointer are set before filing, so code reached from addNetGhost already
    // finds the main player. The pointer must also be taken before release(), which empties the
    // unique_ptr.
    client.mainId = id;
    client.mainGhost = record.get();
    client.addNetGhost(record.release(), id);
}

// Builds the complete record before it is filed, because adding it can create the world object,
// which then finds all attributes in place.
void GhostMessages::announce(NetClient& client, ByteArray& msg)
{
    auto record = std::make_unique<NetGhost>();
    const uint32_t id = msg.readUInt();
    record->setNetAttr(NetGhost::ATTR_ID, int(id));
    const int type = msg.readUShort();
    record->setNetAttr(NetGhost::ATTR_TYPE, type);
    record->setNetAttr(NetGhost::ATTR_NAME, msg.readString());
    record->setNetAttr(35, msg.readString());
    readInts(*record, msg, {2, 3, 5, 59, 4});
    record->setNetAttr(NetGhost::ATTR_X, int(msg.readUShort()));
    record->setNetAttr(NetGhost::ATTR_Y, int(msg.readUShort()));
    record->setNetAttr(NetGhost::ATTR_DIR, NetClient::wireDirection(msg.readUByte()));
    const double hp = msg.readInt64();
    record->setNetAttr(NetGhost::ATTR_HP, hp);
    // An object announced without hit points starts out dead. This flag lets a later message with
    // positive hit points trigger the revival in points().
    if (hp <= 0.0) record->setNetAttr(NetGhost::ATTR_DEAD, true);
    record->setNetAttr(13, msg.readInt64());
    record->setNetAttr(17, int(msg.readUByte()));
    // Both branches consume one byte, but with a different sign and target: 0xFF becomes 255 in
    // attribute 46 for a monster and -1 in attribute 18 for anything else.
    if (type == GHOST_TYPE_MONSTER) {
        record->setNetAttr(46, int(msg.readUByte()));
    } else {
        record->setNetAttr(18, int(msg.readByte()));
    }
    readInts(*record, msg, {19, 20});
    record->setNetAttr(23, int(msg.readUByte()));
    readInts(*record, msg, {44, 27, 50, 54, 55, 56, 57, 58, 60, 61, 62, 63, 64, 65});
    record->setNetAttr(11, msg.readFloat());
    // A present id keeps its record; the new one is dropped. Decided before
    // the client files it: the scripts its world object calls may remove it.
    if (client.getGhostByID(id)) return;
    client.addNetGhost(record.release(), id);
}

// The avatar is notified while its record still exists, then the record goes, and the event comes
// last so that its listeners see the state after the removal. All of this also runs for an id
// without a record.
void GhostMessages::leave(NetClient& client, ByteArray& msg)
{
    const uint32_t id = msg.readUInt();
    client.statusInfo.erase(int(id));
    client.buffInfo.erase(int(id));
    if (PixesAvatar* avatar = avatarOf(id)) avatar->handleNotifyMapBye();
    client.remNetGhostByID(id);
    NetClient::raiseEvent(NetClient::EVENT_GHOST_GONE, int(id), 0, 0);
}

// Each field gets its own statement because C++ does not fix the order in which function arguments
// are evaluated. Here the direction follows x; in run() it comes last, so the two readers are not
// interchangeable.
void GhostMessages::walk(NetClient& client, ByteArray& msg)
{
    const int x = msg.readUShort();
    const int dir = NetClient::wireDirection(msg.readUByte());
    const uint32_t id = msg.readUInt();
    const int y = msg.readUShort();
    setCell(client.getGhostByID(id), x, y, dir);
    if (PixesAvatar* avatar = avatarOf(id)) avatar->handleNotifyWalk(dir, x, y);
}

// The record takes the target cell at once, before the avatar is told to run there.
void GhostMessages::run(NetClient& client, ByteArray& msg)
{
    const int x = msg.readUShort();
    const uint32_t id = msg.readUInt();
    const int y = msg.readUShort();
    const int dir = NetClient::wireDirection(msg.readUByte());
    setCell(client.getGhostByID(id), x, y, dir);
    if (PixesAvatar* avatar = avatarOf(id)) avatar->handleNotifyRun(dir, x, y, false);
}

// Passes the values to the avatar only; no record is changed by this method.
void GhostMessages::position(ByteArray& msg)
{
    const uint32_t id = msg.readUInt();
    const double time = msg.readDouble();
    const int value = msg.readInt();
    const int x = msg.readUShort();
    const int y = msg.readUShort();
    // Truncated toward zero; a time no 64-bit integer holds counts as 0.
    const int64_t whole = std::isfinite(time) && std::fabs(time) < 9.2e18 ? int64_t(time) : 0;
    if (PixesAvatar* avatar = avatarOf(id)) avatar->handleNotifyPosition(whole, value, x, y);
}

// Changes the record only; no avatar method is called.
void GhostMessages::turn(NetClient& client, ByteArray& msg)
{
    const uint32_t id = msg.readUInt();
    const int dir = NetClient::wireDirection(msg.readUByte());
    setInt(client.getGhostByID(id), NetGhost::ATTR_DIR, dir);
}

void GhostMessages::useSkill(ByteArray& msg)
{
    const uint32_t id = msg.readUInt();
    const int kind = msg.readUShort();
    const int x = msg.readUShort();
    const int y = msg.readUShort();
    const uint32_t target = msg.readUInt();
    const int skill = msg.readInt();
    const int flag = msg.readUByte();
    // A negative direction means "face the target" and stays.
    const int wire = msg.readByte();
    // The byte is read as signed for this test: 0xFF arrives as -1 and is passed on unchanged,
    // while 0 and above are converted like other wire directions.
    const int dir = wire < 0 ? wire : NetClient::wireDirection(wire);
    if (PixesAvatar* avatar = avatarOf(id)) avatar->handleNotifyUseSkill(kind, x, y, int(target), skill, flag, dir);
}

// Finds the record through the avatar instead of the client, so without an avatar the whole
// message is dropped, hit points included.
void GhostMessages::injury(ByteArray& msg)
{
    const uint32_t id = msg.readUInt();
    const double hp = msg.readInt64();
    const int first = msg.readInt();
    const double second = msg.readInt64();
    const int time = msg.readInt();
    const uint32_t third = msg.readUInt();
    const int fourth = msg.readInt();
    const int fifth = msg.readInt();
    PixesAvatar* avatar = avatarOf(id);
    if (!avatar) return;
    if (NetGhost* record = avatar->getNetGhost()) {
        // A double: epoch seconds in a float would be off by up to a minute.
        record->setNetAttr(51, SystemUtil::getTime() / 1000.0 + time / 1000.0);
        record->setNetAttr(NetGhost::ATTR_HP, hp);
        record->setNetAttr(48, first);
    }
    // Converting a double outside the 64-bit range is undefined in C++. The limit 9.2e18 lies just
    // below 2^63, about 9.223e18; anything beyond it, infinite or not a number becomes 0.
    const int64_t value = std::isfinite(second) && std::fabs(second) < 9.2e18 ? int64_t(second) : 0;
    // The arguments are not in wire order: fourth goes before third. The value in first is kept
    // only as attribute 48 of the record.
    avatar->handleNotifyInjury(time, value, fourth, third, fifth);
}

// Hands the delay to the avatar and leaves the record alone.
void GhostMessages::die(ByteArray& msg)
{
    const uint32_t id = msg.readUInt();
    const int delay = msg.readInt();
    if (PixesAvatar* avatar = avatarOf(id)) avatar->handleNotifyDie(delay);
}

void GhostMessages::lookChange(NetClient& client, ByteArray& msg)
{
    // Every field is read first; the record is written afterwards.
    NetGhost fields;
    const uint32_t id = msg.readUInt();
    readInts(fields, msg, {2, 3, 4});
    const std::string name = msg.readString();
    const std::string second = msg.readString();
    readInts(fields, msg, {5, 59, 19, 20, 23, 50});
    const int attr53 = msg.readByte();
    readInts(fields, msg, {55, 56, 57, 58, 60, 61, 62, 63, 64, 65});

    NetGhost* record = client.getGhostByID(id);
    // Copied before the record is overwritten, for the comparison below. Without a record it is
    // empty, so any non-empty name counts as changed.
    const std::string oldName = record ? record->NetAttr(NetGhost::ATTR_NAME).asString() : std::string();
    if (record) {
        // Must name the same ids as the three readInts calls above. An id missing here would be
        // read and lost; an extra one would overwrite the record with a value that was never read.
        for (const uint16_t attr : {2, 3, 4, 5, 59, 19, 20, 23, 50, 55, 56, 57, 58, 60, 61, 62, 63, 64, 65}) {
            record->setNetAttr(attr, fields.NetAttr(int16_t(attr)).asInt());
        }
        record->setNetAttr(NetGhost::ATTR_NAME, name);
        record->setNetAttr(35, second);
        record->setNetAttr(53, attr53);
    }
    PixesAvatar* avatar = avatarOf(id);
    if (!avatar) return;
    // The name is redrawn only when it changed, with false for an empty one. The appearance is
    // refreshed in either case, after the record holds the new values.
    if (name != oldName) avatar->updateName(!name.empty());
    avatar->handleAvatarChange();
}

// Sets current and maximum points, revives a dead object and shows gains. All fields are read
// before the look-up; an unknown id ends the method without an effect.
void GhostMessages::points(NetClient& client, ByteArray& msg)
{
    const uint32_t id = msg.readUInt();
    const double hp = msg.readInt64();
    const uint32_t mp = msg.readUInt();
    const double maxHp = msg.readInt64();
    const uint32_t maxMp = msg.readUInt();
    const double hpChange = msg.readInt64();
    const int mpChange = msg.readInt();
    NetGhost* record = client.getGhostByID(id);
    if (!record) return;
    record->setNetAttr(NetGhost::ATTR_HP, hp);
    record->setNetAttr(14, int(mp));
    record->setNetAttr(13, maxHp);
    record->setNetAttr(15, int(maxMp));
    PixesAvatar* avatar = avatarOf(id);
    // Only the step from dead to positive hit points revives: a dead record that receives 500 is
    // cleared and its avatar told, while a living one just gets the number. The record is not used
    // after handleNotifyRelive, as scripts may have removed it.
    if (record->NetAttr(NetGhost::ATTR_DEAD).asBool() && hp > 0.0) {
        record->setNetAttr(NetGhost::ATTR_DEAD, false);
        if (avatar) avatar->handleNotifyRelive();
        // The scripts the revival reached may have removed it.
        avatar = avatarOf(id);
    }
    // One gain is enough to show both numbers: -50 hit points with +20 of the other are shown
    // together, but two losses, or a loss and 0, are not shown here.
    if (avatar && (hpChange > 0.0 || mpChange > 0)) {
        // Shown as an int: a 64-bit change is clamped into its range.
        const int hpDelta = int(std::clamp(hpChange, double(INT_MIN), double(INT_MAX)));
        avatar->showHpMpChange(hpDelta, mpChange, 0, 0, 0);
    }
}

void GhostMessages::forcedPosition(NetClient& client, ByteArray& msg)
{
    const uint32_t id = msg.readUInt();
    const int x = msg.readUShort();
    const int y = msg.readUShort();
    const int dir = NetClient::wireDirection(msg.readUByte());
    if (NetGhost* record = client.getGhostByID(id)) {
        // For the player's own record the client keeps a second copy of the cell in its attributes
        // 2 to 4, which has to move together with the record.
        if (record->NetAttr(NetGhost::ATTR_TYPE).asInt() == GHOST_TYPE_MAIN_PLAYER) {
            client.setClientAttr(2, x);
            client.setClientAttr(3, y);
            client.setClientAttr(4, dir);
        }
        setCell(record, x, y, dir);
    }
    if (PixesAvatar* avatar = avatarOf(id)) avatar->handleNotifyForceMove(dir, x, y);
}

// The message carries no id and applies to the main player. Until that record exists, the values
// are read and dropped.
void GhostMessages::ownGuild(NetClient& client, ByteArray& msg)
{
    const std::string guildName = msg.readString();
    const int value = msg.readInt();
    const std::string third = msg.readString();
    NetGhost* record = client.getMainGhost();
    if (!record) return;
    record->setNetAttr(NetGhost::ATTR_GUILD, guildName);
    record->setNetAttr(38, value);
    record->setNetAttr(39, third);
    if (PixesMainAvatar* avatar = GhostManager::getInstance()->getMainAvatar()) avatar->updateName(true);
}

void GhostMessages::guild(NetClient& client, ByteArray& msg)
{
    const uint32_t id = msg.readUInt();
    const std::string guildName = msg.readString();
    const int value = msg.readInt();
    const std::string third = msg.readString();
    NetGhost* record = client.getGhostByID(id);
    if (!record) return;
    record->setNetAttr(NetGhost::ATTR_GUILD, guildName);
    record->setNetAttr(38, value);
    record->setNetAttr(39, third);
    // The name is rebuilt after the guild attributes are stored, and then the manager decides on
    // hiding this avatar, again with the new guild in the record.
    if (PixesAvatar* avatar = avatarOf(id)) {
        avatar->updateName(true);
        GhostManager::getInstance()->setHideGuildPlayer(avatar);
    }
}

// Tells the avatar without looking at the old flag, unlike points(), which revives only a record
// marked dead.
void GhostMessages::revive(NetClient& client, ByteArray& msg)
{
    const uint32_t id = msg.readUInt();
    // Consumes a field whose value is not used.
    msg.readInt();
    if (NetGhost* record = client.getGhostByID(id)) record->setNetAttr(NetGhost::ATTR_DEAD, false);
    if (PixesAvatar* avatar = avatarOf(id)) avatar->handleNotifyRelive();
}

void GhostMessages::npcFlags(NetClient& client, ByteArray& msg)
{
    const uint32_t id = msg.readUInt();
    // Attribute 18 is the one announce() fills from a signed byte for objects other than monsters;
    // here it arrives as a full int.
    setInt(client.getGhostByID(id), 18, msg.readInt());
    if (PixesAvatar* avatar = avatarOf(id)) avatar->updateName(true);
}

void GhostMessages::itemName(NetClient& client, ByteArray& msg)
{
    const int id = msg.readInt();
    NetGhost* record = client.getGhostByID(uint32_t(id));
    readInts(record, msg, {42, 43});
    if (!record) return;
    // The id may belong to another kind of world object or to none; the cast then gives null and
    // no name is set.
    if (auto* item = dynamic_cast<PixesItem*>(GhostManager::getInstance()->getPixesGhostByID(id))) item->setItemName();
}

void GhostMessages::attrs29And28(NetClient& client, ByteArray& msg)
{
    const uint32_t id = msg.readUInt();
    NetGhost* record = client.getGhostByID(id);
    // The first value goes to 29 and the second to 28. Both are stored as int, so 4294967295
    // becomes -1.
    setInt(record, 29, int(msg.readUInt()));
    setInt(record, 28, int(msg.readUInt()));
    if (!record) return;
    if (PixesAvatar* avatar = avatarOf(id)) avatar->updateName(true);
}

void GhostMessages::monsterTitle(NetClient& client, ByteArray& msg)
{
    const uint32_t id = msg.readUInt();
    NetGhost* record = client.getGhostByID(id);
    setInt(record, 22, msg.readUShort());
    readInts(record, msg, {31, 45, 47, 32, 42});
    // Called after the attributes are stored, so the script reads the new ones. The event that
    // follows is raised even if neither record nor avatar exists.
    showTitle("show_monster_title", avatarOf(id));
    NetClient::raiseEvent(NetClient::EVENT_GHOST_POINTS, int(id), 0, 0);
}

// The maximum precedes the current value here, for hit points as well as for attributes 15 and 14,
// the reverse of the order in points(). Each read stays outside the record test, so an unknown id
// does not shift the fields.
void GhostMessages::pointsAndLevels(NetClient& client, ByteArray& msg)
{
    const uint32_t id = msg.readUInt();
    NetGhost* record = client.getGhostByID(id);
    setInt(record, 22, msg.readUShort());
    setInt(record, 24, msg.readUByte());
    setInt(record, 25, msg.readUByte());
    const double maxHp = msg.readInt64();
    const double hp = msg.readInt64();
    if (record) {
        record->setNetAttr(13, maxHp);
        record->setNetAttr(NetGhost::ATTR_HP, hp);
    }
    readInts(record, msg, {15, 14});
    setInt(record, 53, msg.readByte());
    NetClient::raiseEvent(NetClient::EVENT_GHOST_POINTS, int(id), 0, 0);
}

void GhostMessages::castSkill(ByteArray& msg)
{
    // The leading id is skipped; the caster's id, used below, comes later in the message.
    msg.readUInt();
    const int kind = msg.readInt();
    const int x = msg.readUShort();
    const int y = msg.readUShort();
    const uint32_t target = msg.readUInt();
    const uint32_t caster = msg.readUInt();
    const int effect = msg.readInt();
    int dir = 0;
    PixesAvatar* avatar = avatarOf(caster);
    NetGhost* record = avatar ? avatar->getNetGhost() : nullptr;
    // The direction stays 0 except for kind 22 cast by a living player, whose avatar supplies the
    // one it has now.
    if (record && kind == 22 && !record->NetAttr(NetGhost::ATTR_DEAD).asBool()) {
        const int type = record->NetAttr(NetGhost::ATTR_TYPE).asInt();
        if (type == GHOST_TYPE_PLAYER || type == GHOST_TYPE_MAIN_PLAYER) dir = avatar->PAttr(PixesAvatar::PATTR_DIR);
    }
    // Runs even when the caster has no avatar; the manager then gets the id with direction 0.
    GhostManager::getInstance()->castSkill(int(caster), uint16_t(kind), effect, int(target), dir, x, y, 0);
}

void GhostMessages::playerTitles(NetClient& client, ByteArray& msg)
{
    const uint32_t id = msg.readUInt();
    const std::string first = msg.readString();
    const std::string second = msg.readString();
    NetGhost* record = client.getGhostByID(id);
    if (!record) return;
    record->setNetAttr(40, first);
    record->setNetAttr(41, second);
    // Reached only with a record, since the script is expected to find the two titles stored just
    // before.
    showTitle("show_player_title", avatarOf(id));
}

void GhostMessages::attrs27And36(NetClient& client, ByteArray& msg)
{
    const uint32_t id = msg.readUInt();
    NetGhost* record = client.getGhostByID(id);
    setInt(record, 27, msg.readInt());
    // Read outside the test below, so the message is consumed to its end for an unknown id too.
    const std::string text = msg.readString();
    if (record) record->setNetAttr(36, text);
}

void GhostMessages::miss(ByteArray& msg)
{
    // Read as signed and cast back for the look-up; the bits of the id do not change.
    const int id = msg.readInt();
    if (PixesAvatar* avatar = avatarOf(uint32_t(id))) avatar->showMiss();
}

// Stores both floats without notifying the avatar. Attribute 11 is first set by announce(), so
// this replaces that value.
void GhostMessages::speeds(NetClient& client, ByteArray& msg)
{
    const uint32_t id = msg.readUInt();
    const float move = msg.readFloat();
    const float attack = msg.readFloat();
    if (NetGhost* record = client.getGhostByID(id)) {
        record->setNetAttr(10, move);
        record->setNetAttr(11, attack);
    }
}

void GhostMessages::attrs48And49(NetClient& client, ByteArray& msg)
{
    const int id = msg.readInt();
    // Passing a pointer selects the readInts overload that accepts null, so an unknown id is
    // harmless here.
    readInts(client.getGhostByID(uint32_t(id)), msg, {48, 49});
}
