/*
 * Makes its effect without a direction and turns it instead, leaving the stepping to the inherited
 * update.
 */
#include "world/effectskillownerrotate.h"

#include "world/pixeseffect.h"

EffectSkillOwnerRotate::EffectSkillOwnerRotate(int ownerId, int effectId, int targetId, int dir, int x, int y)
    : EffectSkillOwnerDir(NoEffect{}, ownerId, effectId, targetId, dir, x, y)
{
    if (effectId <= 0 || !owner()) return;
    PixesEffect* effect = makeEffect(FIRST, effectId, ownerId, PixesEffect::NO_DIR, LOOPS);
    // dir 3 gives 135 degrees.
    if (dir != 0) effect->setEffectRotate(dir * 45);
    handOver(FIRST);
}
