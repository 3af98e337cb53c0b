/*
 * Moves its single effect with the caster each step and finishes when that effect has ended, or
 * when the caster or the effect is gone.
 */
#include "world/effectskillownerdir.h"

#include "world/pixeseffect.h"

EffectSkillOwnerDir::EffectSkillOwnerDir(int ownerId, int effectId, int targetId, int dir, int x, int y)
    : EffectSkill(ownerId, effectId, targetId, dir, x, y)
{
    if (effectId <= 0 || !owner()) return;
    makeEffect(FIRST, effectId, ownerId, dir, 1);
    handOver(FIRST);
}

EffectSkillOwnerDir::EffectSkillOwnerDir(NoEffect, int ownerId, int effectId, int targetId, int dir, int x, int y)
    : EffectSkill(ownerId, effectId, targetId, dir, x, y)
{}

void EffectSkillOwnerDir::update()
{
    if (finished) return;
    // remEffect makes a sequencer forget its effect, so the slot can be empty by the next step.
    if (!owner() || !getEffect(FIRST)) {
        finished = true;
        return;
    }
    followOwner(FIRST);
    if (hasEnded(FIRST)) {
        retire(FIRST);
        finished = true;
    }
}
