/*
 * Moves the own avatar ahead of the server and brings it back when the two disagree. A step goes
 * out through NetClient and into the local action queue together; nextAction plays the queue's
 * next entry or, when it is empty, turns to the scripts, a held touch and the auto walk for a new
 * step. moveCheck and settleOnConfirmedCell compare the avatar's cell with the confirmed one. Auto
 * walks take their steps from the shared AstarPath. Script events can remove the avatar or change
 * the map in the middle of a method, hence the tests of isRemoved and stillOn.
 */
#include "world/pixesmainavatar.h"

#include <climits>
#include <cmath>
#include <deque>
#include <set>

#include "core/luaeventlistener.h"
#include "core/systemutil.h"
#include "net/netclient.h"
#include "net/netghost.h"
#include "world/astarpath.h"
#include "world/ghostmanager.h"
#include "world/pixesmap.h"

using cocos2d::Vec2;

namespace {

constexpr const char* kScriptType = "PixesMainAvatar";

// A cell coordinate as the map takes it: anything negative, not a number or
// too large becomes UINT_MAX, which lies outside every map.
unsigned mapCoord(float v) { return v >= 0.0f && v < 4294967296.0f ? unsigned(v) : UINT_MAX; }

// The cell n steps away in direction dir (0 to 7).
Vec2 stepFrom(const Vec2& cell, unsigned dir, int n)
{
    return Vec2(cell.x + float(n * SystemUtil::DIR_DX[dir]), cell.y + float(n * SystemUtil::DIR_DY[dir]));
}

// A direction kept by the scripts or the avatar, folded into 0 to 7.
unsigned wrapDirection(int64_t dir) { return unsigned(((dir % 8) + 8) % 8); }

int globalInt(const char* name) { return LuaEventListener::getGlobalValue(name).asInt(); }

} // namespace

PixesMainAvatar::PixesMainAvatar(NetGhost* ghost) : PixesAvatar(ghost) {}

Vec2 PixesMainAvatar::currentCell() const { return Vec2(float(pattr[PATTR_X]), float(pattr[PATTR_Y])); }

bool PixesMainAvatar::isBlocked(PixesMap* map, const Vec2& cell)
{
    return !map || map->getLogicBlock(mapCoord(cell.x), mapCoord(cell.y));
}

bool PixesMainAvatar::isBlockedAhead(PixesMap* map, unsigned dir, int cells) const
{
    return isBlocked(map, stepFrom(currentCell(), dir, cells));
}

int PixesMainAvatar::raiseWithSelf(int id)
{
    if (!LuaEventListener::isLuaEventListener(id)) return 0;
    return LuaEventListener::doLuaFuncByVVS(LuaEventListener::handlerNames[id].c_str(), this, kScriptType, nullptr, "",
                                            "");
}

int PixesMainAvatar::raiseStepEvent(int which)
{
    // A result of 1 stops nextAction from looking for a step itself, so a missing listener has to
    // give 0.
    if (!LuaEventListener::isLuaEventListener(EVENT_NEXT_STEP)) return 0;
    return LuaEventListener::doLuaFuncByIVS(LuaEventListener::handlerNames[EVENT_NEXT_STEP].c_str(), which, this,
                                            kScriptType, "");
}

bool PixesMainAvatar::skillsForbidden() const
{
    const cocos2d::ValueMap status = NetClient::getInstance()->getStatusInfo(pattr[PATTR_ID], STATUS_NO_SKILL);
    const auto dura = status.find("dura");
    return dura != status.end() && dura->second.asInt() >= 1;
}

// The common gate of walk and run: null without a map, under lockBuff or for a direction above 7,
// which would index past the step tables. The last of these is logged.
PixesMap* PixesMainAvatar::stepMap(const char* operation, unsigned dir) const
{
    PixesMap* map = NetClient::getInstance()->getMap();
    if (!map || lockBuff) return nullptr;
    if (dir > 7) {
        cocos2d::log("PixesMainAvatar::%s: direction %u refused, it is not 0 to 7", operation, dir);
        return nullptr;
    }
    return map;
}

// Sends the step and queues the same one locally, so the avatar moves without waiting for the
// answer; moveCheck later corrects a refused one. Callers must have checked the cell: nothing here
// tests it again.
void PixesMainAvatar::requestStep(int state, unsigned dir, const Vec2& cell)
{
    // A free cell lies inside the map, so its coordinates fit an int.
    const int x = int(cell.x);
    const int y = int(cell.y);
    auto action = std::make_unique<ActionInfo>(int(dir));
    action->setInfo(ActionInfo::SLOT_STATE, uint64_t(state));
    action->setInfo(ActionInfo::SLOT_X, uint64_t(uint32_t(x)));
    action->setInfo(ActionInfo::SLOT_Y, uint64_t(uint32_t(y)));
    if (state == ACTION_WALK) {
        NetClient::getInstance()->Walk(int(dir), x, y);
        action->setInfo(ActionInfo::SLOT_TIME, uint64_t(SystemUtil::getTime()));
    } else {
        // A run carries no start time: slot 9 stays 0.
        NetClient::getInstance()->Run(int(dir), x, y);
    }
    pushAction(std::move(action));
}

int PixesMainAvatar::actionWalk(unsigned dir)
{
    PixesMap* map = stepMap("actionWalk", dir);
    if (!map || isBlockedAhead(map, dir, 1)) return 0;
    requestStep(ACTION_WALK, dir, stepFrom(currentCell(), dir, 1));
    return 1;
}

// Returns the cells covered, which takePathStep uses to drop path steps: 2 for a run, 1 when a run
// limit or a blocked second cell turns it into a walk, 0 when the next cell is blocked or stepMap
// refuses.
int PixesMainAvatar::actionRun(unsigned dir)
{
    PixesMap* map = stepMap("actionRun", dir);
    if (!map || isBlockedAhead(map, dir, 1)) return 0;
    if (hasRunLimit() || isBlockedAhead(map, dir, 2)) return actionWalk(dir);
    requestStep(ACTION_RUN, dir, stepFrom(currentCell(), dir, 2));
    return 2;
}

bool PixesMainAvatar::hasRunLimit() const
{
    const cocos2d::ValueMap buff = NetClient::getInstance()->getBuffInfo(pattr[PATTR_ID], BUFF_RUN_LIMIT);
    const auto opcode = buff.find("opcode");
    return opcode != buff.end() && opcode->second.asInt() > 0;
}

void PixesMainAvatar::actionUseSkill(unsigned kind, unsigned x, unsigned y, unsigned targetId, unsigned skillId,
                                     unsigned flag)
{
    if (skillsForbidden() || lockBuff) return;
    // The qualified call goes past this class's own override, which ignores every kind but 22.
    PixesAvatar::handleNotifyUseSkill(int(kind), int(x), int(y), int(targetId), int(skillId), int(flag), -1);
}

// With steps still unacknowledged the avatar gets ACK_LAG_SECONDS of grace: 90 frames at 60 fps
// count as 1.5 s. Past that the sent sequence falls back to the acknowledged one, as if the open
// steps had not been sent, and the confirmed direction is taken over. With nothing open the cells
// are compared at once.
void PixesMainAvatar::moveCheck()
{
    NetClient* client = NetClient::getInstance();
    const int confirmedX = client->getClientAttr(NetClient::CLIENT_CONFIRMED_X);
    const int confirmedY = client->getClientAttr(NetClient::CLIENT_CONFIRMED_Y);
    const int confirmedDir = client->getClientAttr(NetClient::CLIENT_CONFIRMED_DIR);
    const int acked = client->getClientAttr(NetClient::CLIENT_ACKED_SEQUENCE);
    if (acked != client->getClientAttr(NetClient::CLIENT_SENT_SEQUENCE)) {
        // Unsigned: a counter that wrapped still gives the frames in between.
        const uint32_t frames = uint32_t(client->frameCounter) - uint32_t(client->lastAckFrame);
        if (!(float(frames) / SystemUtil::renderFps > ACK_LAG_SECONDS)) return;
        client->setClientAttr(NetClient::CLIENT_SENT_SEQUENCE, acked);
        if (pattr[PATTR_DIR] != confirmedDir) pattr[PATTR_DIR] = confirmedDir;
    }
    client->lastAckFrame = client->frameCounter;
    if (pattr[PATTR_X] != confirmedX || pattr[PATTR_Y] != confirmedY) {
        handleNotifyForceMove(confirmedDir, confirmedX, confirmedY);
    }
}

// Corrects the cell as moveCheck does, but without its time limit: while a step is unacknowledged
// the confirmed cell may merely be old and proves nothing.
void PixesMainAvatar::settleOnConfirmedCell()
{
    NetClient* client = NetClient::getInstance();
    if (client->getClientAttr(NetClient::CLIENT_ACKED_SEQUENCE) !=
        client->getClientAttr(NetClient::CLIENT_SENT_SEQUENCE)) {
        return;
    }
    const int confirmedX = client->getClientAttr(NetClient::CLIENT_CONFIRMED_X);
    const int confirmedY = client->getClientAttr(NetClient::CLIENT_CONFIRMED_Y);
    if (pattr[PATTR_X] == confirmedX && pattr[PATTR_Y] == confirmedY) return;
    handleNotifyForceMove(client->getClientAttr(NetClient::CLIENT_CONFIRMED_DIR), confirmedX, confirmedY);
}

void PixesMainAvatar::nextAction()
{
    const int ended = pattr[PATTR_STATE];
    // Counts 1, 2, 3 and starts over at 4, so the comparison with the server runs on one call in
    // four.
    if (++nextActionCount > 3) {
        nextActionCount = 0;
        moveCheck();
        if (isRemoved()) return;
    }
    if (!actionQueue.empty()) {
        // Taken out of the queue first, so that the queue may change while doAction works on this
        // entry.
        std::unique_ptr<ActionInfo> action = std::move(actionQueue.front());
        actionQueue.pop_front();
        doAction(action);
        return;
    }
    // A refusal usually arrives while its step still plays, when the avatar
    // still stands on the cell the server names and the move check finds
    // nothing to correct; the step then ends on the refused cell.
    if (ended == ACTION_WALK || ended == ACTION_RUN) settleOnConfirmedCell();
    if (isRemoved()) return;
    lastState = pattr[PATTR_STATE];
    pattr[PATTR_STATE] = ACTION_STAND;
    // Each step event may remove the own avatar: it stops there.
    if (!NetAttr(NetGhost::ATTR_DEAD).asBool() && raiseStepEvent(1) != 1 && !isRemoved()) {
        // A held touch wins over the auto walk, and event 2 is raised when no touch is held. A
        // step of the auto walk returns early, past idling and EVENT_NO_STEP.
        if (followMouse) {
            fllowMousePos(touchPoint);
        } else if (raiseStepEvent(2) != 1 && !isRemoved() && autoMove && autoMoveStep()) {
            return;
        }
    }
    if (isRemoved()) return;
    if (pattr[PATTR_STATE] == ACTION_STAND) doIdle();
    if (isRemoved()) return;
    lastState = pattr[PATTR_STATE];
    raiseWithSelf(EVENT_NO_STEP);
}

bool PixesMainAvatar::autoMoveStep()
{
    if (isReachedTarget(autoMoveTarget)) {
        // Cleared before the event, so a walk that a listener starts from it is kept.
        clearAutoMove();
        if (isRemoved()) return false;
        NetClient::raiseEvent(EVENT_TARGET_REACHED, int(autoMoveTarget.x), int(autoMoveTarget.y),
                              pattr[PATTR_AUTO_MOVE]);
        return false;
    }
    AstarPath* path = AstarPath::getInstance();
    if (!path->hasNextStep()) nextPathSegment();
    if (isRemoved() || !autoMove || !path->hasNextStep()) return false;
    if (takePathStep(path)) return true;
    // The next cell of the path became blocked (a ghost stepped onto it): plan
    // again from here, around it; with no way left the walk ends.
    path->clearPath();
    nextPathSegment();
    return !isRemoved() && autoMove && path->hasNextStep() && takePathStep(path);
}

// getNextStep consumes a step, watchNextStep just looks. For a path of 2, 2, 5 that may be run,
// the first call covers two cells and consumes both 2s, the next walks 5. If the run shrinks to a
// walk, actionRun returns 1 and the second 2 stays in the path.
bool PixesMainAvatar::takePathStep(AstarPath* path)
{
    const unsigned dir = unsigned(path->getNextStep());
    const int type = pattr[PATTR_AUTO_MOVE];
    const bool walksOnly = type == 1 || type == 3;
    if (!hasRunLimit() && path->hasNextStep() && unsigned(path->watchNextStep()) == dir && !walksOnly) {
        const int result = actionRun(dir);
        // The run covered the next step too.
        if (result == 2) path->getNextStep();
        return result > 0;
    }
    return actionWalk(dir) > 0;
}

void PixesMainAvatar::findingTouchStart(Vec2) {}

void PixesMainAvatar::findingTouchMove(Vec2 point)
{
    PixesMap* map = NetClient::getInstance()->getMap();
    if (!map) return;
    touchPoint = point;
    // Kept relative to ScreenPoint, so a finger held still keeps pointing the same way as the map
    // scrolls: a touch at 160 with the point at 100 gives 60, and with the point at 148 the target
    // is 208.
    touchOffset = point - map->ScreenPoint();
    clearAutoMove();
    if (isRemoved()) return;
    followMouse = true;
    fllowMousePos(point);
}

void PixesMainAvatar::findingTouchEnd(Vec2) { followMouse = false; }

void PixesMainAvatar::fllowMousePos(Vec2)
{
    PixesMap* map = NetClient::getInstance()->getMap();
    cocos2d::Sprite* sprite = getSprite();
    if (!map || !sprite) return;
    const int state = pattr[PATTR_STATE];
    const bool mayStep = state == ACTION_STAND || state == ACTION_IDLE || pattr[PATTR_INPUT] != 0;
    if (!mayStep || NetAttr(NetGhost::ATTR_HP).asInt64() <= 0) return;
    // Used up here, so raising the input once allows one attempt at a step during another action.
    pattr[PATTR_INPUT] = 0;

    const Vec2 pos = sprite->getPosition() + Vec2(DEAD_ZONE_X, -DEAD_ZONE_Y);
    const Vec2 target = map->ScreenPoint() + touchOffset;
    unsigned dir = unsigned(SystemUtil::getPixesDirection(pos, target));
    if (std::fabs(target.x - pos.x) <= DEAD_ZONE_X && std::fabs(target.y - pos.y) <= DEAD_ZONE_Y) return;
    // Each global read may run script code that removes us or the map.
    if (globalInt("G_zhuwang") == 1 || !stillOn(map)) return;

    const float distance = pos.distanceSquared(target);
    // 2^63 is about 9.22e18, so a float below 9.2e18 converts without overflow; larger ones and
    // not-a-number take INT64_MAX.
    const int64_t d2 = distance < 9.2e18f ? int64_t(distance) : INT64_MAX;
    // Later rules override earlier ones: the run switch, then the distance in mode 0, then modes 1
    // and 2, which fix one or two steps outright.
    int steps = 1;
    const bool running = globalInt("G_IsRun") > 0;
    if (!stillOn(map)) return;
    if (running) steps = isBlockedAhead(map, dir, 2) ? 1 : 2;
    const int mode = globalInt("G_Mobile_mode");
    if (!stillOn(map)) return;
    if (mode == 0 && d2 > RUN_DISTANCE_SQUARED && !isBlockedAhead(map, dir, 1)) steps = 2;
    if (mode == 1) steps = 1;
    if (mode == 2) steps = 2;
    // With direction 3 blocked and 2 free, dir becomes 2; the second test then looks at 3, known
    // to be blocked, and leaves it. With 2 blocked as well it tries 4.
    if (isBlockedAhead(map, dir, 1)) {
        // The anticlockwise neighbour first; the clockwise test then looks
        // from the direction as it stands.
        if (!isBlockedAhead(map, (dir + 7) % 8, 1)) {
            dir = (dir + 7) % 8;
            steps = 1;
        }
        if (!isBlockedAhead(map, (dir + 1) % 8, 1)) {
            dir = (dir + 1) % 8;
            steps = 1;
        }
    }
    if (isBlockedAhead(map, dir, steps)) return;
    if (steps == 1) {
        actionWalk(dir);
    } else {
        actionRun(dir);
    }
}

void PixesMainAvatar::startAutoMoveToPos(unsigned x, unsigned y, unsigned type)
{
    PixesMap* map = NetClient::getInstance()->getMap();
    if (!map) return;
    clearAutoMove();
    // Its event may have removed us or the map.
    if (!stillOn(map)) return;
    if (!map->posIsInMap(x, y)) return;
    // Types 2 and 3 take a blocked target, since isReachedTarget lets them end beside it.
    if (map->getLogicBlock(x, y) && type != 2 && type != 3) return;
    pattr[PATTR_AUTO_MOVE] = int(type);
    autoMoveTarget = Vec2(float(x), float(y));
    autoMove = true;
    NetClient::raiseEvent(EVENT_AUTO_MOVE, 1, int(x), int(y));
    if (isRemoved()) return;
    // An avatar at rest has to be started from here; otherwise the walk waits for the next call of
    // nextAction.
    if (pattr[PATTR_STATE] == ACTION_STAND || pattr[PATTR_STATE] == ACTION_IDLE) nextAction();
}

void PixesMainAvatar::clearAutoMove()
{
    if (!autoMove) return;
    AstarPath::getInstance()->clearPath();
    // Lowered before the event, so a listener that calls back in finds no walk left to clear.
    autoMove = false;
    NetClient::raiseEvent(EVENT_AUTO_MOVE, 0, 0, 0);
}

bool PixesMainAvatar::isReachedTarget(Vec2 cell)
{
    PixesMap* map = NetClient::getInstance()->getMap();
    const Vec2 current = currentCell();
    switch (pattr[PATTR_AUTO_MOVE]) {
    case 0:
    case 1:
        return current == cell;
    case 2:
    case 3:
        // Beside a blocked target is enough: a diagonal neighbour is at squared distance 2, a cell
        // two away at 4 and too far.
        return isBlocked(map, cell) ? current.distanceSquared(cell) < 4.0f : current == cell;
    default: {
        const Vec2 free = bfsFindOKPos(cell, unsigned(SystemUtil::getLogicDirection(current, cell)));
        // Here 4 still counts, so two cells straight off the free cell are near enough, while an
        // offset of (2, 1) at 5 is not.
        return current.distanceSquared(free) <= 4.0f;
    }
    }
}

void PixesMainAvatar::nextPathSegment()
{
    PixesMap* map = NetClient::getInstance()->getMap();
    if (!map) return;
    const Vec2 current = currentCell();
    Vec2 goal = autoMoveTarget;
    if (isBlocked(map, goal)) {
        cocos2d::log("Target is blocked!!");
        // Just the local goal moves to a free cell; autoMoveTarget stays, so arrival is still
        // judged by it and later plans try the real target again.
        goal = bfsFindOKPos(goal, unsigned(SystemUtil::getLogicDirection(current, goal)));
    }
    if (!AstarPath::getInstance()->findPath(current, goal)) {
        cocos2d::log("Failed to find a way with A Star Path finder...");
        clearAutoMove();
        return;
    }
    NetClient::raiseEvent(EVENT_PATH_FOUND, int(goal.x), int(goal.y), pattr[PATTR_AUTO_MOVE]);
}

bool PixesMainAvatar::autoMoveOneStep(Vec2 cell)
{
    const Vec2 current = currentCell();
    if (cell == current) return false;
    AstarPath* path = AstarPath::getInstance();
    // A failed search keeps the path it had; its steps lead elsewhere.
    if (!path->findPath(current, cell) || !path->hasNextStep()) return false;
    const int dir = path->getNextStep();
    const int next = path->hasNextStep() ? path->watchNextStep() : -1;
    const int result = dir == next && !hasRunLimit() ? actionRun(unsigned(dir)) : actionWalk(unsigned(dir));
    if (result <= 0) clearAutoMove();
    // The finder is shared with the auto walk, whose path was replaced above; once emptied, it
    // makes autoMoveStep plan anew.
    path->clearPath();
    return true;
}

// Breadth-first search from start, so the free cell returned takes the fewest steps, and dir
// decides between equals. start itself is returned when it is free, (-1, -1) when the search finds
// nothing.
Vec2 PixesMainAvatar::bfsFindOKPos(Vec2 start, unsigned dir)
{
    const Vec2 none(-1.0f, -1.0f);
    PixesMap* map = NetClient::getInstance()->getMap();
    if (!map || start.x < 0.0f || start.y < 0.0f) return none;
    std::set<Vec2> visited{start};
    std::deque<Vec2> queue{start};
    while (!queue.empty()) {
        const Vec2 cell = queue.front();
        queue.pop_front();
        if (!isBlocked(map, cell)) return cell;
        // Seven directions from dir: the one just anticlockwise of it is never taken.
        for (unsigned i = 0; i < 7; ++i) {
            const Vec2 next = stepFrom(cell, (dir + i) % 8, 1);
            if (!map->posIsInMap(mapCoord(next.x), mapCoord(next.y)) || !visited.insert(next).second) continue;
            queue.push_back(next);
        }
    }
    return none;
}

Vec2 PixesMainAvatar::findAttackPosition(unsigned targetId, int range)
{
    const Vec2 current = currentCell();
    PixesAvatar* target = GhostManager::getInstance()->getPixesAvatarByID(int(targetId));
    PixesMap* map = NetClient::getInstance()->getMap();
    if (!target || !map) return current;
    const Vec2 at = target->getLogicPosition();
    const float distance = current.distanceSquared(at);
    const int64_t d2 = distance < 9.2e18f ? int64_t(distance) : INT64_MAX;
    const int toTarget = SystemUtil::getLogicDirection(current, at);

    if (d2 == 0) {
        // On the target's cell: behind the facing first, then clockwise.
        for (int i = 0; i < 8; ++i) {
            // Facing 6 gives 6 + 4 = 10, wrapped to 2, the cell behind.
            const Vec2 cell = stepFrom(current, wrapDirection(int64_t(pattr[PATTR_DIR]) + i + 4), 1);
            if (!isBlocked(map, cell)) return cell;
        }
    }
    if (range > 1) {
        // Range 3 allows 9: an avatar at an offset of (2, 2), squared 8, stays here, one at (3,
        // 1), squared 10, has to move.
        if (d2 <= int64_t(range) * range) return current;
        for (int i = 0; i < 8; i += 2) {
            // Four cells exactly range steps from the target, the avatar's side first: a toTarget
            // of 1 tries 5, 7, 1, 3.
            const Vec2 cell = stepFrom(at, wrapDirection(toTarget + i + 4), range);
            if (!isBlocked(map, cell)) return cell;
        }
    } else if (d2 > 0 && d2 <= 2) {
        return current;
    }
    // The target's neighbours, from the one on the avatar's side clockwise.
    for (int i = 0; i < 8; ++i) {
        const Vec2 cell = stepFrom(at, wrapDirection(toTarget + i + 4), 1);
        if (!isBlocked(map, cell)) return cell;
    }
    return current;
}

void PixesMainAvatar::attach(cocos2d::Node* parent)
{
    PixesAvatar::attach(parent);
    if (!attached || skillsForbidden() || lockBuff) return;
    raiseWithSelf(EVENT_ATTACH);
}

bool PixesMainAvatar::stillOn(const PixesMap* map) const
{
    // Compares the pointer without reading through it, so it can be asked about a map that is
    // already destroyed.
    return !isRemoved() && NetClient::getInstance()->getMap() == map;
}

void PixesMainAvatar::detach()
{
    // The path finder is shared: a path left in it would lead the next own
    // avatar (or this one, attached again) from a cell it no longer stands on.
    AstarPath::getInstance()->clearPath();
    PixesAvatar::detach();
    raiseWithSelf(EVENT_DETACH);
}

void PixesMainAvatar::onRender(float dt)
{
    PixesAvatar::onRender(dt);
    if (isRemoved()) return;
    raiseWithSelf(EVENT_RENDER);
}

void PixesMainAvatar::doAction(std::unique_ptr<ActionInfo>& action)
{
    // A forced run ends the auto walk, whose path would otherwise go on from a cell the run has
    // left.
    if (action && action->getInfo(ActionInfo::SLOT_FORCED_RUN) != 0) clearAutoMove();
    PixesAvatar::doAction(action);
}

void PixesMainAvatar::handleNotifyUseSkill(int kind, int x, int y, int targetId, int skillId, int, int)
{
    if (kind != 22) return;
    GhostManager::getInstance()->castSkill(pattr[PATTR_ID], 22, skillId, targetId, NetAttr(NetGhost::ATTR_DIR).asInt(),
                                           x, y, 0);
}

void PixesMainAvatar::handleNotifyJump(int a, int b)
{
    clearAutoMove();
    PixesAvatar::handleNotifyJump(a, b);
}

void PixesMainAvatar::handleNotifyForceMove(int dir, int x, int y)
{
    PixesAvatar::handleNotifyForceMove(dir, x, y);
    // Planned after the base call, since the new path starts at the cell that currentCell then
    // gives; the walk keeps its target.
    if (autoMove && !isRemoved()) nextPathSegment();
}
