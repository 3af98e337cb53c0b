#pragma once
// Kinds 10, 21, 22 and 23: one effect that stays on the caster until it has
// played once.

#include "world/effectskill.h"

class EffectSkillOwnerDir : public EffectSkill
{
public:
    EffectSkillOwnerDir(int ownerId, int effectId, int targetId, int dir, int x, int y);

    void update() override;

protected:
    // For the subclasses that make their effect another way.
    struct NoEffect {
    };
    EffectSkillOwnerDir(NoEffect, int ownerId, int effectId, int targetId, int dir, int x, int y);
};
