#pragma once
// Every character on the map: other players, monsters, non-player characters,
// slaves, and through PixesMainAvatar the own player. Its logical state lives
// in 18 integer attributes (PAttr) that the scripts also read and write:
//    0 ghost id            6, 7 destination cell x, y (getLogicX, getLogicY)
//    1 ghost type          8 died                  14 humanoid look
//    2 action state        10, 11 creature look    15 gone
//    3, 4 current cell     12 auto-move kind       16 input flag
//    5 facing direction    13 set after attach     17 start of the action
//
// Drawn as a root sprite on the ghost layer holding the shadow sprite (z -10),
// the name holder (z 10) and up to nine animated part sprites (AvatarPart
// order, restacked for the direction when it or the root's children change).
// One action is performed at a time; the others wait in the queue. A walk or
// run moves the root for as long as the body animation lasts, and a timed
// CallFunc on the root ends it and starts the next queued action. Main thread
// only.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "assets/animatesprite.h"
#include "core/retainedref.h"
#include "world/actioninfo.h"
#include "world/namedeffects.h"
#include "world/pixesghost.h"

class AnimateInfo;
namespace cocos2d {
class Label;
namespace ui {
class LoadingBar;
}
} // namespace cocos2d

class PixesAvatar : public PixesGhost {
public:
    static constexpr unsigned PATTR_COUNT = 18;
    static constexpr int PART_COUNT = 9;
    static constexpr int DIRECTION_COUNT = 8;
    // Body looks from here on are creature looks (no fight stance).
    static constexpr int CREATURE_LOOK = 30000;
    static constexpr double FIGHT_STANCE_MS = 1200.0;

    enum PAttrIndex : unsigned {
        PATTR_ID = 0,
        PATTR_TYPE = 1,
        PATTR_STATE = 2,
        PATTR_X = 3,
        PATTR_Y = 4,
        PATTR_DIR = 5,
        PATTR_DEST_X = 6,
        PATTR_DEST_Y = 7,
        PATTR_DIED = 8,
        PATTR_CREATURE = 10,
        PATTR_CREATURE_COPY = 11,
        PATTR_AUTO_MOVE = 12,
        PATTR_ATTACHED_ONCE = 13,
        PATTR_HUMANOID = 14,
        PATTR_GONE = 15,
        PATTR_INPUT = 16,
        PATTR_ACTION_START = 17,
    };

    enum AvatarPart : int {
        PART_BODY = 0,
        PART_WEAPON = 1,
        PART_MOUNT = 2,
        PART_WING = 3,
        PART_SHADOW = 4,
    };

    // Per direction: the parts from bottom (z 0) to top (z 8), in either stance.
    static const int16_t kPartLayerOrder[DIRECTION_COUNT][PART_COUNT];

    // At most one avatar rebuilds its name label per frame; GhostManager
    // clears this at the start of every full render.
    static bool nameRebuiltThisFrame;

    // PAttr[0] = the record's id, PAttr[1] = its type; the rest 0. ghost must not be null.
    explicit PixesAvatar(NetGhost* ghost);
    ~PixesAvatar() override;

    cocos2d::Sprite* getSprite() override { return root; }
    void setLogicPosition(unsigned x, unsigned y) override;
    unsigned getLogicX() const override;
    unsigned getLogicY() const override;
    // A second attach without a detach, and a null parent, are refused.
    void attach(cocos2d::Node* parent) override;
    void detach() override;
    bool handleTouch(cocos2d::Vec2 point) override;
    bool handleTouchPixels(cocos2d::Vec2 point) override;
    void toBeSelected(bool selected) override;
    // Marks the name label for the next rebuild (refreshNameLabel).
    void updateName(bool show) override;
    void updateGuildName() override;
    void onRender(float dt) override;
    void prefetchRender(int stage) const override;

    // Actions: the avatar takes ownership of what it is handed.
    virtual void pushAction(std::unique_ptr<ActionInfo> action);
    virtual void doIdle();
    // Performs the action and frees it (action is null afterwards).
    virtual void doAction(std::unique_ptr<ActionInfo>& action);
    virtual void forceAction(std::unique_ptr<ActionInfo> action);
    virtual void nextAction();
    virtual void actionEnd();
    virtual void actionStop();
    virtual void updateAvatar(bool force);
    virtual void refreshNameLabel();

    // Server notices.
    virtual void handleNotifyWalk(int dir, int x, int y);
    virtual void handleNotifyRun(int dir, int x, int y, bool forced);
    virtual void handleNotifyPosition(int64_t time, int a, int x, int y);
    virtual void handleNotifyTurn(int dir);
    virtual void handleNotifyUseSkill(int kind, int x, int y, int targetId, int skillId, int flag, int dir);
    virtual void handleNotifyInjury(int time, int64_t value, int hitKind, unsigned attackerId, int extra);
    virtual void handleNotifyDie(int delayMs);
    virtual void handleNotifyRelive();
    virtual void handleNotifyJump(int a, int b);
    virtual void handleNotifyForceMove(int dir, int x, int y);
    virtual void handleNotifyMapBye();
    virtual void handleAvatarChange();
    virtual void handleStatusChange(int statusId, double dura, int param);
    virtual void handleBuffChange(int buffId);

    // Labels, look and visibility.
    virtual cocos2d::Sprite* getNameSprite();
    virtual void showHpMpChange(int value, int kind, unsigned attackerId, int delay, int hitKind);
    virtual void showMiss();
    virtual void setOpacity(int opacity);
    virtual void setColor(const cocos2d::Color3B& color);
    virtual void setVisible(bool visible);
    virtual void setAvatarVisible(bool visible);
    virtual void setHideAvatar(bool hide);
    virtual void setHideShadow(bool hide);
    virtual void setHideTitle(bool hide);
    virtual void setHideName(bool hide);
    virtual void setHideWing(bool hide);
    virtual void showBloodBar();
    virtual void showReliveTime();

    // 0 for an index above 17; setPAttr ignores one.
    virtual int PAttr(unsigned index) const;
    virtual void setPAttr(unsigned index, int value);

    // The sprite of a part (0 to 8), null when it has none or the index is larger.
    AnimateSprite* getDressSprite(uint16_t part) const;
    // A named effect animation on the root sprite; one per name.
    void addEffect(const std::string& name, int effectId, int zOrder, cocos2d::Vec2 position, uint16_t dir, int loops,
                   int delay, bool additive);
    bool isEffect(const std::string& name) const;
    void remEffect(const std::string& name);

    // Read-outs for the world's own users (the scene, tests).
    AnimateSprite* getShadowSprite() const { return shadow; }
    AnimateInfo* getPartInfo(int part) const;
    size_t queuedActions() const { return actionQueue.size(); }
    float getFrameInterval() const { return frameInterval; }
    unsigned getBodyFrameCount() const { return bodyFrameCount; }
    bool inFightStance() const { return fightStance; }
    int getLastState() const { return lastState; }
    // A lock buff is on: the own player takes no walk, run or skill.
    bool isActionLocked() const { return lockBuff; }

protected:
    // The labels, blood bar, feedback, notices and buffs work on the fields below.
    friend class AvatarLabels;
    friend class AvatarBloodBar;
    friend class AvatarFeedback;
    friend class AvatarNotices;
    friend class AvatarBuffs;
    friend class AvatarSheets;

    // Listener of the body sprite: the death animation holds its last frame.
    void onBodyAnimateEvent(AnimateSprite* sprite, int event, int frame);
    // The animation file id of a look in a state, or -1 when it does not fit an int.
    static int64_t fileIdOf(int64_t look, int state);

    // What every frame's onRender reads comes first (see prefetchRender).
    std::array<int, PATTR_COUNT> pattr{};
    // The parts, and the shadow, name holder, labels and bars below, are
    // children of the root or the name holder, which a script reaches
    // (getSprite, getNameSprite, getDressSprite, the by-name hooks) and may
    // take off or clear: each is retained from when it is set until the
    // avatar lets go of it (detach at the latest), so a removed one is still
    // valid and no longer drawn.
    std::array<RetainedRef<AnimateSprite>, PART_COUNT> parts{};
    // Retained while attached.
    cocos2d::Sprite* root = nullptr;
    double lastAttackTime = 0.0;
    bool nameDirty = false;
    uint8_t zOrderDirection = 0;
    bool fightStance = false;
    bool hideAvatar = false;
    // One bit per part whose waitingSheets entry is not empty.
    uint16_t waitingParts = 0;
    // The direction the parts were last stacked for (-1: not yet).
    int8_t stackedDirection = -1;
    // The root's children version when the parts were last stacked, and
    // when its children last took programmedWith (the map's program then).
    uint32_t stackedChildren = 0;
    uint32_t programmedChildren = 0;
    // Only compared with the map's program, never called through.
    cocos2d::GLProgram* programmedWith = nullptr;

    NamedEffects effects;
    std::deque<std::unique_ptr<ActionInfo>> actionQueue;
    unsigned bodyFrameCount = 6;
    float frameInterval = 0.0f;
    double hitLandsAt = 0.0;
    RetainedRef<cocos2d::Sprite> bloodBar;
    RetainedRef<cocos2d::ui::LoadingBar> hpBar;
    RetainedRef<cocos2d::Label> reliveLabel;
    int reliveSeconds = 0;
    RetainedRef<cocos2d::Sprite> nameHolder;
    RetainedRef<AnimateSprite> shadow;
    bool shadowShown = false;
    RetainedRef<cocos2d::Label> nameLabel;
    RetainedRef<cocos2d::Label> guildLabel;
    bool stealthBuff = false;
    // The blood-bar tick hid the root for stealthBuff and is to show it again.
    bool hiddenForStealth = false;
    bool opaqueBuff = false;
    bool lockBuff = false;
    bool showName = false;
    bool hideShadow = false;
    bool hideWing = false;
    // The state before and after the last forced action, and the one that
    // ended when the queue ran dry.
    int lastState = 0;

private:
    // Holds a use of each record, so the cache cannot free one a later
    // action is still to bind.
    void setPartInfo(int part, AnimateInfo* info);
    // Sets the part's waitingSheets entry and its bit in waitingParts.
    void setWaitingSheet(int part, const std::string& path);
    void showEmptyFrame(int part);
    // The picture under a bound look: the shadow for a non-player character,
    // none for the others (the missing-look picture goes).
    void showLookShadow();
    void removePart(int part);
    // The timed end of a walk, run, attack, cast or hurt.
    void startTimedEnd(bool moving, float duration);
    // A walk or run to (x, y): nothing when already heading there; forced, or
    // with four steps waiting, it drops the queue and starts at once.
    void queueMove(int dir, int x, int y, bool forced, int state);
    std::unique_ptr<ActionInfo> newAction(int dir, int state) const;

    std::array<AnimateInfo*, PART_COUNT> partInfos{};
    // Per part, the path of the sheet the look wants while it is still
    // loading (partInfos null); empty otherwise.
    std::array<std::string, PART_COUNT> waitingSheets;
};
