/*
 * Runs two effects in sequence, the second made at the cast but handed over and put on its cell
 * only when the first has ended.
 */
#include "world/effectskillownerposition.h"

#include "world/pixeseffect.h"
#include "world/pixesghost.h"

EffectSkillOwnerPosition::EffectSkillOwnerPosition(int ownerId, int effectId, int targetId, int dir, int x, int y)
    : EffectSkill(ownerId, effectId, targetId, dir, x, y)
{
    if (effectId <= 0 || !owner()) return;
    makeEffect(FIRST, effectId, ownerId, dir, 1);
    handOver(FIRST);
    makeEffect(THIRD, effectId + 1, ownerId, dir, 1);
}

void EffectSkillOwnerPosition::update()
{
    if (!beginStep(true)) return;
    if (getEffect(FIRST)) {
        followOwner(FIRST);
        if (!hasEnded(FIRST)) return;
        retire(FIRST);
        handOver(THIRD);
        if (PixesEffect* mark = getEffect(THIRD)) {
            int cellX = x;
            int cellY = y;
            // The target is looked up at this moment, not at the cast, so the effect lands where
            // the target stands now.
            if (PixesGhost* aimed = targetId != 0 ? target() : nullptr) {
                cellX = int(aimed->getLogicX());
                cellY = int(aimed->getLogicY());
            }
            mark->setMapPosition(0, cellX, cellY);
        }
    }
    // Also reached in the hand-over step, so a missing second effect finishes the sequencer there.
    if (!getEffect(THIRD) || hasEnded(THIRD)) {
        retire(THIRD);
        finished = true;
    }
}
