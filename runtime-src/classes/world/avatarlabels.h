#pragma once
// The labels an avatar hangs on its name holder and root sprite: the name
// and guild labels (rebuilt at most once per frame for avatars whose name is
// shown) and the relive count-down. PixesAvatar delegates to these; the
// state stays in the avatar. Main thread only.

class PixesAvatar;

class AvatarLabels {
public:
    static constexpr const char* UPDATE_NAME_KEY = "update_name";
    static constexpr const char* RELIVE_KEY = "show_relive";

    static void updateName(PixesAvatar& avatar, bool show);
    static void refreshNameLabel(PixesAvatar& avatar);
    static void updateGuildName(PixesAvatar& avatar);
    static void setHideName(PixesAvatar& avatar, bool hide);
    static void showReliveTime(PixesAvatar& avatar);
    // The one-shot timer attach starts.
    static void onUpdateNameTimer(PixesAvatar& avatar);
};
