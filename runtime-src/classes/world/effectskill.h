#pragma once
// One skill use played over several frames: the base of the skill-effect
// sequencers. GhostManager::castSkill creates one by kind, steps it once a
// frame while a layer is attached and deletes it when it reports its end.

#include <cstdint>
#include <memory>

class EffectSkill {
public:
    // The sequencer of the kind; null for a kind that has none.
    static std::unique_ptr<EffectSkill> create(int ownerId, int16_t kind, int effectId, int targetOrTime, int dir,
                                               int x, int y, int extra);

    // The direction is handed on to the effects a subclass makes, not kept.
    EffectSkill(int ownerId, int effectId, int targetId, int dir, int x, int y);
    virtual ~EffectSkill() = default;
    EffectSkill(const EffectSkill&) = delete;
    EffectSkill& operator=(const EffectSkill&) = delete;

    // One step; nothing once finished.
    virtual void update();
    virtual bool isEnd() const;

    void setKind(uint16_t value) { kind = value; }
    uint16_t getKind() const { return kind; }

protected:
    int ownerId = 0;
    int targetId = 0;
    uint16_t kind = 0;
    int effectId = 0;
    bool finished = false;
    int x = 0;
    int y = 0;
};
