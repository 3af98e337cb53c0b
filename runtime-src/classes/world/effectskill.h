#pragma once
// One skill use played over several frames: the base of the skill-effect
// sequencers. GhostManager::castSkill creates one by kind, steps it once a
// frame while a layer is attached and deletes it when it reports its end.
//
// A sequencer makes up to three effects (the cast on the caster, the flying
// projectile, the hit), hands them to the ghost manager to be drawn, moves
// and turns them and retires them when they have played. Owner and target are
// looked up by id at every use. When the manager deletes an effect a
// sequencer still points at (a script's remEffect or remAllEffect), it tells
// the sequencer, which forgets the effect and finishes.

#include <cstdint>
#include <memory>

#include "cocos2d.h"

class PixesEffect;
class PixesGhost;

class EffectSkill
{
public:
    enum Slot { FIRST = 0, SECOND = 1, THIRD = 2, SLOT_COUNT = 3 };

    // Where the start time of the timed kind (5) comes from: given by the
    // server or a script, or taken by the client from the effect clock.
    enum class StartTime { Given, FromClock };

    // The sequencer of the kind; null for a kind that has none.
    static std::unique_ptr<EffectSkill> create(int ownerId, int16_t kind, int effectId, int targetOrTime, int dir,
                                               int x, int y, int extra, StartTime start = StartTime::Given);
    // Clockwise bearing in degrees from straight up (right 90, down 180,
    // left 270) in y-up pixel space.
    static int16_t getFlyAngle(cocos2d::Vec2 from, cocos2d::Vec2 to);

    // The direction is handed on to the effects a subclass makes, not kept.
    EffectSkill(int ownerId, int effectId, int targetId, int dir, int x, int y);
    // Retires every effect still held: listed ones through the manager.
    virtual ~EffectSkill();
    EffectSkill(const EffectSkill&) = delete;
    EffectSkill& operator=(const EffectSkill&) = delete;

    // One step; nothing once finished.
    virtual void update();
    virtual bool isEnd() const;

    void setKind(uint16_t value) { kind = value; }
    uint16_t getKind() const { return kind; }

    // The manager deleted effect: a slot holding it is cleared and the
    // sequencer finishes.
    void forgetEffect(const PixesEffect* effect);
    // The manager deleted every listed effect.
    void forgetListedEffects();
    PixesEffect* getEffect(Slot slot) const { return effects[slot]; }
    bool isHandedOver(Slot slot) const { return listed[slot]; }

protected:
    PixesGhost* owner() const;
    PixesGhost* target() const;
    // A new effect in the slot (owner id, direction, loops as given).
    PixesEffect* makeEffect(Slot slot, int id, int effectOwner, int dir, int loops);
    // The manager lists and draws the slot's effect from now on.
    void handOver(Slot slot);
    // Deletes the slot's effect (through the manager once listed).
    void retire(Slot slot);
    bool hasEnded(Slot slot) const;
    // The slot's outer sprite at the owner's sprite position.
    void followOwner(Slot slot);
    void placeAt(Slot slot, cocos2d::Vec2 pixel);
    // Whether any effect was made at construction.
    bool madeAny() const { return made; }
    // The start of a step: false once finished, and finishes when the owner
    // is gone or (needMade) nothing was made, which would never show.
    bool beginStep(bool needMade);

    // The ghost sprite's position truncated (its cell's pixel without a sprite).
    static cocos2d::Vec2 pixelOf(PixesGhost* ghost);
    static cocos2d::Vec2 cellPixel(int cellX, int cellY);
    static int cellDistance(cocos2d::Vec2 from, cocos2d::Vec2 to);

    int ownerId = 0;
    int targetId = 0;
    uint16_t kind = 0;
    int effectId = 0;
    bool finished = false;
    int x = 0;
    int y = 0;

private:
    // Each held below or listed with the ghost manager, which tells this
    // sequencer (forgetEffect, forgetListedEffects) before it deletes one.
    PixesEffect* effects[SLOT_COUNT] = {nullptr, nullptr, nullptr};
    // Held here until handed over; the manager owns a listed effect.
    std::unique_ptr<PixesEffect> held[SLOT_COUNT];
    bool listed[SLOT_COUNT] = {false, false, false};
    bool made = false;
};
