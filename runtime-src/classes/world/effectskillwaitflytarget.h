#pragma once
// Kind 15: after a wait of WAIT_STEPS frames a projectile flies from the
// caster to the target, then a hit effect shows there.

#include "world/effectskillflight.h"

class EffectSkillWaitFlyTarget : public EffectSkillFlight
{
public:
    static constexpr int WAIT_STEPS = 18;

    EffectSkillWaitFlyTarget(int ownerId, int effectId, int targetId, int dir, int x, int y);

    void update() override;
};
