#pragma once
// The floating combat feedback of an avatar: damage and heal numbers in
// bitmap fonts, the revive, status and miss pictures, each hung on the root
// sprite and removing itself when its motion ends. PixesAvatar delegates to
// these. Main thread only.

#include <string>

#include "cocos2d.h"

class PixesAvatar;

class AvatarFeedback {
public:
    // Numbers above this are not shown.
    static constexpr int LARGEST_SHOWN = 888888888;

    // value: the HP change (negative for damage); kind 1 and 11 to 15 show
    // their picture instead of a number; delay in milliseconds; hitKind picks
    // the damage font. attackerId has no effect.
    static void showHpMpChange(PixesAvatar& avatar, int value, int kind, unsigned attackerId, int delay, int hitKind);
    static void showMiss(PixesAvatar& avatar);

    // The bitmap font of a damage of this hit kind, or of a heal; and the text shown.
    static const char* fontOf(int value, int hitKind);
    static std::string textOf(int value, int hitKind);

private:
    // Feedback starts higher while a blood bar or a mount is in the way.
    static bool raised(PixesAvatar& avatar);
    // A picture at start that rises by firstRise, then fades while rising to secondRise.
    static void floatPicture(PixesAvatar& avatar, const char* path, const cocos2d::Vec2& start, int zOrder,
                             float firstRise, float secondRise);
    static void runNumberMotions(cocos2d::Label* label, int dir, int delay, bool critical, bool cut);
};
