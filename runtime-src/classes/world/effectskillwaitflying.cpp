/*
 * Holds a projectile back for the wait, then moves it one fly call per step.
 */
#include "world/effectskillwaitflying.h"

EffectSkillWaitFlying::EffectSkillWaitFlying(int ownerId, int effectId, int targetId, int dir, int x, int y)
    : EffectSkillFlight(ownerId, effectId, targetId, dir, x, y)
{
    if (effectId <= 0 || !owner()) return;
    aim(true);
    makeEffect(SECOND, effectId, ownerId, dir, 1000);
}

void EffectSkillWaitFlying::update()
{
    // Nothing made still counts its wait and flight.
    if (!beginStep(false) || !waitToFly(WAIT_STEPS)) return;
    fly(false);
    // The step that brings stepCount up to steps still flies before the projectile is retired.
    if (stepCount >= steps) {
        retire(SECOND);
        finished = true;
    }
}
