#pragma once
// The own player's avatar (ghost type 999). Its movement (pointer following,
// automatic walks, the move check) overrides the avatar's operations.

#include "world/pixesavatar.h"

class PixesMainAvatar : public PixesAvatar {
public:
    // Requests unanswered for more than this many seconds of frames are given up.
    static constexpr float ACK_LAG_SECONDS = 5.0f;

    explicit PixesMainAvatar(NetGhost* ghost);
    ~PixesMainAvatar() override = default;

    // Reconciles the predicted cell with the one the server confirmed (client
    // attributes 2 to 4): once every request is acknowledged (attribute 6
    // equals 5), or when the acknowledgements lag more than ACK_LAG_SECONDS
    // of frames at SystemUtil::renderFps (the requests then count as given
    // up), a cell that differs is corrected with a forced move.
    void moveCheck();

    // Ends an automatic walk; nothing while the own player has none.
    virtual void clearAutoMove();
};
