/*
 * Builds and refreshes the name, guild and revive countdown labels of an avatar. updateName only
 * records the wish and marks the name dirty; refreshNameLabel does the work later and picks the
 * rebuild by avatar type. Once one shown name is rebuilt, the shared flag nameRebuiltThisFrame
 * holds back the others. The name and guild labels hang on nameHolder, which is also handed to
 * script functions, so attached is tested again where avatar state is used after a script call.
 * The countdown is separate, with its own label on the root and its own scheduler key.
 */
#include "world/avatarlabels.h"

#include <unordered_map>

#include "assets/animateinfo.h"
#include "core/luaeventlistener.h"
#include "core/systemutil.h"
#include "net/netghost.h"
#include "world/pixesavatar.h"

using cocos2d::Color4B;
using cocos2d::Label;
using cocos2d::Vec2;

namespace {
constexpr int EVENT_UPDATE_NAME = 5;
constexpr int16_t ATTR_NAME_COLOUR = 3;
constexpr int16_t ATTR_NPC_FLAGS = 18;

const Color4B OUTLINE(0, 0, 0, 255);
const Color4B NPC_GREEN(0, 255, 0, 255);

const Vec2 NPC_HOLDER(24.0f, 0.0f);
const Vec2 PLAYER_HOLDER(24.0f, 94.0f - 100.0f);
const Vec2 MONSTER_HOLDER(24.0f, 94.0f / 10.0f - 5.0f);
const Vec2 RELIVE_LABEL(20.0f, 100.0f);

// Monster name colours by the code in the monster's attribute 3.
const std::unordered_map<int, Color4B>& monsterNameColours()
{
    // Built on the first call and kept for the whole run, so pointers to its colours stay valid.
    static const std::unordered_map<int, Color4B> kMonsterNameColours = {
        {60000, {0, 0, 0, 255}},       {60070, {255, 119, 0, 255}},   {60219, {0, 90, 0, 255}},
        {60246, {255, 251, 240, 255}}, {60252, {0, 0, 255, 255}},     {60095, {239, 198, 140, 255}},
        {60250, {0, 255, 0, 255}},     {60055, {157, 0, 0, 255}},     {60150, {247, 239, 140, 255}},
        {60251, {255, 255, 0, 255}},   {60254, {0, 255, 255, 255}},   {60147, {140, 214, 239, 255}},
        {60253, {255, 0, 255, 255}},   {60248, {128, 128, 128, 255}}, {60242, {221, 170, 255, 255}},
        {60249, {255, 0, 0, 255}},     {60241, {99, 15, 153, 255}},   {60031, {255, 170, 153, 255}},
    };
    return kMonsterNameColours;
}

// An outlined text label of the default font; null when it cannot be made.
Label* outlinedLabel(const std::string& text, float size)
{
    Label* label = Label::create(text, SystemUtil::defaultFont, size, cocos2d::Size::ZERO,
                                 cocos2d::TextHAlignment::LEFT, cocos2d::TextVAlignment::TOP);
    if (label) label->enableOutline(OUTLINE, 1);
    return label;
}

bool isPlayerType(int type) { return type == GHOST_TYPE_PLAYER || type == GHOST_TYPE_MAIN_PLAYER; }

cocos2d::Scheduler* scheduler() { return cocos2d::Director::getInstance()->getScheduler(); }
} // namespace

void AvatarLabels::updateName(PixesAvatar& avatar, bool show)
{
    // A monster with a blood bar keeps its name even when asked to hide it. The dirty mark is set
    // even if showName does not change, so that the attributes are read again.
    avatar.showName = show || (avatar.type == GHOST_TYPE_MONSTER && avatar.bloodBar);
    avatar.nameDirty = true;
}

void AvatarLabels::refreshNameLabel(PixesAvatar& avatar)
{
    if (!avatar.nameDirty) return;
    // Hidden names cost no label work, so only shown ones count against the budget.
    if (PixesAvatar::nameRebuiltThisFrame && avatar.showName) return;
    // Returning before nameDirty is cleared keeps the request alive: a hidden avatar gets its name
    // on a later call, once it is visible.
    if (!avatar.attached || !avatar.root || !avatar.root->isVisible() || !avatar.nameHolder) return;
    if (avatar.showName) PixesAvatar::nameRebuiltThisFrame = true;
    // Cleared before the rebuild, because the script functions called there may lead to updateName
    // again; clearing it afterwards would lose that request.
    avatar.nameDirty = false;

    if (avatar.type == GHOST_TYPE_NPC) {
        rebuildNpcName(avatar);
    } else if (avatar.type == GHOST_TYPE_SLAVE) {
        removeNameLabel(avatar);
    } else if (isPlayerType(avatar.type)) {
        rebuildPlayerName(avatar);
    } else {
        rebuildOtherName(avatar);
    }
}

void AvatarLabels::rebuildNpcName(PixesAvatar& avatar)
{
    // The label waits for the body: a character whose look is not loaded yet shows no floating name.
    AnimateInfo* body = avatar.partInfos[PixesAvatar::PART_BODY];
    // The dirty mark is already cleared here, so the name needs another updateName after the body
    // has loaded.
    if (!avatar.showName || !body || !body->getSpriteFrame(4, 0)) {
        removeNameLabel(avatar);
        return;
    }
    const std::string name = avatar.NetAttr(NetGhost::ATTR_NAME).asString();
    // Text, anchor and holder place are set only when the label is made. A later rebuild keeps the
    // label and just calls the script function again.
    if (!avatar.nameLabel) {
        if (!makeNameLabel(avatar, name, 17.0f, &NPC_GREEN)) return;
        // Anchored at its bottom edge on the holder's origin, so the text extends upwards from
        // there.
        avatar.nameLabel->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
        avatar.nameLabel->setPosition(Vec2::ZERO);
        avatar.nameHolder->setPosition(NPC_HOLDER);
    }
    LuaEventListener::doLuaFuncByIOS("show_npc_flags", avatar.NetAttr(ATTR_NPC_FLAGS).asInt(), avatar.nameHolder,
                                     "cc.Label", name.c_str());
}

void AvatarLabels::rebuildPlayerName(PixesAvatar& avatar)
{
    if (!avatar.showName) {
        // Without a name label there is nothing to hide. The guild label is taken off only
        // together with the name.
        if (!avatar.nameLabel) return;
        removeNameLabel(avatar);
        if (avatar.guildLabel) {
            avatar.guildLabel->removeFromParent();
            avatar.guildLabel = nullptr;
        }
        return;
    }
    const std::string name = avatar.NetAttr(NetGhost::ATTR_NAME).asString();
    // The label is made only when missing; the text is set on each rebuild, so a changed name
    // shows up without a new label.
    if (!avatar.nameLabel && !makeNameLabel(avatar, name, 18.0f, &Color4B::WHITE)) return;
    avatar.nameLabel->setString(name);
    // Also places the holder, so it runs for players without a guild too.
    avatar.updateGuildName();
    if (!avatar.attached) return;
    LuaEventListener::doLuaFuncByIOS("show_player_title", avatar.NetAttr(NetGhost::ATTR_ID).asInt(), avatar.nameHolder,
                                     "cc.Sprite", "");
}

// Covers monsters and the types without a rebuild of their own.
void AvatarLabels::rebuildOtherName(PixesAvatar& avatar)
{
    // A monster's label is kept whether or not its name shows; the holder is shown or hidden instead.
    const bool monster = avatar.type == GHOST_TYPE_MONSTER;
    const std::string name = avatar.NetAttr(NetGhost::ATTR_NAME).asString();
    if (!avatar.nameLabel) {
        const Color4B* colour = &Color4B::WHITE;
        if (monster) {
            // An unlisted code leaves the label's own colour.
            const auto listed = monsterNameColours().find(avatar.NetAttr(ATTR_NAME_COLOUR).asInt());
            // Null tells makeNameLabel to set no colour. The pointer goes into the static table,
            // so it outlives this block.
            colour = listed == monsterNameColours().end() ? nullptr : &listed->second;
        }
        // Made empty because the text is set just below, for new and existing labels alike.
        if (!makeNameLabel(avatar, "", 18.0f, colour)) return;
    }
    // Only the label gets the text from clearNumStr; the script function below receives the full
    // name.
    avatar.nameLabel->setString(monster ? SystemUtil::clearNumStr(name) : name);
    // The global is read only when HP is above 0, so for a dead avatar this line runs no script
    // code.
    const bool shown =
        avatar.NetAttr(NetGhost::ATTR_HP).asInt64() > 0 && LuaEventListener::getGlobalValue("G_Nmameyc").asInt() <= 0;
    // The read may have run script code that detached the avatar.
    if (!avatar.attached) return;
    if (shown) avatar.nameHolder->setPosition(MONSTER_HOLDER);
    avatar.nameHolder->setVisible(shown);
    // Called for a hidden holder as well, so the script cannot take the call as a sign that the
    // name is visible.
    LuaEventListener::doLuaFuncByIOS("show_ghost_name", avatar.NetAttr(NetGhost::ATTR_ID).asInt(), avatar.nameHolder,
                                     "cc.Sprite", name.c_str());
}

// Needs a nameHolder, which refreshNameLabel has checked. On false nameLabel is null, so the next
// rebuild tries again.
bool AvatarLabels::makeNameLabel(PixesAvatar& avatar, const std::string& text, float size, const Color4B* colour)
{
    avatar.nameLabel = outlinedLabel(text, size);
    if (!avatar.nameLabel) return false;
    avatar.nameLabel->setName("mNameLabel");
    if (colour) avatar.nameLabel->setTextColor(*colour);
    avatar.nameHolder->addChild(avatar.nameLabel);
    return true;
}

void AvatarLabels::removeNameLabel(PixesAvatar& avatar)
{
    if (!avatar.nameLabel) return;
    avatar.nameLabel->removeFromParent();
    // The holder owned the label, so the pointer must not outlive the removal; null also lets a
    // later rebuild make a new one.
    avatar.nameLabel = nullptr;
}

void AvatarLabels::updateGuildName(PixesAvatar& avatar)
{
    if (!avatar.attached || !avatar.nameHolder) return;
    if (avatar.NetAttr(NetGhost::ATTR_GUILD).asBool()) {
        if (!avatar.guildLabel) {
            avatar.guildLabel = outlinedLabel(avatar.NetAttr(NetGhost::ATTR_GUILD).asString(), 18.0f);
            if (avatar.guildLabel) {
                avatar.guildLabel->setName("mGuildLabel");
                // 24 above the holder's origin, where the name label sits.
                avatar.guildLabel->setPositionY(24.0f);
                avatar.nameHolder->addChild(avatar.guildLabel);
            }
        }
        if (avatar.guildLabel) avatar.guildLabel->setTextColor(Color4B::WHITE);
    }
    // Outside the guild test, because this is where a player's holder gets its place, guild or
    // not.
    avatar.nameHolder->setPosition(PLAYER_HOLDER);
}

void AvatarLabels::setHideName(PixesAvatar& avatar, bool hide)
{
    // Hides the holder and with it all its children, whatever showName says. The rebuild for
    // monsters and other types sets the holder's visibility again by its own rule.
    if (avatar.root && avatar.nameHolder) avatar.nameHolder->setVisible(!hide);
}

void AvatarLabels::showReliveTime(PixesAvatar& avatar)
{
    if (!avatar.attached || !avatar.root) return;
    // The count starts 5 above the attribute: 10 gives 15, and the script function then receives
    // 15 down to 1, the first a second after this call. Calling again restarts the count but keeps
    // the label and the timer.
    avatar.reliveSeconds = avatar.NetAttr(47).asInt() + 5;
    if (!avatar.reliveLabel) {
        // Made empty: the text is left to the script function that onReliveTimer hands the label
        // to.
        avatar.reliveLabel = Label::create("", SystemUtil::defaultFont, 30.0f, cocos2d::Size::ZERO,
                                           cocos2d::TextHAlignment::LEFT, cocos2d::TextVAlignment::TOP);
        if (avatar.reliveLabel) {
            avatar.root->addChild(avatar.reliveLabel, 0);
            avatar.reliveLabel->setPosition(RELIVE_LABEL);
        }
    }
    PixesAvatar* target = &avatar;
    if (!scheduler()->isScheduled(RELIVE_KEY, target)) {
        // The target is a bare pointer, so the timer has to be unscheduled before the avatar is
        // destroyed.
        scheduler()->schedule([target](float) { onReliveTimer(*target); }, target, 1.0f, false, RELIVE_KEY);
    }
}

void AvatarLabels::onReliveTimer(PixesAvatar& avatar)
{
    // At 0 the timer stays scheduled and does nothing, so showReliveTime can start a new count
    // just by setting reliveSeconds.
    if (avatar.reliveSeconds <= 0) return;
    LuaEventListener::doLuaFuncByIOS("set_relive_time", avatar.reliveSeconds, avatar.reliveLabel, "cc.Label", "");
    --avatar.reliveSeconds;
}

// The bar comes before the name because its script function may remove the avatar, and nothing
// after that may touch it. updateName only marks the name, so the label changes at the next
// refreshNameLabel that gets through.
void AvatarLabels::onUpdateNameTimer(PixesAvatar& avatar)
{
    avatar.showBloodBar();
    // The blood-bar function of the scripts may have removed the avatar.
    if (avatar.isRemoved()) return;
    avatar.updateName(true);
    // Sent for other players only, not for the own avatar, and only while a script listens for the
    // event.
    if (avatar.type == GHOST_TYPE_PLAYER && LuaEventListener::isLuaEventListener(EVENT_UPDATE_NAME)) {
        LuaEventListener::doLuaFuncByNNN(LuaEventListener::handlerNames[EVENT_UPDATE_NAME].c_str(),
                                         avatar.pattr[PixesAvatar::PATTR_ID], 0, 0);
    }
}
