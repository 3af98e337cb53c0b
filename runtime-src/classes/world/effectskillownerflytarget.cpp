/*
 * Makes three effects up front and brings them in by turn: the cast effect at once, the projectile
 * when that ends, the hit effect after the flight.
 */
#include "world/effectskillownerflytarget.h"

#include "world/pixeseffect.h"

EffectSkillOwnerFlyTarget::EffectSkillOwnerFlyTarget(int ownerId, int effectId, int targetId, int dir, int x, int y)
    : EffectSkillFlight(ownerId, effectId, targetId, dir, x, y)
{
    if (effectId <= 0 || !owner()) return;
    aim(true);
    makeEffect(FIRST, effectId, ownerId, dir, 1);
    makeEffect(SECOND, effectId + 1, ownerId, dir, 1000);
    makeEffect(THIRD, effectId + 2, ownerId, dir, 1);
    handOver(FIRST);
}

void EffectSkillOwnerFlyTarget::update()
{
    // Nothing made (no effect id, or no caster at the cast) never shows.
    if (!beginStep(true)) return;
    if (getEffect(FIRST)) {
        followOwner(FIRST);
        if (hasEnded(FIRST)) {
            flying = true;
            retire(FIRST);
            takeOwnerPixel();
            handOver(SECOND);
        }
    }
    // The step that retires the cast effect gets past this test, so the projectile's first fly
    // call comes in that same step.
    if (!flying) return;
    fly(true);
    hit();
}
