#pragma once
// The common part of the sequencers that count steps toward a target pixel
// (kinds 12, 15, 16 and 19): the owner and target pixels, the number of steps
// (the cell distance, 5 when that is 0) and the projectile's flight.

#include "world/effectskill.h"

class EffectSkillFlight : public EffectSkill
{
public:
    static constexpr int DEFAULT_STEPS = 10;
    static constexpr int NEAR_STEPS = 5;

    EffectSkillFlight(int ownerId, int effectId, int targetId, int dir, int x, int y);

    int getSteps() const { return steps; }
    int getStepCount() const { return stepCount; }

protected:
    // Owner pixel, target pixel (the target's, else cell (x, y)'s) and the
    // steps between them; the owner must exist.
    void aim(bool atTarget);
    // One step of the flight: re-aims at a live target, counts the step and
    // places and turns the projectile (the second effect).
    void fly(bool withOffset);
    // The hit after the flight: at step `steps` the projectile goes and the
    // hit effect (the third) shows at the target pixel; once it has played
    // the sequencer finishes.
    void hit();
    void takeOwnerPixel();
    // Counts a waited frame; at waitSteps the projectile sets off from the
    // owner. True from that frame on.
    bool waitToFly(int waitSteps);

    int waited = 0;
    int stepCount = 0;
    int steps = DEFAULT_STEPS;
    cocos2d::Vec2 ownerPixel;
    cocos2d::Vec2 targetPixel;
};
