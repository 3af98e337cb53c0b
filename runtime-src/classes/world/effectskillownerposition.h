#pragma once
// Kinds 17 and 18: a cast effect on the caster, then an effect on a cell:
// cell (x, y) for kind 17, the target's cell for kind 18 (cell (0, 0) when
// the target is gone by then).

#include "world/effectskill.h"

class EffectSkillOwnerPosition : public EffectSkill
{
public:
    EffectSkillOwnerPosition(int ownerId, int effectId, int targetId, int dir, int x, int y);

    void update() override;
};
