#pragma once
// Kind 5: an effect on a map cell once the game clock passes a start time
// (the avatars' death effect). The owner ghost is never looked up; a non-zero
// owner id only lifts the effect 40 pixels.
//
// Start times are milliseconds of the game clock modulo CLOCK_PERIOD; they
// compare wrap-aware: the start has passed when the clock is less than half a
// period past it, so a start just before the wrap still shows after it.

#include "world/effectskill.h"

class EffectSkillMapPosition : public EffectSkill
{
public:
    static constexpr int64_t CLOCK_PERIOD = 100000000;

    EffectSkillMapPosition(int ownerId, int effectId, int x, int y, int loops, int startTime);

    // The game clock modulo CLOCK_PERIOD, plus delayMs, as a start time.
    static int startTimeAfter(int delayMs);
    // Whether the clock value now is past start, across the wrap.
    static bool hasPassed(int64_t now, int64_t start);

    void update() override;

private:
    int loops = 0;
    int startTime = 0;
};
