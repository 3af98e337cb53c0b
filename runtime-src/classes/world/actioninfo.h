#pragma once
// One avatar action, queued or being performed: ten unsigned 64-bit slots.
//   0 state (ActionState)      5 target ghost id of a skill
//   1 direction                6 skill id (effect id)
//   2 skill kind               7 forced-run flag
//   3, 4 target cell x, y      8 skill extra value
//                              9 creation time, game-clock milliseconds
// Unwritten slots are 0.

#include <array>
#include <cstdint>

#include "scripting/lua/luatrackedobject.h"

// Slot 0 of an action and the avatar's current state. The state is also the
// last two decimal digits of a body part's animation file id.
enum ActionState : int {
    ACTION_STAND = 0,
    ACTION_WALK = 1,
    ACTION_RUN = 2,
    ACTION_FIGHT_STAND = 3,  // shown, never queued
    ACTION_ATTACK = 4,
    ACTION_CAST = 5,
    ACTION_HURT = 6,
    ACTION_DEAD = 7,
    // Counts as idle when an action is queued.
    ACTION_IDLE = 10,
};

class ActionInfo : public cocos2d::LuaTrackedObject {
public:
    static constexpr unsigned SLOT_COUNT = 10;

    enum Slot : unsigned {
        SLOT_STATE = 0,
        SLOT_DIR = 1,
        SLOT_SKILL_KIND = 2,
        SLOT_X = 3,
        SLOT_Y = 4,
        SLOT_TARGET = 5,
        SLOT_SKILL_ID = 6,
        SLOT_FORCED_RUN = 7,
        SLOT_SKILL_EXTRA = 8,
        SLOT_TIME = 9,
    };

    // Every slot 0 but the direction, stored zero-extended (-1 becomes 4294967295).
    explicit ActionInfo(int dir);

    // An index above 9 is ignored.
    virtual void setInfo(unsigned index, uint64_t value);
    // The low 32 bits of the slot; 0 for an index above 9.
    virtual int getInfo(unsigned index) const;
    // The whole slot; 0 for an index above 9.
    uint64_t getSlot(unsigned index) const;

private:
    std::array<uint64_t, SLOT_COUNT> slots{};
};
