#pragma once
// Kind 19: after a wait of WAIT_STEPS frames a projectile flies from the
// caster to the target and vanishes there; no hit effect.

#include "world/effectskillflight.h"

class EffectSkillWaitFlying : public EffectSkillFlight
{
public:
    static constexpr int WAIT_STEPS = 8;

    EffectSkillWaitFlying(int ownerId, int effectId, int targetId, int dir, int x, int y);

    void update() override;
};
