/*
 * Carries the server's injury, death and map-leaving notices through to actions, effects and
 * script events. A death runs in two stages: handleNotifyDie plays the effect and starts a timer,
 * and onDelayDie then reports the avatar, marks its record dead and forces the dead action.
 * Leaving the map reports without a timer, and PATTR_GONE links the two paths. A call into the
 * manager, the action queue or the scripts can end with the avatar removed, which is why attached
 * or isRemoved is tested again between steps.
 */
#include "world/avatarnotices.h"

#include <algorithm>

#include "core/luaeventlistener.h"
#include "core/systemutil.h"
#include "net/netghost.h"
#include "world/avatarbloodbar.h"
#include "world/effectskillmapposition.h"
#include "world/ghostmanager.h"
#include "world/pixesavatar.h"

namespace {
constexpr int EVENT_OWN_INJURY = 16;
constexpr int EVENT_GONE = 31;
constexpr uint16_t KIND_AT_TIME = 5;
constexpr int DEATH_EFFECT = 52000;

cocos2d::Scheduler* scheduler() { return cocos2d::Director::getInstance()->getScheduler(); }
} // namespace

void AvatarNotices::handleNotifyInjury(PixesAvatar& avatar, int time, int64_t value, int hitKind, unsigned attackerId,
                                       int extra)
{
    if (!avatar.attached) return;
    const auto& queue = avatar.actionQueue;
    const bool hurtQueued = std::any_of(queue.begin(), queue.end(), [](const auto& action) {
        return action->getInfo(ActionInfo::SLOT_STATE) == ACTION_HURT;
    });
    // One hurt at a time: no second one waits, and none piles up behind a playing one.
    if (queue.empty() || (avatar.pattr[PixesAvatar::PATTR_STATE] != ACTION_HURT && !hurtQueued)) {
        avatar.pushAction(avatar.newAction(avatar.pattr[PixesAvatar::PATTR_DIR], ACTION_HURT));
        if (!avatar.attached) return;
    }
    avatar.showBloodBar();
    if (!avatar.attached) return;

    if (value < 0 || extra > 0) {
        const double now = SystemUtil::getTime();
        // The damage still on its way shows now, before this one's.
        if (avatar.hitLandsAt > 0.0 && avatar.hitLandsAt > now) {
            avatar.hitLandsAt = now;
            if (avatar.bloodBar) AvatarBloodBar::refresh(avatar);
        }
        // With now at 1000 and a time of 300 the hit lands at 1300. A second hit at 1100 first
        // pulls that moment back to 1100 and refreshes the bar, then sets its own.
        avatar.hitLandsAt = now + time;
        avatar.showHpMpChange(int32_t(uint32_t(uint64_t(value))), 0, attackerId, time, hitKind);
        if (!avatar.attached) return;
    }
    if (avatar.type == GHOST_TYPE_MAIN_PLAYER && LuaEventListener::isLuaEventListener(EVENT_OWN_INJURY)) {
        LuaEventListener::doLuaFuncByNNN(LuaEventListener::handlerNames[EVENT_OWN_INJURY].c_str(), int(attackerId), 0,
                                         0);
    }
}

void AvatarNotices::handleNotifyDie(PixesAvatar& avatar, int delayMs)
{
    if (!avatar.attached) return;
    const int delay = std::max(delayMs, 0);
    // Avatars whose PATTR_HUMANOID is 0 get the death effect here; monsters with another value get
    // it in handleNotifyMapBye.
    if (avatar.pattr[PixesAvatar::PATTR_HUMANOID] == 0) {
        // Taken from the wrapping effect clock, so a death near the wrap still shows after its delay.
        GhostManager::getInstance()->castSkill(
            avatar.NetAttr(NetGhost::ATTR_ID).asInt(), KIND_AT_TIME, DEATH_EFFECT,
            EffectSkillMapPosition::startTimeAfter(delay), 4, avatar.pattr[PixesAvatar::PATTR_DEST_X],
            avatar.pattr[PixesAvatar::PATTR_DEST_Y], 1, EffectSkill::StartTime::FromClock);
        if (!avatar.attached) return;
    }
    PixesAvatar* target = &avatar;
    // Dropping the old timer makes a repeated death notice start the wait again with its own
    // delay.
    scheduler()->unschedule(DELAY_DIE_KEY, target);
    // Repeat 0 fires once, after the delay in seconds: 1500 ms become 1.5. The lambda holds a bare
    // pointer, so this key must be unscheduled for the avatar before the avatar is destroyed.
    scheduler()->schedule([target](float) { onDelayDie(*target); }, target, float(delay) / 1000.0f, 0, 0.0f, false,
                          DELAY_DIE_KEY);
}

void AvatarNotices::onDelayDie(PixesAvatar& avatar)
{
    scheduler()->unschedule(DELAY_DIE_KEY, &avatar);
    // Reporting sets PATTR_GONE, so a handleNotifyMapBye that comes later returns at once and does
    // not tell the scripts again.
    reportGone(avatar);
    if (avatar.isRemoved()) return;
    if (avatar.ghost) avatar.ghost->setNetAttr(NetGhost::ATTR_DEAD, true);
    avatar.toBeSelected(false);
    if (!avatar.attached) return;
    avatar.forceAction(avatar.newAction(avatar.pattr[PixesAvatar::PATTR_DIR], ACTION_DEAD));
}

void AvatarNotices::handleNotifyMapBye(PixesAvatar& avatar)
{
    if (avatar.pattr[PixesAvatar::PATTR_GONE] == 1) return;
    if (avatar.type == GHOST_TYPE_MONSTER && avatar.pattr[PixesAvatar::PATTR_HUMANOID] != 0) {
        // A start of 0 is behind the clock: the effect plays at once.
        GhostManager::getInstance()->castSkill(avatar.NetAttr(NetGhost::ATTR_ID).asInt(), KIND_AT_TIME, DEATH_EFFECT, 0,
                                               4, avatar.pattr[PixesAvatar::PATTR_DEST_X],
                                               avatar.pattr[PixesAvatar::PATTR_DEST_Y], 1);
        // The cast's script event may have removed it: the scripts know it is gone.
        if (avatar.isRemoved()) return;
    }
    reportGone(avatar);
}

void AvatarNotices::reportGone(PixesAvatar& avatar)
{
    if (LuaEventListener::isLuaEventListener(EVENT_GONE)) {
        LuaEventListener::doLuaFuncByIVS(LuaEventListener::handlerNames[EVENT_GONE].c_str(),
                                         avatar.NetAttr(NetGhost::ATTR_ID).asInt(), &avatar, "PixesAvatar", "");
    }
    // Set with or without a listener, since handleNotifyMapBye relies on it either way.
    avatar.pattr[PixesAvatar::PATTR_GONE] = 1;
}
