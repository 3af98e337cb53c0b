#pragma once
// How fast an avatar's action animates: seconds per frame by ghost type and
// action state, and the speed divisor from the ghost's move and attack speeds.

class ActionTiming
{
public:
    static constexpr float MAX_SPEED = 33.0f;

    // Seconds per frame before the speed divisor. Table B (other players in
    // states 1 to 5) walks and runs 5% faster than table A; table C (monsters
    // and slaves but in states 0 and 7) plays walk and run at 0.075 and the
    // rest at 0.1. A state outside 0 to 7 takes the stand entry.
    static float baseInterval(int type, int state);

    // 1.0, or the move speed (states 1, 2, 11, 12) or attack speed (4, 5),
    // capped at MAX_SPEED; a forced run adds 1. A speed not above 0 reads 1.
    static float speed(int state, float moveSpeed, float attackSpeed, bool forcedRun);

    static bool isMoving(int state) { return state == 1 || state == 2 || state == 11 || state == 12; }
};
