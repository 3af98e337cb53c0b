#pragma once
// The blood bar above an avatar and its "show_blood" tick, which keeps the
// HP percentage current and takes the bar off a dead avatar. PixesAvatar
// delegates to these; the state stays in the avatar. Main thread only.

class PixesAvatar;

class AvatarBloodBar {
public:
    static constexpr const char* TICK_KEY = "show_blood";

    static void showBloodBar(PixesAvatar& avatar);
};
