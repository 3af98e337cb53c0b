#pragma once
// Kind 12: a cast effect on the caster, then a projectile flying to the
// target (re-aimed while the target lives), then a hit effect there.

#include "world/effectskillflight.h"

class EffectSkillOwnerFlyTarget : public EffectSkillFlight
{
public:
    EffectSkillOwnerFlyTarget(int ownerId, int effectId, int targetId, int dir, int x, int y);

    void update() override;
    bool isFlying() const { return flying; }

private:
    bool flying = false;
};
