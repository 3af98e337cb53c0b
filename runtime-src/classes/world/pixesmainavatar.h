#pragma once
// The own player's avatar (ghost type 999). Its movement (pointer following,
// automatic walks, the move check) overrides the avatar's operations.

#include "world/pixesavatar.h"

class PixesMainAvatar : public PixesAvatar {
public:
    explicit PixesMainAvatar(NetGhost* ghost);
    ~PixesMainAvatar() override = default;

    // Ends an automatic walk; nothing while the own player has none.
    virtual void clearAutoMove();
};
