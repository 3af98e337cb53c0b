/*
 * Counts steps up to the delay, then lists its effect and places it on the aimed pixel.
 */
#include "world/effectskillwaittarget.h"

EffectSkillWaitTarget::EffectSkillWaitTarget(int ownerId, int effectId, int targetId, int dir, int x, int y)
    : EffectSkillFlight(ownerId, effectId, targetId, dir, x, y)
{
    if (effectId <= 0 || !owner()) return;
    aim(false);
    makeEffect(THIRD, effectId, ownerId, dir, 1);
}

void EffectSkillWaitTarget::update()
{
    if (!beginStep(true)) return;
    ++stepCount;
    if (!getEffect(THIRD)) {
        if (stepCount > steps) finished = true;
        return;
    }
    // Equality makes this happen once: with steps at 3, count 3 places the effect and count 4
    // tests its end.
    if (stepCount == steps) {
        handOver(THIRD);
        placeAt(THIRD, targetPixel);
    } else if (hasEnded(THIRD)) {
        retire(THIRD);
        finished = true;
    }
}
