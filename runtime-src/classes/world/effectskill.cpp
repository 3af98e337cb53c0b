/*
 * Picks the sequencer for a skill kind and keeps the ownership of its effects straight. An effect
 * starts in held through makeEffect, passes to the ghost manager through handOver, and leaves
 * through retire, which deletes it on whichever side owns it. The effects array points at it in
 * both stages, and listed tells which stage applies. Subclasses drive these steps from update and
 * set finished, which isEnd reports.
 */
#include "world/effectskill.h"

#include <cmath>

#include "core/systemutil.h"
#include "net/netclient.h"
#include "world/effectskillmapposition.h"
#include "world/effectskillownerdir.h"
#include "world/effectskillownerflytarget.h"
#include "world/effectskillownerposition.h"
#include "world/effectskillownerrotate.h"
#include "world/effectskillwaitflying.h"
#include "world/effectskillwaitflytarget.h"
#include "world/effectskillwaittarget.h"
#include "world/ghostmanager.h"
#include "world/pixeseffect.h"
#include "world/pixesghost.h"

// The parameter targetOrTime is a start time for kind 5, a target id for 12, 15, 18 and 19, and
// unused for the rest. The direction reaches only kinds 10, 20 and 22, and extra, the loop count,
// only kind 5. The kind itself is not passed on; setKind records it.
std::unique_ptr<EffectSkill> EffectSkill::create(int ownerId, int16_t kind, int effectId, int targetOrTime, int dir,
                                                 int x, int y, int extra, StartTime start)
{
    switch (kind) {
    case 5:
        return std::make_unique<EffectSkillMapPosition>(ownerId, effectId, x, y, extra, targetOrTime,
                                                        start == StartTime::FromClock);
    case 10:
    case 22:
        return std::make_unique<EffectSkillOwnerDir>(ownerId, effectId, 0, dir, 0, 0);
    case 21:
    case 23:
        return std::make_unique<EffectSkillOwnerDir>(ownerId, effectId, 0, PixesEffect::NO_DIR, 0, 0);
    case 12:
        return std::make_unique<EffectSkillOwnerFlyTarget>(ownerId, effectId, targetOrTime, PixesEffect::NO_DIR, x, y);
    case 15:
        return std::make_unique<EffectSkillWaitFlyTarget>(ownerId, effectId, targetOrTime, PixesEffect::NO_DIR, x, y);
    case 16:
        return std::make_unique<EffectSkillWaitTarget>(ownerId, effectId, 0, PixesEffect::NO_DIR, x, y);
    case 17:
        return std::make_unique<EffectSkillOwnerPosition>(ownerId, effectId, 0, PixesEffect::NO_DIR, x, y);
    case 18:
        return std::make_unique<EffectSkillOwnerPosition>(ownerId, effectId, targetOrTime, PixesEffect::NO_DIR, 0, 0);
    case 19:
        return std::make_unique<EffectSkillWaitFlying>(ownerId, effectId, targetOrTime, PixesEffect::NO_DIR, x, y);
    case 20:
        return std::make_unique<EffectSkillOwnerRotate>(ownerId, effectId, 0, dir, 0, 0);
    default:
        return nullptr;
    }
}

int16_t EffectSkill::getFlyAngle(cocos2d::Vec2 from, cocos2d::Vec2 to)
{
    // Handled apart because the slope below would divide by zero; two equal points give 0.
    if (to.x == from.x) return from.y > to.y ? 180 : 0;
    // The arctangent only covers a half circle, so the side of the target picks the base angle.
    // From (0, 0) to (10, 5) the slope angle is cut to 26, giving 90 - 26 = 64; to (-10, 5) it is
    // -26, giving 270 + 26 = 296.
    const auto a = int16_t(std::atan((to.y - from.y) / (to.x - from.x)) * 57.29578f);
    return int16_t(to.x > from.x ? 90 - a : 270 - a);
}

EffectSkill::EffectSkill(int ownerId, int effectId, int targetId, int, int x, int y)
    : ownerId(ownerId), targetId(targetId), effectId(effectId), x(x), y(y)
{}

EffectSkill::~EffectSkill()
{
    for (int slot = FIRST; slot < SLOT_COUNT; ++slot) retire(Slot(slot));
}

void EffectSkill::update() {}

bool EffectSkill::isEnd() const { return finished; }

bool EffectSkill::beginStep(bool needMade)
{
    if (finished) return false;
    if (!owner() || (needMade && !made)) {
        finished = true;
        return false;
    }
    return true;
}

void EffectSkill::forgetEffect(const PixesEffect* effect)
{
    for (int slot = FIRST; slot < SLOT_COUNT; ++slot) {
        // The pointer is only compared, not followed. Unlisted slots are skipped because their
        // effects still belong to this sequencer, not to the manager.
        if (!effect || effects[slot] != effect || !listed[slot]) continue;
        effects[slot] = nullptr;
        listed[slot] = false;
        finished = true;
    }
}

void EffectSkill::forgetListedEffects()
{
    for (int slot = FIRST; slot < SLOT_COUNT; ++slot) {
        if (!listed[slot]) continue;
        effects[slot] = nullptr;
        listed[slot] = false;
        finished = true;
    }
}

PixesGhost* EffectSkill::owner() const { return GhostManager::getInstance()->getPixesGhostByID(ownerId); }

PixesGhost* EffectSkill::target() const { return GhostManager::getInstance()->getPixesGhostByID(targetId); }

PixesEffect* EffectSkill::makeEffect(Slot slot, int id, int effectOwner, int dir, int loops)
{
    // Without this a listed effect already in the slot would stay with the manager while nothing
    // here pointed at it any more.
    retire(slot);
    held[slot] = std::make_unique<PixesEffect>(id, effectOwner, dir, loops);
    effects[slot] = held[slot].get();
    // Stays true after the effect is retired, so a step can tell an effect that has played from
    // one not made yet.
    made = true;
    return effects[slot];
}

void EffectSkill::handOver(Slot slot)
{
    PixesEffect* effect = effects[slot];
    if (!effect || listed[slot]) return;
    GhostManager* manager = GhostManager::getInstance();
    manager->addEffect(effect);
    // Without a layer the manager takes nothing and the effect stays here.
    if (manager->findEffect(effect) < 0) return;
    (void)held[slot].release();
    listed[slot] = true;
}

void EffectSkill::retire(Slot slot)
{
    PixesEffect* effect = effects[slot];
    const bool wasListed = listed[slot];
    // Cleared first: the manager's removal tells this sequencer too.
    effects[slot] = nullptr;
    listed[slot] = false;
    if (wasListed) {
        // With the slot already empty, forgetEffect finds no match and leaves finished alone. That
        // lets a sequencer retire its projectile and go on to the hit.
        GhostManager::getInstance()->remEffect(effect);
    } else {
        held[slot].reset();
    }
}

// False for an empty slot too, so test getEffect where "gone" and "still playing" must differ.
bool EffectSkill::hasEnded(Slot slot) const { return effects[slot] && effects[slot]->isEnd(); }

void EffectSkill::followOwner(Slot slot)
{
    PixesGhost* ghost = owner();
    if (!ghost || !effects[slot]) return;
    cocos2d::Sprite* from = ghost->getSprite();
    cocos2d::Sprite* sprite = effects[slot]->getSprite();
    if (from && sprite) sprite->setPosition(from->getPosition());
}

void EffectSkill::placeAt(Slot slot, cocos2d::Vec2 pixel)
{
    if (!effects[slot]) return;
    if (cocos2d::Sprite* sprite = effects[slot]->getSprite()) sprite->setPosition(pixel);
}

// The ghost must not be null. Truncation drops the fraction, so 103.7 becomes 103.
cocos2d::Vec2 EffectSkill::pixelOf(PixesGhost* ghost)
{
    if (cocos2d::Sprite* sprite = ghost->getSprite()) {
        return cocos2d::Vec2(std::trunc(sprite->getPositionX()), std::trunc(sprite->getPositionY()));
    }
    return cellPixel(int(ghost->getLogicX()), int(ghost->getLogicY()));
}

cocos2d::Vec2 EffectSkill::cellPixel(int cellX, int cellY)
{
    return NetClient::getInstance()->logicPosToPixesPos(uint32_t(cellX), uint32_t(cellY));
}

// Straight-line distance, not a count of cells walked: (0, 0) to (3, 4) gives 5.
int EffectSkill::cellDistance(cocos2d::Vec2 from, cocos2d::Vec2 to)
{
    return SystemUtil::toIntSaturated(from.distance(to));
}
