#pragma once
// What buffs do to an avatar: the effect resources of the table tint it,
// change its opacity, hide it (stealth) or lock the own player's actions;
// every other resource hangs a named effect animation on the root sprite.
// PixesAvatar delegates to these; the state stays in the avatar. Main thread only.

#include <cstdint>
#include <string>

#include "cocos2d.h"

class PixesAvatar;

class AvatarBuffs {
public:
    // Applies the ghost's stored record of buffId, whether the buff is going
    // on or off (opcode 0).
    static void handleBuffChange(PixesAvatar& avatar, int buffId);
    // handleBuffChange for every buff record of the avatar's ghost.
    static void reapplyAll(PixesAvatar& avatar);
    static void addEffect(PixesAvatar& avatar, const std::string& name, int effectId, int zOrder,
                          cocos2d::Vec2 position, uint16_t dir, int loops, int delay, bool additive);

private:
    // Applies a resource of the table; false for any other.
    static bool applyOwnResource(PixesAvatar& avatar, int effres, int opcode);
};
