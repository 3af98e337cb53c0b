#pragma once
// The own player's avatar (ghost type 999). Each step is asked of the server
// (NetClient::Walk, Run) and performed at once, before any answer; moveCheck
// pulls the avatar back to the cell the server confirmed when the two
// disagree. Steps come from the scripts, from following the pointer while it
// is held, and from the automatic walk along a path of AstarPath toward a
// target cell. The scripts watch every step through script events (21, 22,
// 27, 28, 33) and can veto the next one (event 27 answering 1).
//
// PAttr[12] holds the automatic walk's type, PAttr[16] the scripts' input
// flag (cleared here by fllowMousePos). Main thread only.

#include "world/pixesavatar.h"

class AstarPath;
class PixesMap;

class PixesMainAvatar : public PixesAvatar {
public:
    // Requests unanswered for more than this many seconds of frames are given up.
    static constexpr float ACK_LAG_SECONDS = 5.0f;
    static constexpr int EVENT_PATH_FOUND = 21;
    static constexpr int EVENT_TARGET_REACHED = 22;
    static constexpr int EVENT_ATTACH = 23;
    static constexpr int EVENT_DETACH = 24;
    static constexpr int EVENT_RENDER = 25;
    static constexpr int EVENT_NEXT_STEP = 27;
    static constexpr int EVENT_NO_STEP = 28;
    static constexpr int EVENT_AUTO_MOVE = 33;
    // Buff that forbids running while its opcode is above 0.
    static constexpr int BUFF_RUN_LIMIT = 99996;
    // Status that forbids skills (and event 23) while its "dura" is at least 1.
    static constexpr int STATUS_NO_SKILL = 20;
    // Pointer following: no step while the pointer is this close to the
    // centre of the avatar's cell, in pixels.
    static constexpr float DEAD_ZONE_X = 24.0f;
    static constexpr float DEAD_ZONE_Y = 16.0f;
    // Farther than 300 pixels (squared) the pointer is followed running.
    static constexpr int RUN_DISTANCE_SQUARED = 90000;

    explicit PixesMainAvatar(NetGhost* ghost);
    ~PixesMainAvatar() override = default;

    // Step requests; a direction above 7 is refused. 1 when a walk of one
    // cell was requested and started (or queued), else 0.
    int actionWalk(unsigned dir);
    // 2 for a run of two cells; a walk (its result) when the run limit holds
    // or the second cell is blocked; 0 when the first cell is blocked.
    int actionRun(unsigned dir);
    bool hasRunLimit() const;
    // The avatar's own skill action, at once; nothing under status 20 or the
    // lock. Nothing goes to the server.
    void actionUseSkill(unsigned kind, unsigned x, unsigned y, unsigned targetId, unsigned skillId, unsigned flag);

    // Reconciles the predicted cell with the one the server confirmed (client
    // attributes 2 to 4): once every request is acknowledged (attribute 6
    // equals 5), or when the acknowledgements lag more than ACK_LAG_SECONDS
    // of frames at SystemUtil::renderFps (the requests then count as given
    // up), a cell that differs is corrected with a forced move.
    void moveCheck();

    // Pointer following. Points are in map pixels.
    void findingTouchStart(cocos2d::Vec2 point);
    // Ends the automatic walk, starts following and takes one step.
    void findingTouchMove(cocos2d::Vec2 point);
    void findingTouchEnd(cocos2d::Vec2 point);
    // One step toward the pointer as last given (the argument is not used).
    void fllowMousePos(cocos2d::Vec2 point);

    // Automatic walk to cell (x, y); types 0 to 3 and others decide whether a
    // blocked target is accepted, when it counts as reached and whether the
    // walk runs (see isReachedTarget and nextAction).
    void startAutoMoveToPos(unsigned x, unsigned y, unsigned type);
    // Ends an automatic walk; nothing while the own player has none.
    virtual void clearAutoMove();
    bool isReachedTarget(cocos2d::Vec2 cell);
    // Plans the path from the current cell to the target (or, when that is
    // blocked, to the nearest free cell); no path ends the walk.
    void nextPathSegment();
    // Plans a path to the cell and takes its first step; false when the cell
    // is the current one or there is no step to take.
    bool autoMoveOneStep(cocos2d::Vec2 cell);
    // The nearest free cell by breadth-first search from start, expanding
    // seven directions from dir; (-1, -1) when none.
    cocos2d::Vec2 bfsFindOKPos(cocos2d::Vec2 start, unsigned dir);
    // A free cell from which the ghost can be attacked at the range; the
    // current cell when it already can, or when nothing better is free.
    cocos2d::Vec2 findAttackPosition(unsigned targetId, int range);

    void attach(cocos2d::Node* parent) override;
    void detach() override;
    void onRender(float dt) override;
    // A forced action (slot 7) ends the automatic walk first.
    void doAction(std::unique_ptr<ActionInfo>& action) override;
    // The next queued action, or else the next follow or automatic-walk step.
    void nextAction() override;
    // Only kind 22 plays: the avatar's own skills come from actionUseSkill.
    void handleNotifyUseSkill(int kind, int x, int y, int targetId, int skillId, int flag, int dir) override;
    void handleNotifyJump(int a, int b) override;
    // The forced placement, then the automatic walk re-planned from there.
    void handleNotifyForceMove(int dir, int x, int y) override;

    bool isFollowingMouse() const { return followMouse; }
    bool isAutoMoving() const { return autoMove; }
    cocos2d::Vec2 getAutoMoveTarget() const { return autoMoveTarget; }

private:
    // The current cell, PAttr 3 and 4.
    cocos2d::Vec2 currentCell() const;
    // The map cell is blocked; true without a map and for a cell with a
    // negative or out-of-range coordinate.
    static bool isBlocked(PixesMap* map, const cocos2d::Vec2& cell);
    bool isBlockedAhead(PixesMap* map, unsigned dir, int cells) const;
    // The current map when a step in dir may be asked for; null without a
    // map, under the lock, or for a direction above 7 (logged for operation).
    PixesMap* stepMap(const char* operation, unsigned dir) const;
    // After script code ran (an event, a global read): not removed, and map
    // is still the client's current map.
    bool stillOn(const PixesMap* map) const;
    // Asks the server for the walk or run to the free cell and starts it.
    void requestStep(int state, unsigned dir, const cocos2d::Vec2& cell);
    // The event's result (0 when the scripts did not register it), the
    // avatar passed as a "PixesMainAvatar".
    int raiseWithSelf(int id);
    int raiseStepEvent(int which);
    // One automatic-walk step from nextAction: true when a step started.
    bool autoMoveStep();
    // Walks or runs the path's next step (a run takes two equal steps); false
    // when the step was refused.
    bool takePathStep(AstarPath* path);
    // With every request acknowledged, a current cell other than the one the
    // server confirmed is corrected with a forced move.
    void settleOnConfirmedCell();
    // Status 20 is on for the own ghost.
    bool skillsForbidden() const;

    bool followMouse = false;
    cocos2d::Vec2 touchPoint;
    cocos2d::Vec2 touchOffset;
    bool autoMove = false;
    cocos2d::Vec2 autoMoveTarget;
    int nextActionCount = 0;
};
