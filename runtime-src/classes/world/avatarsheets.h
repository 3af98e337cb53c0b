#pragma once
// The sheets of an avatar's parts that were still loading when its look was
// chosen. Each is bound to its part in the first render after it arrives,
// the way the action that asked for it would have bound it, so a frame shows
// a part either empty (the body with the missing-look picture under it) or
// with its whole sheet. Main thread only.

class PixesAvatar;

class AvatarSheets {
public:
    // Binds every waiting part whose record the animation cache now holds.
    static void bindArrived(PixesAvatar& avatar);
};
