#include "world/effectskill.h"

std::unique_ptr<EffectSkill> EffectSkill::create(int, int16_t, int, int, int, int, int, int)
{
    // No kind has a sequencer class yet.
    return nullptr;
}

EffectSkill::EffectSkill(int ownerId, int effectId, int targetId, int, int x, int y)
    : ownerId(ownerId), targetId(targetId), effectId(effectId), x(x), y(y)
{
}

void EffectSkill::update() {}

bool EffectSkill::isEnd() const { return finished; }
