#pragma once
// What buffs do to an avatar (tints, opacity, stealth, the action lock) and
// the named effect animations on its root sprite. PixesAvatar delegates to
// these; the state stays in the avatar. Main thread only.

#include <cstdint>
#include <string>

#include "cocos2d.h"

class PixesAvatar;

class AvatarBuffs {
public:
    static void handleBuffChange(PixesAvatar& avatar, int buffId);
    // handleBuffChange for every buff record of the avatar's ghost.
    static void reapplyAll(PixesAvatar& avatar);
    static void addEffect(PixesAvatar& avatar, const std::string& name, int effectId, int zOrder,
                          cocos2d::Vec2 position, uint16_t dir, int loops, int delay, bool additive);
    static void remEffect(PixesAvatar& avatar, const std::string& name);
};
