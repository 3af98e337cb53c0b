#pragma once
// Kind 20: an effect on the caster turned by dir x 45 degrees, played nine
// times; stepped as the one-effect kinds.

#include "world/effectskillownerdir.h"

class EffectSkillOwnerRotate : public EffectSkillOwnerDir
{
public:
    static constexpr int LOOPS = 9;

    EffectSkillOwnerRotate(int ownerId, int effectId, int targetId, int dir, int x, int y);
};
