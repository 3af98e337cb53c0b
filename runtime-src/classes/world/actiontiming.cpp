/*
 * Picks seconds per frame by ghost type and state, and separately works out the divisor from move
 * or attack speed.
 */
#include "world/actiontiming.h"

#include <algorithm>

#include "net/netghost.h"

namespace {
constexpr float kTableA[8] = {0.2f, 0.085f, 0.065f, 0.1f, 0.015f, 0.1f, 0.1f, 0.1f};
constexpr float kTableB[8] = {0.2f, 0.08075f, 0.06175f, 0.1f, 0.015f, 0.1f, 0.1f, 0.1f};
constexpr float kTableC[8] = {0.2f, 0.075f, 0.075f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
} // namespace

float ActionTiming::baseInterval(int type, int state)
{
    const float* table = kTableA;
    if (type == GHOST_TYPE_PLAYER && state >= 1 && state <= 5) table = kTableB;
    if ((type == GHOST_TYPE_MONSTER || type == GHOST_TYPE_SLAVE) && state != 0 && state != 7) table = kTableC;
    // States 11 and 12 count as moving in speed(), yet lie outside the tables and take entry 0,
    // 0.2 seconds.
    return table[state >= 0 && state < 8 ? state : 0];
}

float ActionTiming::speed(int state, float moveSpeed, float attackSpeed, bool forcedRun)
{
    float result = 1.0f;
    if (isMoving(state)) result = moveSpeed > 0.0f ? std::min(moveSpeed, MAX_SPEED) : 1.0f;
    if (state == 4 || state == 5) result = attackSpeed > 0.0f ? std::min(attackSpeed, MAX_SPEED) : 1.0f;
    // Added after the cap, so the result can reach 34.
    if (forcedRun) result += 1.0f;
    return result;
}
