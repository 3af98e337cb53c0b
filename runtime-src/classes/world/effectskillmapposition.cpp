/*
 * Holds one effect back until its start time, shows it on a map cell and finishes when it has
 * ended or is gone. A start built by startTimeAfter belongs with startFromClock, which makes isDue
 * compare through hasPassed.
 */
#include "world/effectskillmapposition.h"

#include "core/systemutil.h"
#include "net/netclient.h"
#include "world/pixeseffect.h"

namespace {
int64_t clockNow() { return int64_t(uint64_t(SystemUtil::getTime()) % uint64_t(EffectSkillMapPosition::CLOCK_PERIOD)); }

// Owned effects sit this much higher than the cell's pixel.
constexpr float OWNED_LIFT = 40.0f;
} // namespace

EffectSkillMapPosition::EffectSkillMapPosition(int ownerId, int effectId, int x, int y, int loops, int startTime,
                                               bool startFromClock)
    : EffectSkill(ownerId, effectId, 0, PixesEffect::NO_DIR, x, y), loops(loops), startTime(startTime),
      startFromClock(startFromClock)
{}

int EffectSkillMapPosition::startTimeAfter(int delayMs)
{
    // A clock of 99999000 plus 3000 wraps to 2000. The added period keeps a negative delay from
    // giving a negative start.
    return int((clockNow() + int64_t(delayMs) % CLOCK_PERIOD + CLOCK_PERIOD) % CLOCK_PERIOD);
}

bool EffectSkillMapPosition::hasPassed(int64_t now, int64_t start)
{
    // For now 500 and start 99999900 this gives 600, so the start has passed; for now 99999000 and
    // start 2000 it gives 99997000, over half a period, so it waits.
    const int64_t ahead = ((now - start) % CLOCK_PERIOD + CLOCK_PERIOD) % CLOCK_PERIOD;
    return ahead > 0 && ahead < CLOCK_PERIOD / 2;
}

bool EffectSkillMapPosition::isDue(int64_t now) const
{
    return startFromClock ? hasPassed(now, startTime) : now > int64_t(startTime);
}

void EffectSkillMapPosition::update()
{
    if (finished) return;
    // madeAny keeps an effect that was shown and then removed from being made a second time.
    if (!getEffect(FIRST) && !madeAny()) {
        if (!isDue(clockNow())) return;
        PixesEffect* effect = makeEffect(FIRST, effectId, 0, PixesEffect::NO_DIR, loops);
        handOver(FIRST);
        NetClient* client = NetClient::getInstance();
        if (ownerId == 0) {
            effect->setMapPosition(0, x, y);
        } else if (client->getMap()) {
            placeAt(FIRST, cellPixel(x, y) + cocos2d::Vec2(0.0f, OWNED_LIFT));
        }
    }
    if (!getEffect(FIRST) || hasEnded(FIRST)) finished = true;
}
