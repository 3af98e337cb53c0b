#pragma once
// The network-side record of one ghost (own player, other player, monster,
// non-player character, item, slave or trap): the attributes the server sent,
// each an engine value under its id 0..65. Its holders share it: the client
// that lists it, the world objects made for it (which read it through
// NetAttr) and, once a script handed a record it made to one of those, the
// script while it keeps the record. The last holder to let go frees it.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "base/value.h"
#include "scripting/lua/luatrackedobject.h"

// Attribute 1 of a NetGhost: what kind of ghost it is.
enum GhostType : int16_t {
    GHOST_TYPE_ANY = 0,  // in queries: every type
    GHOST_TYPE_NPC = 500,
    GHOST_TYPE_PLAYER = 501,
    GHOST_TYPE_MONSTER = 502,
    GHOST_TYPE_ITEM = 503,
    GHOST_TYPE_SLAVE = 504,
    GHOST_TYPE_TRAP = 509,
    GHOST_TYPE_MAIN_PLAYER = 999,  // set by the client for the own role
};

class NetGhost : public cocos2d::LuaTrackedObject, public std::enable_shared_from_this<NetGhost> {
public:
    // Ids 0..ATTR_COUNT-1 are stored; others are ignored on write and read false.
    static constexpr int ATTR_COUNT = 66;

    // Attribute ids that native code reads.
    static constexpr int16_t ATTR_ID = 0;
    static constexpr int16_t ATTR_TYPE = 1;
    static constexpr int16_t ATTR_X = 7;
    static constexpr int16_t ATTR_Y = 8;
    static constexpr int16_t ATTR_DIR = 9;
    static constexpr int16_t ATTR_HP = 12;
    static constexpr int16_t ATTR_DEAD = 26;
    static constexpr int16_t ATTR_NAME = 33;
    static constexpr int16_t ATTR_GUILD = 37;
    static constexpr int16_t ATTR_TOUCH_BY_PIXELS = 52;

    NetGhost() = default;

    // The script's collector dropped a record the script made and still
    // owned: freed through DeferredDelete, as a native call may still read it.
    void collectedByScript();

    // A copy of the stored value; an id outside 0..65 (a negative one
    // included), an absent id and an empty stored value read as false.
    virtual cocos2d::Value NetAttr(int16_t id) const;

    // Each stores a value of its own kind, replacing what was there.
    void setNetAttr(uint16_t id, const std::string& value);
    // A text literal is a string, not a bool.
    void setNetAttr(uint16_t id, const char* value);
    void setNetAttr(uint16_t id, int value);
    void setNetAttr(uint16_t id, float value);
    void setNetAttr(uint16_t id, double value);
    void setNetAttr(uint16_t id, bool value);
    void setNetValue(uint16_t id, const cocos2d::Value& value);

private:
    std::unordered_map<int, cocos2d::Value> values;
};
