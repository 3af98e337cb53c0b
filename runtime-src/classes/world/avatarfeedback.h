#pragma once
// The floating combat feedback of an avatar: damage and heal numbers in
// bitmap fonts, the revive, status and miss pictures, each removing itself
// when its motion ends. PixesAvatar delegates to these. Main thread only.

class PixesAvatar;

class AvatarFeedback {
public:
    static void showHpMpChange(PixesAvatar& avatar, int value, int kind, unsigned attackerId, int delay, int hitKind);
    static void showMiss(PixesAvatar& avatar);
};
