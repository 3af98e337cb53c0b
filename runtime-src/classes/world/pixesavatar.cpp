/*
 * Shows one ghost as a root sprite with layered parts and turns notices into timed actions. A
 * notice builds an ActionInfo, which forceAction starts at once and pushAction may queue; doAction
 * sets the state, has updateAvatar bind the sheets and lets startTimedEnd schedule actionEnd,
 * which goes on to the queue or to idling. onRender keeps depth, stance, name and part order
 * current. pattr is the shared record: PATTR_X and PATTR_Y hold the present cell, PATTR_DEST_X and
 * PATTR_DEST_Y the one being walked to. Script calls may detach the avatar, so attached is tested
 * again after them.
 */
#include "world/pixesavatar.h"

#include <climits>
#include <random>

#include "assets/animateinfo.h"
#include "assets/animateinfocache.h"
#include "assets/binmanager.h"
#include "base/prefetch.h"
#include "core/luaeventlistener.h"
#include "core/systemutil.h"
#include "net/netclient.h"
#include "net/netghost.h"
#include "world/actiontiming.h"
#include "world/avatarbloodbar.h"
#include "world/avatarbuffs.h"
#include "world/avatarfeedback.h"
#include "world/avatarlabels.h"
#include "world/avatarlook.h"
#include "world/avatarnotices.h"
#include "world/avatarsheets.h"
#include "world/ghostmanager.h"
#include "world/pixesmap.h"

using cocos2d::Vec2;

namespace {
constexpr int EVENT_MOVE = 6;
constexpr int EVENT_ACTION = 20;

constexpr int16_t ATTR_BODY = 2;
constexpr int16_t ATTR_WEAPON = 3;
constexpr int16_t ATTR_MOUNT = 4;
constexpr int16_t ATTR_WING = 5;
constexpr int16_t ATTR_MOVE_SPEED = 10;
constexpr int16_t ATTR_ATTACK_SPEED = 11;
constexpr int16_t ATTR_SKILL_BOOST = 25;
constexpr int16_t ATTR_VESK_FIRST = 55;
constexpr int LOADING2_WEAPON = 99999;

cocos2d::Scheduler* scheduler() { return cocos2d::Director::getInstance()->getScheduler(); }

bool isPlayerType(int type) { return type == GHOST_TYPE_PLAYER || type == GHOST_TYPE_MAIN_PLAYER; }

// Slots keep script and server integers zero-extended, as the constructor does.
uint64_t slotOf(int value) { return uint64_t(uint32_t(value)); }

std::mt19937& nameDelayRandom()
{
    static std::mt19937 random(std::random_device{}());
    return random;
}
} // namespace

bool PixesAvatar::nameRebuiltThisFrame = false;

// Standing in fight stance stacks the parts alike.
const int16_t PixesAvatar::kPartLayerOrder[DIRECTION_COUNT][PART_COUNT] = {
    {8, 3, 6, 2, 1, 0, 5, 7, 4}, {8, 3, 6, 2, 0, 1, 5, 7, 4}, {8, 7, 3, 6, 2, 0, 5, 1, 4}, {8, 7, 3, 6, 2, 0, 5, 1, 4},
    {8, 7, 3, 2, 0, 6, 5, 1, 4}, {8, 7, 3, 2, 1, 0, 5, 6, 4}, {8, 7, 3, 2, 1, 0, 5, 6, 4}, {8, 3, 2, 1, 0, 5, 7, 6, 4},
};

PixesAvatar::PixesAvatar(NetGhost* ghost) : PixesGhost(ghost)
{
    pattr[PATTR_ID] = NetAttr(NetGhost::ATTR_ID).asInt();
    pattr[PATTR_TYPE] = type;
}

PixesAvatar::~PixesAvatar()
{
    // The manager detaches first; this covers an owner that did not, so no
    // timer or CallFunc can reach the freed avatar.
    if (root || attached) PixesAvatar::detach();
}

// The destination cell, not the one being left: during a walk from x 5 to x 6 this already gives
// 6.
unsigned PixesAvatar::getLogicX() const { return static_cast<unsigned>(pattr[PATTR_DEST_X]); }

unsigned PixesAvatar::getLogicY() const { return static_cast<unsigned>(pattr[PATTR_DEST_Y]); }

// Look 1203 in state 4 gives 120304. The product is taken in 64 bits, and a result that does not
// fit an int becomes -1, which the callers here treat as no file.
int64_t PixesAvatar::fileIdOf(int64_t look, int state)
{
    const int64_t id = look * 100 + state;
    return id >= INT_MIN && id <= INT_MAX ? id : -1;
}

// Stamps the action with the present time, which doAction later copies into PATTR_ACTION_START.
std::unique_ptr<ActionInfo> PixesAvatar::newAction(int dir, int state) const
{
    auto action = std::make_unique<ActionInfo>(dir);
    action->setInfo(ActionInfo::SLOT_TIME, uint64_t(SystemUtil::getTime()));
    action->setInfo(ActionInfo::SLOT_STATE, slotOf(state));
    return action;
}

// Builds the node tree, takes over the ghost's cell and look, then starts idling, statuses, buffs
// and the name timer. attached has to be true before setLogicPosition, handleAvatarChange and
// doIdle, as they do nothing useful without it.
void PixesAvatar::attach(cocos2d::Node* parent)
{
    if (!parent) {
        cocos2d::log("PixesAvatar::attach: no parent layer for ghost %d", pattr[PATTR_ID]);
        return;
    }
    if (attached || root) {
        cocos2d::log("PixesAvatar::attach: ghost %d is already attached", pattr[PATTR_ID]);
        return;
    }
    root = cocos2d::Sprite::create();
    if (!root) return;
    // A reference of our own, given back in detach, so root stays valid even when other code takes
    // it off the layer.
    root->retain();
    // A new root: its children take the program and their order afresh.
    stackedDirection = -1;
    programmedWith = nullptr;
    parent->addChild(root);

    // Only a first setting by type: updateAvatar decides again from the body look, which is
    // humanoid below CREATURE_LOOK.
    if (isPlayerType(type)) {
        pattr[PATTR_HUMANOID] = 1;
    } else {
        pattr[PATTR_CREATURE_COPY] = 1;
        pattr[PATTR_CREATURE] = 1;
    }
    pattr[PATTR_ATTACHED_ONCE] = 1;

    const int cellX = NetAttr(NetGhost::ATTR_X).asInt();
    const int cellY = NetAttr(NetGhost::ATTR_Y).asInt();
    // No step is under way yet, so the present and the destination cell start out equal.
    pattr[PATTR_X] = pattr[PATTR_DEST_X] = cellX;
    pattr[PATTR_Y] = pattr[PATTR_DEST_Y] = cellY;
    pattr[PATTR_DIR] = NetAttr(NetGhost::ATTR_DIR).asInt();

    if (!shadow) {
        shadow = AnimateSprite::create();
        if (shadow) {
            shadow->setTexture(NetAttr(ATTR_WEAPON).asInt() == LOADING2_WEAPON ? "picicon/cloth_loading2.png"
                                                                               : "picicon/cloth_loading.png");
        }
    }
    if (shadow) {
        shadowShown = true;
        shadow->setAnchorPoint(Vec2(0.5f, 0.2f));
        // Root stands on the cell's top-left corner, so half of 48 x 32 to the right and down is
        // the middle of the cell.
        shadow->setPosition(Vec2(24.0f, -16.0f));
        root->addChild(shadow, -10, "shadow");
        shadow->setVisible(!hideAvatar);
    }
    if (!nameHolder) nameHolder = cocos2d::Sprite::create();
    if (nameHolder) root->addChild(nameHolder, 10);
    if (!parts[PART_BODY]) {
        parts[PART_BODY] = AnimateSprite::create();
        if (parts[PART_BODY]) {
            // The listener holds a bare this, so detach and removePart clear it before they let go
            // of the sprite.
            parts[PART_BODY]->addEventListener([this](AnimateSprite* sprite, AnimateEventType event, int frame) {
                onBodyAnimateEvent(sprite, event, frame);
            });
        }
    }
    // Parts enter at z 0; onRender gives them their real order from kPartLayerOrder.
    if (parts[PART_BODY]) root->addChild(parts[PART_BODY], 0);
    if (isPlayerType(type)) {
        if (!parts[PART_SHADOW]) parts[PART_SHADOW] = AnimateSprite::create();
        if (parts[PART_SHADOW]) root->addChild(parts[PART_SHADOW], 0);
    }
    attached = true;

    // With PATTR_DIED set, the idle action below becomes ACTION_DEAD, so a ghost that arrives dead
    // does not stand up first. One that is not humanoid is hidden instead of shown as a body.
    if (NetAttr(NetGhost::ATTR_DEAD).asBool() && type != GHOST_TYPE_NPC) {
        pattr[PATTR_DIED] = 1;
        if (pattr[PATTR_HUMANOID] == 0) setVisible(false);
    }
    setLogicPosition(unsigned(cellX), unsigned(cellY));
    handleAvatarChange();
    // The look reads script globals, and the idle action raises event 20:
    // either may have run script code that detached us.
    if (!attached) return;
    // Actions queued before a detach are stale: the record already holds the
    // cell their steps lead to, and with them left in the queue the standing
    // avatar would only queue every later notice behind them.
    actionQueue.clear();
    doIdle();
    if (!attached) return;

    root->setScale(1.0f);
    if (nameHolder) {
        if (pattr[PATTR_HUMANOID] == 1 || type == GHOST_TYPE_NPC) nameHolder->setScale(0.8f);
        if (type == GHOST_TYPE_MONSTER) nameHolder->setScale(0.7f);
    }

    NetClient* client = NetClient::getInstance();
    for (const auto& status : client->getNetStatuses(pattr[PATTR_ID])) {
        const cocos2d::ValueMap& record = status.second;
        // A key the record lacks reads as an empty Value, which converts to 0.
        auto read = [&record](const char* key) {
            auto found = record.find(key);
            return found == record.end() ? cocos2d::Value() : found->second;
        };
        handleStatusChange(read("id").asInt(), read("dura").asDouble(), read("param").asInt());
    }
    AvatarBuffs::reapplyAll(*this);
    // A script may have detached the avatar from inside a call above.
    if (!attached || !ghost) return;

    const bool touchByPixels =
        LuaEventListener::doLuaFuncByNNN("check_touch_pos", type, NetAttr(ATTR_BODY).asInt(), 0) != 0;
    if (!attached) return;
    if (touchByPixels) ghost->setNetAttr(NetGhost::ATTR_TOUCH_BY_PIXELS, true);
    if (type == GHOST_TYPE_MONSTER && nameHolder) {
        LuaEventListener::doLuaFuncByIOS("show_monster_title", pattr[PATTR_ID], nameHolder, "cc.Sprite", "");
    }
    if (!attached) return;
    // Gives 0 to 0.19 s as the interval of a timer that fires once, so avatars that appear
    // together do not all build their names in the same frame.
    const float delay = float(nameDelayRandom()() % 20) / 100.0f;
    scheduler()->schedule([this](float) { AvatarLabels::onUpdateNameTimer(*this); }, this, delay, 0, 0.0f, false,
                          AvatarLabels::UPDATE_NAME_KEY);
}

// Undoes attach. Timers go first, because their callbacks work on this avatar; then come effects,
// root, parts and sheets. A second call finds root null and only clears what is already clear.
void PixesAvatar::detach()
{
    cocos2d::Scheduler* timers = scheduler();
    for (const char* key : {AvatarLabels::UPDATE_NAME_KEY, AvatarBloodBar::TICK_KEY, AvatarNotices::DELAY_DIE_KEY,
                            AvatarLabels::RELIVE_KEY}) {
        timers->unschedule(key, this);
    }
    effects.clear();
    if (root) {
        // A script may keep the body sprite: it must not call back into us.
        if (parts[PART_BODY]) parts[PART_BODY]->addEventListener(nullptr);
        cocos2d::Sprite* node = root;
        // Cleared before the node leaves its parent, so code reached during the removal finds no
        // root to work on.
        root = nullptr;
        node->removeFromParent();
        node->release();
        for (auto& part : parts) part = nullptr;
        // partInfos holds counted uses of the sheets; passing null gives each one back.
        for (int part = 0; part < PART_COUNT; ++part) setPartInfo(part, nullptr);
    }
    // Paths and waitingParts are cleared together, as a bit without its path, or the reverse,
    // would break the rule setWaitingSheet keeps.
    for (std::string& path : waitingSheets) path.clear();
    waitingParts = 0;
    shadow = nullptr;
    nameHolder = nullptr;
    bloodBar = nullptr;
    hpBar = nullptr;
    nameLabel = nullptr;
    guildLabel = nullptr;
    reliveLabel = nullptr;
    attached = false;
}

// Clears PATTR_INPUT when the body's animation starts or stops. On the last frame of dying it
// stops all parts, so the body stays lying: with 8 frames that happens at frame 7.
void PixesAvatar::onBodyAnimateEvent(AnimateSprite*, int event, int frame)
{
    if (event == -1 || event == ANIMATE_EVENT_START || event == ANIMATE_EVENT_STOP) {
        pattr[PATTR_INPUT] = 0;
        return;
    }
    if (event != ANIMATE_EVENT_FRAME || pattr[PATTR_STATE] != ACTION_DEAD) return;
    AnimateInfo* body = partInfos[PART_BODY];
    if (!body || frame != body->getFrameCount() - 1) return;
    for (AnimateSprite* sprite : parts) {
        if (!sprite) continue;
        sprite->setStop();
        sprite->setClearPending(false);
    }
}

// Consumes the action: the caller's pointer is null on each way out. The steps build on each
// other: the state chooses the sheets, the body sheet gives the frame count, and the frame count
// gives the duration after which the action ends.
void PixesAvatar::doAction(std::unique_ptr<ActionInfo>& action)
{
    if (!action) return;
    if (!attached) {
        action.reset();
        return;
    }
    // Has to come before the state is overwritten, because actionStop looks at the old state to
    // see whether a step must be completed.
    actionStop();

    const bool dead = NetAttr(NetGhost::ATTR_DEAD).asBool();
    // A dead ghost keeps the direction it had.
    if (!dead) pattr[PATTR_DIR] = action->getInfo(ActionInfo::SLOT_DIR);
    pattr[PATTR_STATE] = (pattr[PATTR_DIED] == 1 && dead) ? int(ACTION_DEAD) : action->getInfo(ActionInfo::SLOT_STATE);
    pattr[PATTR_ACTION_START] = action->getInfo(ActionInfo::SLOT_TIME);
    // The attribute says dead but PATTR_DIED is not 1 yet: the ghost may go on standing, while a
    // walk or an attack is turned into standing.
    if (dead && pattr[PATTR_STATE] != ACTION_DEAD && pattr[PATTR_STATE] != ACTION_STAND) {
        pattr[PATTR_STATE] = ACTION_STAND;
    }

    // The handler runs after direction and state were copied out of the action, but before the
    // skill, target and cell slots are read.
    if (LuaEventListener::isLuaEventListener(EVENT_ACTION)) {
        LuaEventListener::doLuaFuncByVVS(LuaEventListener::handlerNames[EVENT_ACTION].c_str(), this, "PixesAvatar",
                                         action.get(), "ActionInfo", "");
        // The script may have detached us; the action is still ours to free.
        if (!attached) {
            action.reset();
            return;
        }
    }

    const double now = SystemUtil::getTime();
    const float moveSpeed = NetAttr(ATTR_MOVE_SPEED).asFloat();
    const float attackSpeed = NetAttr(ATTR_ATTACK_SPEED).asFloat();
    const int state = pattr[PATTR_STATE];
    if (state == ACTION_ATTACK || state == ACTION_CAST) {
        // Starts the period in which a standing avatar shows the fight stance; creatures are left
        // out.
        if (pattr[PATTR_CREATURE] == 0) lastAttackTime = now;
        int skill = action->getInfo(ActionInfo::SLOT_SKILL_ID);
        // Changes only the id handed to castSkill, 10100 to 10110 or 10200 to 10210; the action
        // keeps its own.
        if ((skill == 10100 || skill == 10200) && NetAttr(ATTR_SKILL_BOOST).asInt() == 200) skill += 10;
        GhostManager::getInstance()->castSkill(
            NetAttr(NetGhost::ATTR_ID).asInt(), uint16_t(action->getInfo(ActionInfo::SLOT_SKILL_KIND)), skill,
            action->getInfo(ActionInfo::SLOT_TARGET), action->getInfo(ActionInfo::SLOT_DIR),
            action->getInfo(ActionInfo::SLOT_X), action->getInfo(ActionInfo::SLOT_Y),
            action->getInfo(ActionInfo::SLOT_SKILL_EXTRA));
        // The cast's script event may have detached us.
        if (!attached) {
            action.reset();
            return;
        }
    }
    // Set before updateAvatar, which picks the standing or the fight sheet by it. The attack
    // itself clears the flag; it comes on when the avatar stands again in time.
    fightStance = state == ACTION_STAND && lastAttackTime > 0.0 && now - lastAttackTime < FIGHT_STANCE_MS;

    updateAvatar(false);
    // A script reached from the look change may have detached us.
    if (!attached) {
        action.reset();
        return;
    }
    const int frames = partInfos[PART_BODY] ? partInfos[PART_BODY]->getFrameCount() : 0;
    // Six frames are assumed while the body has no sheet, so that a walk still gets a duration and
    // an end: at 0.1 s a frame it takes 0.6 s.
    bodyFrameCount = frames > 0 ? unsigned(frames) : 6u;

    // Read again, because updateAvatar turns a run into a walk for a creature look.
    const int shownState = pattr[PATTR_STATE];
    const bool forced = action->getSlot(ActionInfo::SLOT_FORCED_RUN) != 0;
    if (ActionTiming::isMoving(shownState) && isPlayerType(type)) {
        LuaEventListener::doLuaFuncByNNN(LuaEventListener::handlerNames[EVENT_MOVE].c_str(), shownState, 0, 0);
        if (!attached) {
            action.reset();
            return;
        }
    }
    // Seconds per frame: a speed factor of 2 halves the base interval. The parts below get the
    // same interval and restart from their first frame together, which keeps body, weapon and wing
    // in step.
    frameInterval =
        ActionTiming::baseInterval(type, shownState) / ActionTiming::speed(shownState, moveSpeed, attackSpeed, forced);

    for (int part = 0; part < PART_COUNT; ++part) {
        if (!parts[size_t(part)] || !partInfos[size_t(part)]) continue;
        AnimateSprite* sprite = parts[size_t(part)];
        sprite->setElapsed(0.0f);
        sprite->resetCurrFrame();
        sprite->setFrameInterval(frameInterval);
        sprite->setAnimateInfo(partInfos[size_t(part)], pattr[PATTR_DIR]);
    }
    // A part's start event may reach a listener the scripts set on it.
    if (!attached) {
        action.reset();
        return;
    }

    // The body alone sets the length, even when another part's sheet has a different number of
    // frames.
    const float duration = float(bodyFrameCount) * frameInterval;
    if (shownState == ACTION_WALK || shownState == ACTION_RUN) {
        // PATTR_X and PATTR_Y stay on the cell being left until actionEnd or actionStop copies the
        // destination into them.
        pattr[PATTR_DEST_X] = action->getInfo(ActionInfo::SLOT_X);
        pattr[PATTR_DEST_Y] = action->getInfo(ActionInfo::SLOT_Y);
        startTimedEnd(true, duration);
    } else if (shownState >= ACTION_FIGHT_STAND && shownState <= ACTION_HURT) {
        // States outside both tests get no timed end and last until another action replaces them.
        startTimedEnd(false, duration);
    }
    // Brings depth, name and part order up to date now instead of in the next frame.
    onRender(0.0f);
    action.reset();
}

// Puts the end timer and the move on root as separate actions, so that stopAllActions in
// actionStop drops both. The callback holds a bare this; detach takes root off with cleanup, which
// stops it as well.
void PixesAvatar::startTimedEnd(bool moving, float duration)
{
    using namespace cocos2d;
    // Through the virtual table, so the own avatar ends its way.
    root->runAction(
        Sequence::create(DelayTime::create(duration), CallFunc::create([this]() { actionEnd(); }), nullptr));
    if (moving) {
        const Vec2 target =
            NetClient::getInstance()->logicPosToPixesPos(unsigned(pattr[PATTR_DEST_X]), unsigned(pattr[PATTR_DEST_Y]));
        root->runAction(MoveTo::create(duration, target));
    }
}

// Goes straight to doAction, since pushAction drops standing actions. A humanoid keeps the
// direction of its last action, while any other look turns to the ghost's direction attribute.
void PixesAvatar::doIdle()
{
    const int dir = pattr[PATTR_HUMANOID] == 0 ? NetAttr(NetGhost::ATTR_DIR).asInt() : pattr[PATTR_DIR];
    auto action = newAction(uint16_t(dir), ACTION_STAND);
    doAction(action);
}

// Drops the queue and completes the present step at once, so the new action starts from the
// destination cell: walking from x 3 to 4 with 5 queued, a forced move to 9 starts at 4 and does
// not visit 5.
void PixesAvatar::forceAction(std::unique_ptr<ActionInfo> action)
{
    actionQueue.clear();
    pattr[PATTR_X] = pattr[PATTR_DEST_X];
    pattr[PATTR_Y] = pattr[PATTR_DEST_Y];
    setLogicPosition(unsigned(pattr[PATTR_X]), unsigned(pattr[PATTR_Y]));
    // Holds the state being left while doAction runs, and the new state once it is done.
    lastState = pattr[PATTR_STATE];
    doAction(action);
    lastState = pattr[PATTR_STATE];
}

// Completes a step: the destination becomes the present cell and root is set exactly on it before
// the next action starts from there.
void PixesAvatar::actionEnd()
{
    pattr[PATTR_X] = pattr[PATTR_DEST_X];
    pattr[PATTR_Y] = pattr[PATTR_DEST_Y];
    setLogicPosition(unsigned(pattr[PATTR_X]), unsigned(pattr[PATTR_Y]));
    nextAction();
}

// Breaks off the running action. Stopping root's actions also drops the pending actionEnd, so a
// walk or run is completed here; otherwise PATTR_X and PATTR_Y would stay on the old cell and the
// sprite between two cells.
void PixesAvatar::actionStop()
{
    if (root) root->stopAllActions();
    if (pattr[PATTR_STATE] == ACTION_WALK || pattr[PATTR_STATE] == ACTION_RUN) {
        pattr[PATTR_X] = pattr[PATTR_DEST_X];
        pattr[PATTR_Y] = pattr[PATTR_DEST_Y];
        setLogicPosition(unsigned(pattr[PATTR_X]), unsigned(pattr[PATTR_Y]));
    }
}

void PixesAvatar::pushAction(std::unique_ptr<ActionInfo> action)
{
    if (!action) return;
    const int state = action->getInfo(ActionInfo::SLOT_STATE);
    // Standing need not be queued, because nextAction falls back to it when the queue is empty.
    if (state == ACTION_STAND) return;
    // Players and slaves show no hurt action, so a hit does not hold up their queued steps.
    if (state == ACTION_HURT &&
        (type == GHOST_TYPE_PLAYER || type == GHOST_TYPE_MAIN_PLAYER || type == GHOST_TYPE_SLAVE)) {
        return;
    }
    const int current = pattr[PATTR_STATE];
    // Starts at once only when nothing runs and nothing waits, so actions keep the order in which
    // they came.
    if ((current == ACTION_STAND || current == ACTION_IDLE) && actionQueue.empty()) {
        doAction(action);
        return;
    }
    actionQueue.push_back(std::move(action));
}

void PixesAvatar::nextAction()
{
    if (actionQueue.empty()) {
        lastState = pattr[PATTR_STATE];
        // Set before doIdle, so that actionStop no longer sees a walk and does not complete the
        // finished step a second time.
        pattr[PATTR_STATE] = ACTION_STAND;
        doIdle();
        lastState = pattr[PATTR_STATE];
        return;
    }
    // Taken out of the queue before it starts, because doAction may run scripts, and a forced
    // action reached from there clears the queue.
    std::unique_ptr<ActionInfo> action = std::move(actionQueue.front());
    actionQueue.pop_front();
    doAction(action);
}

void PixesAvatar::handleNotifyWalk(int dir, int x, int y) { queueMove(dir, x, y, false, ACTION_WALK); }

void PixesAvatar::handleNotifyRun(int dir, int x, int y, bool forced) { queueMove(dir, x, y, forced, ACTION_RUN); }

void PixesAvatar::queueMove(int dir, int x, int y, bool forced, int state)
{
    // The avatar already stands on this cell or is on its way to it.
    if (x == pattr[PATTR_DEST_X] && y == pattr[PATTR_DEST_Y]) return;
    auto action = newAction(dir, state);
    action->setInfo(ActionInfo::SLOT_X, slotOf(x));
    action->setInfo(ActionInfo::SLOT_Y, slotOf(y));
    if (forced) action->setInfo(ActionInfo::SLOT_FORCED_RUN, 1);
    // Four waiting actions mean the avatar lags behind: the next move drops them and goes straight
    // to the newest cell, so the delay cannot keep growing.
    if (forced || actionQueue.size() > 3) {
        forceAction(std::move(action));
    } else {
        pushAction(std::move(action));
    }
}

void PixesAvatar::handleNotifyPosition(int64_t, int, int, int) {}

void PixesAvatar::handleNotifyTurn(int dir)
{
    // Player types ignore the turn; their direction comes from the actions they start.
    if (!isPlayerType(type)) pattr[PATTR_DIR] = dir;
}

// Works out the facing, then hands kind 22 straight to castSkill without any action, or builds an
// attack or cast action. In the second case the skill is cast later, by doAction, when the action
// leaves the queue.
void PixesAvatar::handleNotifyUseSkill(int kind, int x, int y, int targetId, int skillId, int flag, int dir)
{
    if (kind == 23) return;
    const Vec2 from = Vec2(float(pattr[PATTR_DEST_X]), float(pattr[PATTR_DEST_Y]));
    int facing = SystemUtil::getLogicDirection(from, Vec2(float(x), float(y)));
    // A direction that was sent wins for all but the main player. Otherwise the avatar faces the
    // target cell, unless that is its own cell or the target is itself: no direction can be taken
    // from a point to itself, so the present one stays.
    if (type != GHOST_TYPE_MAIN_PLAYER && dir >= 0) {
        facing = dir;
    } else if ((x == pattr[PATTR_DEST_X] && y == pattr[PATTR_DEST_Y]) ||
               targetId == NetAttr(NetGhost::ATTR_ID).asInt()) {
        facing = pattr[PATTR_DIR];
    }
    if (kind == 22) {
        GhostManager::getInstance()->castSkill(NetAttr(NetGhost::ATTR_ID).asInt(), 22, skillId, targetId,
                                               NetAttr(NetGhost::ATTR_DIR).asInt(), x, y, 0);
        return;
    }
    int state = ACTION_ATTACK;
    // Kinds above 10 use the cast state. A look that is not humanoid gets it only when a cast
    // animation exists for its body, and attacks otherwise.
    if (kind > 10) {
        const int64_t castFile = fileIdOf(NetAttr(ATTR_BODY).asInt(), ACTION_CAST);
        if (pattr[PATTR_HUMANOID] != 0 ||
            (castFile >= 0 && BinManager::getInstance()->getActionInfo(unsigned(castFile)) != nullptr)) {
            state = ACTION_CAST;
        }
    }
    auto action = newAction(facing, state);
    action->setInfo(ActionInfo::SLOT_SKILL_KIND, slotOf(kind));
    action->setInfo(ActionInfo::SLOT_TARGET, slotOf(targetId));
    action->setInfo(ActionInfo::SLOT_X, slotOf(x));
    action->setInfo(ActionInfo::SLOT_Y, slotOf(y));
    action->setInfo(ActionInfo::SLOT_SKILL_ID, slotOf(skillId));
    action->setInfo(ActionInfo::SLOT_SKILL_EXTRA, slotOf(flag));
    // Player types finish what they are doing first; the others break off and begin the skill
    // action at once.
    if (isPlayerType(type)) {
        pushAction(std::move(action));
    } else {
        forceAction(std::move(action));
    }
}

void PixesAvatar::handleNotifyInjury(int time, int64_t value, int hitKind, unsigned attackerId, int extra)
{
    AvatarNotices::handleNotifyInjury(*this, time, value, hitKind, attackerId, extra);
}

void PixesAvatar::handleNotifyDie(int delayMs) { AvatarNotices::handleNotifyDie(*this, delayMs); }

void PixesAvatar::handleNotifyRelive()
{
    // Takes back a delayed death that has not happened yet, so it cannot strike after the revival.
    scheduler()->unschedule(AvatarNotices::DELAY_DIE_KEY, this);
    // Has to be cleared before doIdle, as doAction would turn the idle action into ACTION_DEAD
    // while both this and the dead attribute are set.
    pattr[PATTR_DIED] = 0;
    // Undoes the stop that onBodyAnimateEvent put on the parts at the last frame of dying.
    for (AnimateSprite* sprite : parts) {
        if (sprite) sprite->setStart(-1);
    }
    doIdle();
    showBloodBar();
}

void PixesAvatar::handleNotifyJump(int, int) {}

// A jump without a walk. Both cells are set first, because forceAction and actionStop copy the
// destination into the present cell and would otherwise bring back the old one.
void PixesAvatar::handleNotifyForceMove(int dir, int x, int y)
{
    pattr[PATTR_X] = pattr[PATTR_DEST_X] = x;
    pattr[PATTR_Y] = pattr[PATTR_DEST_Y] = y;
    setLogicPosition(unsigned(x), unsigned(y));
    forceAction(newAction(dir, ACTION_STAND));
}

void PixesAvatar::handleNotifyMapBye() { AvatarNotices::handleNotifyMapBye(*this); }

void PixesAvatar::handleStatusChange(int, double, int) {}

void PixesAvatar::handleBuffChange(int buffId) { AvatarBuffs::handleBuffChange(*this, buffId); }

// The part has to exist; handleAvatarChange tests that before it calls. partInfos is not touched
// here: updateAvatar lets go of the sheet when it comes to a part without a sprite.
void PixesAvatar::removePart(int part)
{
    RetainedRef<AnimateSprite>& sprite = parts[size_t(part)];
    if (part == PART_BODY) sprite->addEventListener(nullptr);
    sprite->removeFromParent();
    sprite = nullptr;
    setWaitingSheet(part, std::string());
}

// Keeps a part's path and its bit in step: part 3 has bit 1 << 3 = 8, set while a path waits and
// cleared by an empty one. waitingParts is therefore 0 when no part waits.
void PixesAvatar::setWaitingSheet(int part, const std::string& path)
{
    waitingSheets[size_t(part)] = path;
    const auto bit = uint16_t(1u << part);
    waitingParts = uint16_t(path.empty() ? waitingParts & ~bit : waitingParts | bit);
}

// Creates or removes part sprites to match the ghost's look attributes, then refreshes the name
// and binds sheets. A new child changes root's children version, which makes onRender hand out the
// map's program and stack the parts again.
void PixesAvatar::handleAvatarChange()
{
    if (!attached || !root) return;
    // Parts 5 to 8 and the wing are taken off only while there is a map; weapon and mount go in
    // either case.
    const bool hasMap = NetClient::getInstance()->getMap() != nullptr;
    auto create = [this](int part) {
        AnimateSprite* sprite = AnimateSprite::create();
        if (!sprite) return;
        parts[size_t(part)] = sprite;
        root->addChild(sprite, 0);
    };
    for (int part = 5; part <= 8; ++part) {
        // Parts 5 to 8 read attributes 55 to 58: part 7 takes 55 + 7 - 5 = 57.
        const int look = NetAttr(uint16_t(ATTR_VESK_FIRST + part - 5)).asInt();
        if (look >= 1 && !parts[size_t(part)])
            create(part);
        else if (look <= 0 && parts[size_t(part)] && hasMap)
            removePart(part);
    }
    const int weapon = NetAttr(ATTR_WEAPON).asInt();
    const bool mounted = NetAttr(ATTR_MOUNT).asInt() > 0;
    // A mounted avatar shows no weapon. The sprite goes when the mount attribute rises above 0 and
    // is created again by the first call after it falls back.
    if (weapon >= 1 && !parts[PART_WEAPON] && !mounted)
        create(PART_WEAPON);
    else if (parts[PART_WEAPON] && (weapon <= 0 || mounted))
        removePart(PART_WEAPON);

    const int wing = NetAttr(ATTR_WING).asInt();
    if (wing >= 1 && !parts[PART_WING] && !hideWing)
        create(PART_WING);
    else if (parts[PART_WING] && (wing <= 0 || hideWing) && hasMap)
        removePart(PART_WING);

    const int mount = NetAttr(ATTR_MOUNT).asInt();
    if (mount >= 1 && !parts[PART_MOUNT])
        create(PART_MOUNT);
    else if (mount <= 0 && parts[PART_MOUNT])
        removePart(PART_MOUNT);

    updateName(true);
    updateAvatar(false);
}

// Retains the new sheet before the old one is released, and fills the slot before the release
// runs, so the slot does not point at a freed sheet. The same sheet again changes no count.
void PixesAvatar::setPartInfo(int part, AnimateInfo* info)
{
    AnimateInfo*& slot = partInfos[size_t(part)];
    if (slot == info) return;
    if (info) info->retain();
    AnimateInfo* old = slot;
    slot = info;
    if (old) old->releaseUse();
}

AnimateInfo* PixesAvatar::getPartInfo(int part) const
{
    return part >= 0 && part < PART_COUNT ? partInfos[size_t(part)] : nullptr;
}

void PixesAvatar::showEmptyFrame(int part)
{
    AnimateSprite* sprite = parts[size_t(part)];
    if (!sprite) return;
    // A frame without texture or size wipes the former picture, while the sprite stays in the tree
    // for a later sheet.
    if (auto* empty = cocos2d::SpriteFrame::createWithTexture(nullptr, cocos2d::Rect(0, 0, 0, 0))) {
        sprite->setSpriteFrame(empty);
    }
}

// Chooses a sheet for each part from look and state. Without force, a part whose sheet already has
// the right path is left alone, so frequent calls cost little. Nothing happens while root is
// invisible or the avatar hidden, which is why setVisible and setHideAvatar call it again on
// showing.
void PixesAvatar::updateAvatar(bool force)
{
    if (!attached || !root || !root->isVisible() || hideAvatar) return;
    const int body = NetAttr(ATTR_BODY).asInt();
    const bool humanoid = body < CREATURE_LOOK;
    pattr[PATTR_HUMANOID] = humanoid ? 1 : 0;
    pattr[PATTR_CREATURE] = pattr[PATTR_CREATURE_COPY] = humanoid ? 0 : 1;
    // A creature look has its run shown and timed as a walk.
    if (!humanoid && pattr[PATTR_STATE] == ACTION_RUN) pattr[PATTR_STATE] = ACTION_WALK;
    const int state = pattr[PATTR_STATE];

    const std::array<int64_t, PART_COUNT> looks = AvatarLook::choose(*this);
    // Choosing reads script globals, which may run script code that detached us.
    if (!attached) return;
    for (int part = 0; part < PART_COUNT; ++part) {
        AnimateSprite* sprite = parts[size_t(part)];
        if (part == PART_WING) {
            // Dead and the lying states, and the hide-wing switch, hide the
            // wing; otherwise it is shown and bound like every other part.
            const bool hidden = state > ACTION_HURT || hideWing;
            if (sprite) sprite->setVisible(!hidden);
            // Skips the binding too, so a hidden wing keeps its earlier sheet until it is shown
            // again.
            if (hidden) continue;
        }
        if (part == PART_SHADOW && sprite) sprite->setVisible(false);
        const int64_t look = looks[size_t(part)];
        if (look <= 0 || !sprite) {
            // A part without look or sprite also stops waiting, so a sheet asked for earlier is
            // not bound to it.
            setWaitingSheet(part, std::string());
            setPartInfo(part, nullptr);
            showEmptyFrame(part);
            continue;
        }
        // The stance changes only the file that is shown; PATTR_STATE stays ACTION_STAND.
        const int64_t fileId = fileIdOf(look, fightStance ? ACTION_FIGHT_STAND : state);
        const std::string path = fileId >= 0 ? AvatarLook::filePath(part, fileId) : std::string();
        AnimateInfo* current = partInfos[size_t(part)];
        if (current && !force && current->getKey() == path) continue;

        // Null while the sheet loads: the part is bound when it arrives.
        AnimateInfo* info =
            fileId >= 0 ? AnimateInfoCache::getInstance()->requestAnimateInfo(path, part, int(fileId)) : nullptr;
        setPartInfo(part, info);
        // Either the sheet or its path is kept, not both. Without a valid file id the path is
        // empty too, and the part waits for nothing.
        setWaitingSheet(part, info ? std::string() : path);
        // While the body has no sheet, its animation stops and the shadow sprite is given the
        // type's substitute picture, if there is one.
        if (part == PART_BODY && !info) {
            sprite->setStop();
            const char* missing = AvatarLook::missingPicture(type);
            if (shadow && missing) shadow->setTexture(missing);
            showEmptyFrame(part);
            continue;
        }
        showLookShadow();
        // An NPC's sprite is not given the sheet here; the loop in doAction does that when an
        // action starts.
        if (type == GHOST_TYPE_NPC) continue;
        if (info) {
            sprite->setAnimateInfo(info, pattr[PATTR_DIR]);
        } else {
            showEmptyFrame(part);
        }
    }
}

// For types other than NPC only the texture goes. The sprite stays, because handleTouch measures
// the touch area from it.
void PixesAvatar::showLookShadow()
{
    if (!shadow) return;
    if (type == GHOST_TYPE_NPC) {
        shadow->setTexture("picicon/shadow.png");
    } else {
        shadow->setTexture(static_cast<cocos2d::Texture2D*>(nullptr));
    }
}

void PixesAvatar::refreshNameLabel() { AvatarLabels::refreshNameLabel(*this); }

// Gives the processor cache hints and changes no state. Stage 1 covers the object from its start
// to the end of programmedWith, so a field onRender needs early should stay in front of that one.
void PixesAvatar::prefetchRender(int stage) const
{
    // The avatar's front fields, then its root's first lines. The children
    // are read only when they or the direction changed, which is rare.
    if (stage == 1) {
        const auto* self = reinterpret_cast<const char*>(this);
        cocos2d::prefetchRange(self, size_t(reinterpret_cast<const char*>(&programmedWith + 1) - self));
        return;
    }
    if (root) root->prefetch(cocos2d::Node::PREFETCH_FRONT);
}

// Per-frame upkeep. The program is handed out before the visibility test, so a hidden avatar's
// children get it too; the rest is skipped while nothing is shown. Stacking comes last, because
// binding sheets and naming may add children.
void PixesAvatar::onRender(float)
{
    // The children keep the program and the parts keep their order until a
    // child is added, removed or reordered, the map's program changes or the
    // direction does; the passes over the children run only then.
    PixesMap* map = NetClient::getInstance()->getMap();
    if (map && root && map->glProgram &&
        (map->glProgram != programmedWith || root->getChildrenVersion() != programmedChildren)) {
        for (cocos2d::Node* child : root->getChildren()) child->setGLProgram(map->glProgram);
        programmedWith = map->glProgram;
        programmedChildren = root->getChildrenVersion();
    }
    if (!root || !attached || hideAvatar || !root->isVisible()) return;
    AvatarSheets::bindArrived(*this);
    // Taken anew each frame, since a walk changes root's height little by little.
    if (map) root->setLocalZOrder(map->depthAt(root->getPositionY()));

    const double now = SystemUtil::getTime();
    // The stance runs out by time alone, without any notice, so it is tested here, and a change
    // makes updateAvatar swap the fight and standing sheets.
    const bool stance =
        pattr[PATTR_STATE] == ACTION_STAND && lastAttackTime > 0.0 && now - lastAttackTime < FIGHT_STANCE_MS;
    if (stance != fightStance) {
        fightStance = stance;
        updateAvatar(false);
    }

    int dir = pattr[PATTR_DIR];
    // A monster whose body has no directions counts as facing 4 in this check; the stacking below
    // still goes by PATTR_DIR.
    if (type == GHOST_TYPE_MONSTER && BinManager::getInstance()->isNoDir(NetAttr(ATTR_BODY).asInt())) dir = 4;
    if (uint8_t(dir) != zOrderDirection) {
        zOrderDirection = uint8_t(dir);
        const int64_t file = fileIdOf(NetAttr(ATTR_BODY).asInt(), pattr[PATTR_STATE]);
        if (file >= 0 && BinManager::getInstance()->isSimpleFile(int(file))) updateAvatar(false);
    }
    refreshNameLabel();
    // The name functions of the scripts may have detached us.
    if (!attached) return;

    const int order = pattr[PATTR_DIR];
    // The table has DIRECTION_COUNT rows, so any other direction leaves the parts in the order
    // they have.
    if (order < 0 || order >= DIRECTION_COUNT) return;
    const uint32_t before = root->getChildrenVersion();
    if (order == stackedDirection && before == stackedChildren) return;
    const int16_t* row = kPartLayerOrder[order];
    // A row lists parts from back to front and the index becomes the z: in direction 0, part 8
    // gets z 0, part 0 gets z 5 and part 4 gets z 8. The shadow at -10 and the name holder at 10
    // stay outside this range.
    for (int z = 0; z < PART_COUNT; ++z) {
        const int part = row[z];
        if (part >= 0 && part < PART_COUNT && parts[size_t(part)]) parts[size_t(part)]->setLocalZOrder(z);
    }
    stackedDirection = int8_t(order);
    // Read after the loop, because reordering changes the version; the value from before would
    // make the next frame stack again.
    stackedChildren = root->getChildrenVersion();
    // Restacking adds no child: the programs set before it still hold.
    if (programmedChildren == before) programmedChildren = stackedChildren;
}

// Moves root to the cell's corner and sets the cell's opacity. It does not write pattr, so callers
// set the cell there themselves.
void PixesAvatar::setLogicPosition(unsigned x, unsigned y)
{
    PixesMap* map = NetClient::getInstance()->getMap();
    if (!attached || !map || !root) return;
    const Vec2 pixel = NetClient::getInstance()->logicPosToPixesPos(x, y);
    // The zero point is what the conversion gives without a map, so it is not taken as a place to
    // move to.
    if (pixel != Vec2::ZERO) root->setPosition(pixel);
    // A stealth or opaque buff decides the opacity while it lasts; without this test the next step
    // would overwrite it.
    if (type != GHOST_TYPE_NPC && !stealthBuff && !opaqueBuff) {
        setOpacity(map->getLogicState(x, y) == MAP_CELL_TRANSLUCENT ? 100 : 255);
    }
}

void PixesAvatar::setOpacity(int opacity)
{
    // Cut to 8 bits, so the argument has to lie in 0 to 255: 256 would become 0, fully
    // transparent.
    const auto value = static_cast<uint8_t>(opacity);
    if (root) {
        for (AnimateSprite* sprite : parts) {
            if (sprite) sprite->setOpacity(value);
        }
    }
    if (shadow) shadow->setOpacity(value);
}

void PixesAvatar::setColor(const cocos2d::Color3B& color)
{
    if (!root) return;
    // Colours the parts one by one instead of root, so shadow and name keep their own colour.
    for (AnimateSprite* sprite : parts) {
        if (sprite) sprite->setColor(color);
    }
}

void PixesAvatar::setVisible(bool visible)
{
    // Whoever sets the visibility now owns it; the blood-bar tick no longer shows it again.
    hiddenForStealth = false;
    if (!root) return;
    root->setVisible(visible);
    if (!visible) return;
    // updateAvatar skipped any change that came while root was invisible, so the sheets are caught
    // up here, after root is visible again.
    updateAvatar(false);
    // A monster's name is not brought up by showing it; toBeSelected does that.
    updateName(type != GHOST_TYPE_MONSTER);
}

void PixesAvatar::setAvatarVisible(bool visible)
{
    // A dead ghost that is neither humanoid nor an NPC stays hidden even when asked to show.
    const bool deadHidden =
        (pattr[PATTR_HUMANOID] != 0 || type == GHOST_TYPE_NPC) ? false : NetAttr(NetGhost::ATTR_DEAD).asBool();
    if (shadow && hideAvatar) shadow->setVisible(false);
    for (int part = PART_BODY; part <= PART_WING; ++part) {
        if (parts[size_t(part)]) parts[size_t(part)]->setVisible(deadHidden ? false : visible);
    }
}

void PixesAvatar::setHideAvatar(bool hide)
{
    if (!root) return;
    const bool was = hideAvatar;
    // Set before the calls below: setAvatarVisible hides the shadow only when the flag is on, and
    // updateAvatar does nothing until it is off.
    hideAvatar = hide;
    setAvatarVisible(!hide);
    if (!was && hide) remEffect("mofadun");
    if (was && !hide) updateAvatar(false);
}

void PixesAvatar::setHideShadow(bool hide)
{
    hideShadow = hide;
    if (root && shadow) shadow->setVisible(!hide);
    AvatarBuffs::reapplyAll(*this);
}

void PixesAvatar::setHideTitle(bool) {}

void PixesAvatar::setHideName(bool hide) { AvatarLabels::setHideName(*this, hide); }

void PixesAvatar::setHideWing(bool hide) { hideWing = hide; }

AnimateSprite* PixesAvatar::getDressSprite(uint16_t part) const
{
    // part is unsigned, so the upper bound is enough; a number out of range and a part that is not
    // there both give null.
    return part < PART_COUNT ? parts[part].get() : nullptr;
}

bool PixesAvatar::isEffect(const std::string& name) const { return effects.has(name); }

void PixesAvatar::addEffect(const std::string& name, int effectId, int zOrder, Vec2 position, uint16_t dir, int loops,
                            int delay, bool additive)
{
    AvatarBuffs::addEffect(*this, name, effectId, zOrder, position, dir, loops, delay, additive);
}

void PixesAvatar::remEffect(const std::string& name) { effects.remove(name); }

// The touch area is the shadow sprite's own rectangle made 60 higher, in its local space: a shadow
// 48 x 30 takes touches up to y 90. The main player is not hit, and neither is an avatar whose
// shadow is hidden.
bool PixesAvatar::handleTouch(Vec2 point)
{
    if (type == GHOST_TYPE_MAIN_PLAYER || !attached || !root || !root->isVisible()) return false;
    if (!shadow || !shadow->isVisible()) return false;
    const Vec2 local = shadow->convertToNodeSpace(point);
    const cocos2d::Size size = shadow->getContentSize();
    return cocos2d::Rect(0.0f, 0.0f, size.width, size.height + 60.0f).containsPoint(local);
}

// The rectangle test comes first, so the script is asked only about points on the body's picture.
// It gets the body look and the point in the sprite's space, cut to whole numbers, and a non-zero
// answer is a hit.
bool PixesAvatar::handleTouchPixels(Vec2 point)
{
    if (!attached || !root || !root->isVisible()) return false;
    AnimateSprite* body = parts[PART_BODY];
    if (!body || !body->isVisible()) return false;
    const Vec2 local = body->convertToNodeSpace(point);
    const cocos2d::Size size = body->getContentSize();
    if (!cocos2d::Rect(0.0f, 0.0f, size.width, size.height).containsPoint(local)) return false;
    return LuaEventListener::doLuaFuncByNNN("handleTouchPixels", NetAttr(ATTR_BODY).asInt(), int(local.x),
                                            int(local.y)) != 0;
}

void PixesAvatar::toBeSelected(bool selected)
{
    // Only a monster's name follows the selection; other types keep theirs as it is.
    if (attached && type == GHOST_TYPE_MONSTER) updateName(selected);
}

void PixesAvatar::updateName(bool show) { AvatarLabels::updateName(*this, show); }

void PixesAvatar::updateGuildName() { AvatarLabels::updateGuildName(*this); }

cocos2d::Sprite* PixesAvatar::getNameSprite() { return nameHolder; }

void PixesAvatar::showHpMpChange(int value, int kind, unsigned attackerId, int delay, int hitKind)
{
    AvatarFeedback::showHpMpChange(*this, value, kind, attackerId, delay, hitKind);
}

void PixesAvatar::showMiss() { AvatarFeedback::showMiss(*this); }

void PixesAvatar::showBloodBar() { AvatarBloodBar::showBloodBar(*this); }

void PixesAvatar::showReliveTime() { AvatarLabels::showReliveTime(*this); }

// An index out of range reads as 0, and setPAttr ignores it. A negative number passed in becomes a
// large unsigned one and is refused by the same test.
int PixesAvatar::PAttr(unsigned index) const { return index < PATTR_COUNT ? pattr[index] : 0; }

void PixesAvatar::setPAttr(unsigned index, int value)
{
    if (index < PATTR_COUNT) pattr[index] = value;
}
