/*
 * Gives an avatar its bar sprite and the loading bar on it, then keeps both current from a
 * repeating tick. showBloodBar decides whether the avatar gets a bar, fills it once and schedules
 * the tick under TICK_KEY with the avatar's address as target; onTick calls refresh while the bar
 * exists and unschedules itself once it is gone. The state is in the avatar, where refresh clears
 * bloodBar and hpBar together on death. Script functions run while the bar is being built, so the
 * avatar is tested again after each of them.
 */
#include "world/avatarbloodbar.h"

#include <algorithm>
#include <string>

#include "core/luaeventlistener.h"
#include "core/systemutil.h"
#include "net/netghost.h"
#include "world/pixesavatar.h"

namespace {
constexpr int16_t ATTR_MAX_HP = 13;
constexpr int16_t ATTR_SECOND_BAR = 48;
constexpr int16_t ATTR_SECOND_BAR_MAX = 49;
constexpr float TICK_SECONDS = 0.1f;
const cocos2d::Vec2 BAR_PLACE(24.0f, 94.0f - 35.0f);
// The bar's y plus 43, which the script places its own marks by.
constexpr int BAR_SCRIPT_Y = 102;

cocos2d::Scheduler* scheduler() { return cocos2d::Director::getInstance()->getScheduler(); }

const char* barPicture(int type)
{
    if (type == GHOST_TYPE_MAIN_PLAYER) return "picicon/blood_me.png";
    if (type == GHOST_TYPE_PLAYER) return "picicon/blood_other.png";
    return "picicon/blood_normal.png";
}
} // namespace

float AvatarBloodBar::percentOf(double hp, int64_t maxHp)
{
    if (maxHp <= 0) return 0.0f;
    // The clamp covers HP outside the range: 30 of 120 gives 25, 150 of 100 gives 100 and -5 of
    // 100 gives 0.
    return float(std::clamp(hp / double(maxHp) * 100.0, 0.0, 100.0));
}

void AvatarBloodBar::showBloodBar(PixesAvatar& avatar)
{
    if (!avatar.attached || !avatar.root || !avatar.root->isVisible()) return;
    const int64_t hp = avatar.NetAttr(NetGhost::ATTR_HP).asInt64();
    const int64_t second = avatar.NetAttr(ATTR_SECOND_BAR).asInt64();
    // Only a value above 0 counts here, so 0 of 100 is not damaged, while refresh does treat it as
    // damaged.
    const bool damaged = (hp > 0 && hp < avatar.NetAttr(ATTR_MAX_HP).asInt64()) ||
                         (second > 0 && second < avatar.NetAttr(ATTR_SECOND_BAR_MAX).asInt64());
    const int id = avatar.NetAttr(NetGhost::ATTR_ID).asInt();
    LuaEventListener::doLuaFuncByIOS("show_ghost_vesk_hp", id, avatar.nameHolder, "cc.Sprite",
                                     std::to_string(hp).c_str());
    // The script call above may have detached the avatar, and root is used below.
    if (!avatar.attached || !avatar.root) return;
    const int type = avatar.type;
    if (type == GHOST_TYPE_SLAVE) return;
    const bool always = type == GHOST_TYPE_PLAYER || type == GHOST_TYPE_MAIN_PLAYER || type == GHOST_TYPE_MONSTER;
    // Types outside the always list need damage to get a bar, such as 80 of 100 HP. An existing
    // bar ends the call, so repeated calls do not stack bars.
    if ((!always && !damaged) || avatar.bloodBar) return;

    cocos2d::Sprite* background = cocos2d::Sprite::create("picicon/blood_normal_bg.png");
    if (!background) return;
    // Stored before the next script call, so the comparison after it can tell whether the script
    // replaced or cleared the bar.
    avatar.bloodBar = background;
    avatar.root->addChild(background, 99, "blood_bg");
    background->setPosition(BAR_PLACE);
    LuaEventListener::doLuaFuncByIOS("set_blood_pos", BAR_SCRIPT_Y, background, "cc.Sprite",
                                     std::to_string(id).c_str());
    // The script may have detached the avatar or taken the bar off.
    if (!avatar.attached || avatar.bloodBar != background) return;

    avatar.hpBar = cocos2d::ui::LoadingBar::create(barPicture(type), 100.0f);
    if (avatar.hpBar) {
        const cocos2d::Size size = background->getContentSize();
        avatar.hpBar->setPosition(cocos2d::Vec2(size.width / 2.0f, size.height / 2.0f));
        avatar.hpBar->setPercent(
            percentOf(avatar.NetAttr(NetGhost::ATTR_HP).asDouble(), avatar.NetAttr(ATTR_MAX_HP).asInt64()));
        background->addChild(avatar.hpBar, 10);
    }
    avatar.updateName(true);
    PixesAvatar* target = &avatar;
    // The lambda holds a bare pointer, so the tick must be off the scheduler before the avatar is
    // destroyed.
    if (!scheduler()->isScheduled(TICK_KEY, target)) {
        scheduler()->schedule([target](float) { onTick(*target); }, target, TICK_SECONDS, false, TICK_KEY);
    }
}

void AvatarBloodBar::refresh(PixesAvatar& avatar)
{
    if (avatar.NetAttr(NetGhost::ATTR_DEAD).asBool()) {
        if (avatar.bloodBar) avatar.bloodBar->removeFromParent();
        avatar.bloodBar = nullptr;
        // hpBar is a child of the removed sprite, so its pointer has to be dropped with it.
        avatar.hpBar = nullptr;
        scheduler()->unschedule(TICK_KEY, &avatar);
        avatar.updateName(true);
        return;
    }
    if (!avatar.hpBar) return;
    const int64_t hp = avatar.NetAttr(NetGhost::ATTR_HP).asInt64();
    const int64_t maxHp = avatar.NetAttr(ATTR_MAX_HP).asInt64();
    const bool damaged =
        hp < maxHp || avatar.NetAttr(ATTR_SECOND_BAR).asInt64() < avatar.NetAttr(ATTR_SECOND_BAR_MAX).asInt64();
    // Until hitLandsAt a loss stays off the bar: at 60 of 100 neither branch runs and the old
    // percentage remains. Full HP is shown without waiting.
    if (SystemUtil::getTime() >= avatar.hitLandsAt && damaged) {
        avatar.hpBar->setPercent(percentOf(avatar.NetAttr(NetGhost::ATTR_HP).asDouble(), maxHp));
    } else if (hp >= maxHp) {
        // Full, or 0 for a maximum of 0 or less.
        avatar.hpBar->setPercent(percentOf(double(hp), maxHp));
    }
}

void AvatarBloodBar::onTick(PixesAvatar& avatar)
{
    // Stealth hides other avatars; the tick shows again only what it hid, so
    // avatars hidden for another reason (the hide switches) stay hidden.
    if (avatar.type != GHOST_TYPE_MAIN_PLAYER && avatar.root) {
        if (avatar.stealthBuff && avatar.root->isVisible()) {
            avatar.root->setVisible(false);
            avatar.hiddenForStealth = true;
        } else if (!avatar.stealthBuff && avatar.hiddenForStealth) {
            avatar.hiddenForStealth = false;
            avatar.setVisible(true);
        }
    }
    if (avatar.bloodBar) {
        refresh(avatar);
        return;
    }
    // Reached when the bar was taken off by other means than refresh. The stealth handling above
    // stops with the tick.
    scheduler()->unschedule(TICK_KEY, &avatar);
    avatar.updateName(true);
}
