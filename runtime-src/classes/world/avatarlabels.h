#pragma once
// The labels an avatar hangs on its name holder and root sprite: the name
// and guild labels and the relive count-down. Name labels are rebuilt from
// refreshNameLabel (every frame) once updateName has marked them dirty, and
// at most one avatar whose name is shown rebuilds per frame, so a crowd that
// turns up at once spreads its label work over frames. PixesAvatar delegates
// to these; the state stays in the avatar. Main thread only.

#include <string>

#include "cocos2d.h"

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

private:
    static void rebuildNpcName(PixesAvatar& avatar);
    static void rebuildPlayerName(PixesAvatar& avatar);
    static void rebuildOtherName(PixesAvatar& avatar);
    // The name label of the holder, in the colour when one is given; false when it cannot be made.
    static bool makeNameLabel(PixesAvatar& avatar, const std::string& text, float size, const cocos2d::Color4B* colour);
    static void removeNameLabel(PixesAvatar& avatar);
    static void onReliveTimer(PixesAvatar& avatar);
};
