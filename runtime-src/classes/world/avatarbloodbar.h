#pragma once
// The blood bar above an avatar and its "show_blood" tick, which keeps the
// HP percentage current, hides avatars under a stealth buff and takes the bar
// off a dead avatar. PixesAvatar delegates to these; the state stays in the
// avatar. Main thread only.

#include <cstdint>

class PixesAvatar;

class AvatarBloodBar {
public:
    static constexpr const char* TICK_KEY = "show_blood";

    static void showBloodBar(PixesAvatar& avatar);
    // Brings the bar up to date: takes it off a dead avatar, otherwise shows
    // the HP once the last injury's damage is due.
    static void refresh(PixesAvatar& avatar);
    // hp / maxHp as a percentage in [0, 100]; 0 for a maximum of 0 or less.
    static float percentOf(double hp, int64_t maxHp);

private:
    static void onTick(PixesAvatar& avatar);
};
