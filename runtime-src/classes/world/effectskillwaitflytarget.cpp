/*
 * Makes the projectile and the hit effect at the cast, lets the wait run out, then calls fly and
 * hit in each later step.
 */
#include "world/effectskillwaitflytarget.h"

EffectSkillWaitFlyTarget::EffectSkillWaitFlyTarget(int ownerId, int effectId, int targetId, int dir, int x, int y)
    : EffectSkillFlight(ownerId, effectId, targetId, dir, x, y)
{
    if (effectId <= 0 || !owner()) return;
    aim(true);
    makeEffect(SECOND, effectId, ownerId, dir, 1000);
    makeEffect(THIRD, effectId + 1, ownerId, dir, 1);
}

void EffectSkillWaitFlyTarget::update()
{
    if (!beginStep(true) || !waitToFly(WAIT_STEPS)) return;
    fly(true);
    hit();
}
