#pragma once
// The client's view of the game in progress: the own role, every ghost the
// server announced (their NetGhost records, shared with the world objects
// made for them), the current map, the status and buff tables, the client
// attributes through which the movement requests, their acknowledgements and
// the own avatar's move check talk, and the queries and coordinate
// conversions over all of it. Received messages are dispatched here: the
// ghost, map, status and buff messages are applied natively (GhostMessages,
// MapMessages); every other code, a handled code whose body was missing, and
// every code the scripts listen to are handed to the scripts as script event
// 4 with the receive buffer, its cursor on the message code.
//
// The ghost table is walked in ascending id order, so query results repeat.
// A ghost's world object (GhostManager) is asked for when its record is stored
// and removed before the record is let go. A removed record and a replaced
// map (taken off its layer at once) go to DeferredDelete: removed from inside
// a script they are freed when the frame ends, so native code that raised the
// script finds them still readable; code that holds the map re-reads getMap
// after a script call. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "cocos2d.h"
#include "core/livenesstoken.h"

class ByteArray;
class NetGhost;
class PixesMap;

class NetClient {
public:
    static constexpr int CLIENT_ATTR_COUNT = 9;
    static constexpr int EVENT_NET_MESSAGE = 4;
    static constexpr int EVENT_GHOST_POINTS = 29;
    static constexpr int EVENT_GHOST_GONE = 30;
    static constexpr int EVENT_BUFF_CHANGE = 39;
    static constexpr int16_t CODE_WALK = 0x7030;
    static constexpr int16_t CODE_RUN = 0x7040;
    // Client attributes of the movement requests and acknowledgements.
    enum ClientAttrIndex : uint16_t {
        CLIENT_REQUESTED_X = 0,
        CLIENT_REQUESTED_Y = 1,
        CLIENT_CONFIRMED_X = 2,
        CLIENT_CONFIRMED_Y = 3,
        CLIENT_CONFIRMED_DIR = 4,
        CLIENT_SENT_SEQUENCE = 5,
        CLIENT_ACKED_SEQUENCE = 6,
    };
    // Where a direction from the wire is out of range, the avatar faces this way.
    static constexpr int FALLBACK_DIRECTION = 4;
    // A ghost with this buff switched on (opcode > 0) is left out of getNearGhost.
    static constexpr int BUFF_NOT_NEAR = 30301;

    static NetClient* getInstance();

    NetClient();
    ~NetClient();
    NetClient(const NetClient&) = delete;
    NetClient& operator=(const NetClient&) = delete;

    // Resets the counters and the client attributes, deletes the map, forgets
    // the own role's record and empties the status, buff and map-record
    // tables; the time base becomes now. The ghosts and listen marks stay.
    void initClient();
    // Game-clock milliseconds since the last initClient.
    uint32_t getSkipTime() const;

    // Reads the 16-bit code at the cursor and applies the message; hands it
    // to the scripts (cursor back on the code) when nothing past the code was
    // read or the code is listened. Afterwards the cursor is where the script
    // stopped reading, but never before the end of what the native side read.
    // A null msg is refused.
    void handleNetMsg(ByteArray* msg);

    // Loads "map/<mapFile>.mapo" into a new map. The current map stays until
    // the load ends; then a loaded map becomes current (minimap id and switch
    // bits applied) or, on failure, no map is; either way the own avatar is
    // force-moved to (x, y, dir). A load overtaken by a later enterMap or an
    // initClient is dropped whole. A file name that PixesMap::isPlainMapFile
    // refuses (empty, longer than 255 bytes, "." or "..", a slash, a
    // backslash or a control byte) fails the load.
    void enterMap(const std::string& mapId, const std::string& mapName, const std::string& mapFile, int x, int y,
                  int dir, int minimapId, int switchBits);
    // A map is loading for the latest enterMap.
    bool isMapLoading() const { return loadingMap != nullptr; }

    // A direction from the wire: 0..7 stays, anything else becomes
    // FALLBACK_DIRECTION (logged once per process, not once per message).
    static int wireDirection(int dir);
    // Raises script event id with (a, b, c) when the scripts registered it.
    static void raiseEvent(int id, int a, int b, int c);

    // Stores the record under id and asks GhostManager for its world object: a
    // record already held by shared ownership is shared, any other is owned
    // from then on. A present id or a null record changes nothing and the
    // caller keeps the record.
    void addNetGhost(NetGhost* ghost, uint32_t id);
    // Removes the world object (also when no record exists), then the record.
    // Removing the own role's id forgets the own role.
    void remNetGhostByID(uint32_t id);
    // Removes every world object and record and forgets the own role.
    void remAllNetGhost();
    NetGhost* getGhostByID(uint32_t id) const;
    NetGhost* getMainGhost() const { return mainGhost; }

    PixesMap* getMap() const { return map.get(); }
    // Lets go of the current map (off its layer at once) and keeps the given
    // one (owned; null leaves none). Given the current map itself, changes
    // nothing.
    void changeMap(PixesMap* newMap);

    // A code marked true is also handed to the scripts after native handling.
    void setNetMsgListen(int16_t code, bool on);
    bool isNetMsgListened(int16_t code) const;

    // Indexes of 9 or more read 0 and are not written.
    int getClientAttr(uint16_t index) const;
    void setClientAttr(uint16_t index, int value);

    // Movement requests to (x, y), written into the connection manager's send
    // buffer and sent: client attribute 5 (the move sequence) grows by one and
    // goes out with the request, then the cell becomes client attributes 0
    // and 1. Without a connection nothing is sent, but both still count.
    void Walk(int dir, int x, int y);
    void Run(int dir, int x, int y);

    // Queries. Type 0 matches every ghost; skipDead leaves out dead monsters
    // (flag 26 set, or HP as a 64-bit integer <= 0); id lists hold attribute 0.
    NetGhost* findGhostByName(const std::string& name, bool skipDead) const;
    cocos2d::ValueVector getGhostAtPos(int x, int y, int type, bool skipDead) const;
    // The 3 x 3 cells around and including (x, y).
    cocos2d::ValueVector getGhostsAroundPos(int x, int y, int type, bool skipDead) const;
    // Every ghost of the type, less those whose buff 30301 has opcode > 0.
    cocos2d::ValueVector getNearGhost(int type, bool skipDead) const;
    // Nearest to the own role; ties go to the lower id; null when none matches.
    NetGhost* getNearestGhost(int type, bool skipDead) const;
    NetGhost* getNearestGhostByName(const std::string& name, bool skipDead) const;
    // The nearest item on the ground; the argument is not used.
    NetGhost* getNearestItem(int ignored = 0) const;
    // A ghost of the type that is not a dead monster stands on (x, y).
    bool isGhostAtPos(int x, int y, int type) const;
    // a strictly nearer to the own role than b; false without an own role or
    // when either is null.
    bool isGhostNearToMainRole(NetGhost* a, NetGhost* b) const;

    // Copies; an empty map when absent (or when the is-test fails).
    cocos2d::ValueMap getStatusInfo(int id, int statusId) const;
    std::map<int, cocos2d::ValueMap> getNetStatuses(int id) const;
    // The record exists and its "dura", as an integer, is above 0.
    bool isNetStatus(int id, int statusId) const;
    cocos2d::ValueMap getBuffInfo(int id, int buffId) const;
    std::map<int, cocos2d::ValueMap> getNetBuffs(int id) const;
    // The record exists and its "opcode", as an integer, is not 0.
    bool isNetBuff(int id, int buffId) const;
    cocos2d::ValueMap getBuffDef(int buffId) const;

    // Cell (x, y) to map pixels (48 x, H - 32 y), H the map's pixel height;
    // the zero vector without a map.
    cocos2d::Vec2 logicPosToPixesPos(uint32_t x, uint32_t y) const;
    // Map pixels to the cell (x / 48, (H - y) / 32), each truncated toward
    // zero; the zero vector without a map.
    cocos2d::Vec2 pixesPosToLogicPos(float x, float y) const;

    // Game-clock milliseconds at the last initClient.
    double timeBase = 0.0;
    // frameCounter when the last movement acknowledgement arrived.
    int lastAckFrame = 0;
    // Frames since initClient, counted by the game scene.
    int frameCounter = 0;
    // The own role: its id (0 for none) and its record. The ghost table holds
    // the record; every removal from the table (remNetGhostByID,
    // remAllNetGhost) and initClient clear this first, so it never outlives it.
    uint32_t mainId = 0;
    NetGhost* mainGhost = nullptr;
    int clientAttr[CLIENT_ATTR_COUNT] = {};

    // Filled by the status, buff and map messages. Keyed by ghost id, then
    // by status or buff id.
    std::unordered_map<int, std::map<int, cocos2d::ValueMap>> statusInfo;
    std::unordered_map<int, std::map<int, cocos2d::ValueMap>> buffInfo;
    std::unordered_map<int, cocos2d::ValueMap> buffDefs;
    // Second strings received with each first string of a map record.
    std::unordered_map<std::string, std::set<std::string>> mapRecords;

private:
    // Walk and Run: the same steps, the fields in the order of the code.
    void sendMove(int16_t code, int dir, int x, int y);
    // The record counts as dead for the queries' dead filter.
    static bool isDeadMonster(const NetGhost* ghost);
    static bool matchesType(const NetGhost* ghost, int type);
    // Walks the ghosts of the type (less dead monsters when skipDead) in id order.
    template <class Fn>
    void forEachMatch(int type, bool skipDead, Fn&& fn) const;
    cocos2d::ValueVector idsWhere(int type, bool skipDead, const std::function<bool(const NetGhost*)>& keep) const;
    NetGhost* nearestWhere(int type, bool skipDead, const std::function<bool(const NetGhost*)>& keep) const;

    // Off its layer, out of the scripts' reach, freed now or when the frame ends.
    static void retireMap(std::unique_ptr<PixesMap> old);
    // The enter-map completion of one load; stale when the generation moved on.
    void onMapLoaded(uint32_t generation, PixesMap* loaded, bool ok, int x, int y, int dir, int minimapId,
                     int switchBits);

    std::unique_ptr<PixesMap> map;
    // The map of the latest enterMap until its load ends.
    std::unique_ptr<PixesMap> loadingMap;
    // Moves on with every enterMap and initClient.
    uint32_t enterMapGeneration = 0;
    std::map<uint32_t, std::shared_ptr<NetGhost>> ghosts;
    std::unordered_map<int16_t, bool> listen;
    // A load's completion watches this: a client the scripts made can be
    // collected while the map it was loading waits for the frame's end.
    LivenessToken liveness;
};
