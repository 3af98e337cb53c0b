#pragma once
// Kind 16: an effect on a map cell after a delay of one frame per cell of
// distance from the caster (5 when the caster stands on it).

#include "world/effectskillflight.h"

class EffectSkillWaitTarget : public EffectSkillFlight
{
public:
    EffectSkillWaitTarget(int ownerId, int effectId, int targetId, int dir, int x, int y);

    void update() override;
};
