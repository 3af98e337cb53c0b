#pragma once
// Kind 5: an effect on a map cell once the game clock passes a start time
// (the avatars' death effect). The owner ghost is never looked up; a non-zero
// owner id only lifts the effect 40 pixels.
//
// Start times are milliseconds of the game clock modulo CLOCK_PERIOD. A start
// the client took from that clock (the death effect: clock + delay) compares
// wrap-aware: it has passed when the clock is less than half a period past it,
// so a start just before the wrap still shows after it, and one pushed past
// the wrap by its delay still waits. A start given by the server or a script
// (often a target id or 0) compares plainly: the effect shows once the clock
// is greater, so a start that is not ahead of the clock shows at once.

#include "world/effectskill.h"

class EffectSkillMapPosition : public EffectSkill
{
public:
    static constexpr int64_t CLOCK_PERIOD = 100000000;

    EffectSkillMapPosition(int ownerId, int effectId, int x, int y, int loops, int startTime,
                           bool startFromClock = false);

    // The game clock modulo CLOCK_PERIOD, plus delayMs, as a start time.
    static int startTimeAfter(int delayMs);
    // Whether the clock value now is past start, across the wrap.
    static bool hasPassed(int64_t now, int64_t start);
    // Whether the effect is due at the clock value now.
    bool isDue(int64_t now) const;

    void update() override;

private:
    int loops = 0;
    int startTime = 0;
    bool startFromClock = false;
};
