#pragma once
// Every character on the map: other players, monsters, non-player characters,
// slaves, and through PixesMainAvatar the own player. Its logical state lives
// in 18 integer attributes (PAttr) that the scripts also read and write:
//    0 ghost id            6, 7 destination cell x, y (getLogicX, getLogicY)
//    1 ghost type          8 died                  14 humanoid look
//    2 action state        10, 11 creature look    15 gone
//    3, 4 current cell     12 auto-move kind       16 input flag
//    5 facing direction    13 set after attach     17 start of the action
// The drawing, the action machine and the notices are filled in by their own
// classes' work; here each virtual operation has its base behaviour.

#include <array>
#include <cstdint>
#include <memory>

#include "world/actioninfo.h"
#include "world/pixesghost.h"

class PixesAvatar : public PixesGhost {
public:
    static constexpr unsigned PATTR_COUNT = 18;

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

    // At most one avatar rebuilds its name label per frame; GhostManager
    // clears this at the start of every full render.
    static bool nameRebuiltThisFrame;

    // PAttr[0] = the record's id, PAttr[1] = its type; the rest 0. ghost must not be null.
    explicit PixesAvatar(NetGhost* ghost);
    ~PixesAvatar() override = default;

    unsigned getLogicX() const override;
    unsigned getLogicY() const override;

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
    virtual void showHpMpChange(int hpChange, int mpChange, unsigned kind, int time, int extra);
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

protected:
    std::array<int, PATTR_COUNT> pattr{};
};
