#pragma once
// The server notices that hurt, kill or remove an avatar: the injury with its
// hurt action and delayed numbers, the death effect and the "delay_die"
// timer, and leaving the map. PixesAvatar delegates to these. Main thread only.

#include <cstdint>

class PixesAvatar;

class AvatarNotices {
public:
    static constexpr const char* DELAY_DIE_KEY = "delay_die";

    static void handleNotifyInjury(PixesAvatar& avatar, int time, int64_t value, int hitKind, unsigned attackerId,
                                   int extra);
    static void handleNotifyDie(PixesAvatar& avatar, int delayMs);
    static void handleNotifyMapBye(PixesAvatar& avatar);

private:
    static void onDelayDie(PixesAvatar& avatar);
    // Script event 31, once: the avatar is dead or gone.
    static void reportGone(PixesAvatar& avatar);
};
