/*
 * Moves a projectile from the caster to a target pixel in a fixed number of steps, then swaps it
 * for the hit effect. A subclass calls aim to set the pixels and the step count, may hold the
 * start back with waitToFly, then advances with fly; hit acts on the count fly has reached. The
 * step count stays as aimed even when the target moves.
 */
#include "world/effectskillflight.h"

#include "world/pixeseffect.h"
#include "world/pixesghost.h"

namespace {
// The projectile's picture is drawn this far from its sprite's origin.
const cocos2d::Vec2 FLIGHT_OFFSET(0.0f, 100.0f);
} // namespace

EffectSkillFlight::EffectSkillFlight(int ownerId, int effectId, int targetId, int dir, int x, int y)
    : EffectSkill(ownerId, effectId, targetId, dir, x, y)
{}

void EffectSkillFlight::aim(bool atTarget)
{
    PixesGhost* caster = owner();
    PixesGhost* aimed = atTarget ? target() : nullptr;
    ownerPixel = pixelOf(caster);
    if (aimed) {
        targetPixel = pixelOf(aimed);
        steps = cellDistance(caster->getLogicPosition(), aimed->getLogicPosition());
    } else {
        targetPixel = cellPixel(x, y);
        steps = cellDistance(cocos2d::Vec2(float(x), float(y)), caster->getLogicPosition());
    }
    // With 0 steps the first fly would already be past the end: the projectile would not be placed
    // and hit would miss the arrival step.
    if (steps == 0) steps = NEAR_STEPS;
}

void EffectSkillFlight::takeOwnerPixel()
{
    if (PixesGhost* caster = owner()) ownerPixel = pixelOf(caster);
}

bool EffectSkillFlight::waitToFly(int waitSteps)
{
    ++waited;
    // Equality makes the hand-over happen once. As waited is at least 1 here, waitSteps must be 1
    // or more.
    if (waited == waitSteps) {
        takeOwnerPixel();
        handOver(SECOND);
    }
    return waited >= waitSteps;
}

void EffectSkillFlight::fly(bool withOffset)
{
    // A vanished target leaves the last known pixel as the goal.
    if (PixesGhost* aimed = target()) targetPixel = pixelOf(aimed);
    ++stepCount;
    PixesEffect* projectile = getEffect(SECOND);
    if (stepCount > steps || !projectile) return;
    // c / steps of the way, so the last step lands on the target.
    const auto along = [this](float from, float to) {
        // Multiplying before dividing keeps the rounding from adding up: from 100 to 200 in 5
        // steps gives 120, 140, 160, 180, 200.
        return float(int64_t(from) + (int64_t(to) - int64_t(from)) * stepCount / steps);
    };
    placeAt(SECOND, cocos2d::Vec2(along(ownerPixel.x, targetPixel.x), along(ownerPixel.y, targetPixel.y)));
    projectile->setEffectRotate(getFlyAngle(ownerPixel, targetPixel));
    if (withOffset) projectile->setEffectOffset(FLIGHT_OFFSET);
}

void EffectSkillFlight::hit()
{
    if (stepCount == steps) {
        retire(SECOND);
        if (getEffect(THIRD)) {
            handOver(THIRD);
            placeAt(THIRD, targetPixel);
        }
    } else if (getEffect(THIRD)) {
        if (hasEnded(THIRD)) {
            retire(THIRD);
            finished = true;
        }
    } else if (stepCount > steps) {
        finished = true;
    }
}
