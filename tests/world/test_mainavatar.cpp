// The own avatar's steps: walk and run requests with their refusals, skills,
// pointer following, the choice of the next step, and the searches for a
// free cell and an attack position.
#include "core/systemutil.h"
#include "logcapture.h"
#include "mainavatarfixture.h"

using namespace worldtest;
using cocos2d::Vec2;

namespace {

// These numbers do three jobs: they name the call in the tables, they are what actionWalk and
// actionRun return, and they are the state the avatar is in afterwards. The tests compare them
// directly, so the values cannot be changed freely.
constexpr int WALK = 1;
constexpr int RUN = 2;

// Each row makes one request in a fresh world and checks the return value, what was sent and the
// avatar's state. A run can end in three ways: 2 for two cells, 1 when it falls back to a walk, 0
// when refused. From (10, 8) in direction 4 it asks for (10, 10); with that cell blocked it asks
// for (10, 9), and with (10, 9) blocked it asks for nothing.
TEST_F(MainAvatarTest, StepRequestsAndTheirRefusals)
{
    struct Case {
        const char* name;
        Cells blocked;
        bool runLimit;
        bool locked;
        int call; // WALK or RUN
        // Counted clockwise from 0, which is up, to 7, which is up-left; 8 is the first invalid
        // value.
        unsigned dir;
        int result;
        Vec2 requested; // (0, 0) when nothing is sent
    };
    const Case cases[] = {
        {"walk", {}, false, false, WALK, 2, 1, Vec2(11, 8)},
        {"walk up-left", {}, false, false, WALK, 7, 1, Vec2(9, 7)},
        {"walk into a blocked cell", {{11, 8}}, false, false, WALK, 2, 0, Vec2()},
        {"walk while locked", {}, false, true, WALK, 2, 0, Vec2()},
        {"walk in direction 8", {}, false, false, WALK, 8, 0, Vec2()},
        {"run", {}, false, false, RUN, 4, 2, Vec2(10, 10)},
        {"run with the first cell blocked", {{10, 9}}, false, false, RUN, 4, 0, Vec2()},
        {"run with the second cell blocked walks", {{10, 10}}, false, false, RUN, 4, 1, Vec2(10, 9)},
        {"run under the run limit walks", {}, true, false, RUN, 4, 1, Vec2(10, 9)},
        {"run while locked", {}, false, true, RUN, 4, 0, Vec2()},
        {"run off the map's edge", {}, false, false, RUN, 0, 0, Vec2()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world for each row, because the checks expect exactly one request or none since
        // the start. Map and layer have to be set up again before the avatar is added.
        resetWorld();
        installMapBlocking(32, 16, c.blocked);
        GhostManager::getInstance()->attach(layer);
        // Row 0 is the top edge: direction 0 leaves the map from (10, 0).
        LockableMainAvatar* own = addOwn(10, c.dir == 0 ? 0 : 8);
        own->setLocked(c.locked);
        // The entry under the own player's id is what limits running; the row then expects one
        // cell instead of two.
        if (c.runLimit) NetClient::getInstance()->buffInfo[int(OWN)][PixesMainAvatar::BUFF_RUN_LIMIT]["opcode"] = 1;
        // Read before the step, with no frame in between, so that it can be compared with the
        // start stamp for equality.
        const double now = SystemUtil::getTime();
        const int result = c.call == WALK ? own->actionWalk(c.dir) : own->actionRun(c.dir);
        EXPECT_EQ(c.result, result);
        if (c.result == 0) {
            // Attribute 5 counts the step requests sent, and attributes 0 and 1 hold the cell last
            // asked for. A refusal therefore shows both in the unchanged count and in the avatar
            // still standing.
            EXPECT_EQ(0, clientAttr(5));
            EXPECT_EQ(0, own->PAttr(PixesAvatar::PATTR_STATE));
            continue;
        }
        EXPECT_EQ(1, clientAttr(5));
        EXPECT_EQ(c.requested, Vec2(float(clientAttr(0)), float(clientAttr(1))));
        // The step starts at once, toward the requested cell.
        EXPECT_EQ(c.result, own->PAttr(PixesAvatar::PATTR_STATE));
        EXPECT_EQ(c.requested, Vec2(float(own->getLogicX()), float(own->getLogicY())));
        // A walk is stamped with the game clock, a run is not.
        EXPECT_EQ(c.result == 1 ? int(uint64_t(now)) : 0, own->PAttr(PixesAvatar::PATTR_ACTION_START));
    }
}

// The second request is accepted and sent at once, which brings the count to 2, but its step waits
// until the first one has been played. No frame runs here, so exactly one action is left in the
// queue.
TEST_F(MainAvatarTest, AStepRequestedWhileMovingWaitsInTheQueue)
{
    LockableMainAvatar* own = addOwn(10, 8);
    EXPECT_EQ(1, own->actionWalk(2));
    EXPECT_EQ(1, own->actionWalk(2));
    EXPECT_EQ(2, clientAttr(5));
    EXPECT_EQ(1u, own->queuedActions());
}

// The same skill is tried under a status, under the lock and freely, so the two refusals differ
// from the success in one condition only. Notices from the server are checked afterwards by the
// event they raise.
TEST_F(MainAvatarTest, SkillsPlayTheAvatarsOwnActionUnlessForbiddenAndOnlyKind22FromTheServer)
{
    LockableMainAvatar* own = addOwn(10, 8);
    NetClient::getInstance()->statusInfo[int(OWN)][PixesMainAvatar::STATUS_NO_SKILL]["dura"] = 3;
    own->actionUseSkill(1, 12, 8, 0, 100, 0);
    EXPECT_EQ(0, own->PAttr(PixesAvatar::PATTR_STATE));
    // Cleared before the lock is set, so that the second refusal has the lock as its only cause.
    NetClient::getInstance()->statusInfo.clear();
    own->setLocked(true);
    own->actionUseSkill(1, 12, 8, 0, 100, 0);
    EXPECT_EQ(0, own->PAttr(PixesAvatar::PATTR_STATE));
    own->setLocked(false);
    own->actionUseSkill(1, 12, 8, 0, 100, 0);
    EXPECT_EQ(4, own->PAttr(PixesAvatar::PATTR_STATE));
    // The target (12, 8) lies to the right of (10, 8), so the avatar turns to direction 2.
    EXPECT_EQ(2, own->PAttr(PixesAvatar::PATTR_DIR));
    // Casting does not use the step counter.
    EXPECT_EQ(0, clientAttr(5));

    // The casts above may have raised this event already, so the checks compare with the count
    // taken here.
    const size_t casts = callsTo("event34").size();
    own->handleNotifyUseSkill(4, 3, 3, 0, 100, 0, 1);
    EXPECT_EQ(casts, callsTo("event34").size());
    own->handleNotifyUseSkill(22, 3, 4, 55, 321, 0, 1);
    ASSERT_EQ(casts + 1, callsTo("event34").size());
}

TEST_F(MainAvatarTest, AttachDetachAndRenderRaiseTheirEventsWithTheAvatar)
{
    LockableMainAvatar* own = addOwn(10, 8);
    // addOwn has already attached the avatar, which raised the event once. The later checks expect
    // this count of 1 to stay.
    ASSERT_EQ(1u, callsTo("event23").size());
    EXPECT_EQ(own, callsTo("event23")[0].args.at(0).object);
    EXPECT_EQ("PixesMainAvatar", callsTo("event23")[0].args.at(0).text);
    // Frames may have raised the render event before, so only the growth by one per frame is
    // tested.
    const size_t renders = callsTo("event25").size();
    frame();
    EXPECT_EQ(renders + 1, callsTo("event25").size());
    own->detach();
    EXPECT_EQ(1u, callsTo("event24").size());

    // Under status 20 or the lock, attaching raises nothing.
    NetClient::getInstance()->statusInfo[int(OWN)][PixesMainAvatar::STATUS_NO_SKILL]["dura"] = 1;
    own->attach(layer);
    EXPECT_EQ(1u, callsTo("event23").size());
    own->detach();
    // With the status gone, the lock is the only reason left for the next attach to stay silent.
    NetClient::getInstance()->statusInfo.clear();
    own->setLocked(true);
    own->attach(layer);
    EXPECT_EQ(1u, callsTo("event23").size());
}

// Pointer following from cell (10, 8), whose centre is at pixel (504, 240).
TEST_F(MainAvatarTest, PointerFollowingTable)
{
    // One row is one pointer position with the settings and the avatar's condition at that moment.
    // The kind is the step expected from a single call, and the direction counts only when there
    // is a step.
    struct Case {
        const char* name;
        Vec2 offset;              // pointer minus the cell centre, in pixels
        int zhuwang, isRun, mode; // the script globals
        Cells blocked;
        int64_t hp;
        int state; // the avatar's state before the call
        int input; // PAttr 16 before the call
        int kind;  // 0 no step, WALK or RUN
        unsigned dir;
    };
    // Distance decides first: 20 by 10 pixels gives no step, 25 to the side a walk, and more than
    // 300 a run. With the second cell blocked, a run caused by distance or by mode 2 is dropped,
    // while one caused by G_IsRun becomes a walk. With the first cell blocked the neighbours are
    // tried as a walk, anticlockwise first: for direction 2 that is 1, then 3.
    const Case cases[] = {
        {"inside the dead zone", Vec2(20, 10), 0, 0, 0, {}, 100, 0, 0, 0, 0},
        {"just outside it", Vec2(25, 0), 0, 0, 0, {}, 100, 0, 0, WALK, 2},
        {"above it", Vec2(0, 17), 0, 0, 0, {}, 100, 0, 0, WALK, 0},
        {"301 pixels runs", Vec2(301, 0), 0, 0, 0, {}, 100, 0, 0, RUN, 2},
        {"300 pixels walks", Vec2(300, 0), 0, 0, 0, {}, 100, 0, 0, WALK, 2},
        {"301 pixels, second cell blocked", Vec2(301, 0), 0, 0, 0, {{12, 8}}, 100, 0, 0, 0, 0},
        {"G_IsRun near", Vec2(25, 0), 0, 1, 0, {}, 100, 0, 0, RUN, 2},
        {"G_IsRun near, second cell blocked", Vec2(25, 0), 0, 1, 0, {{12, 8}}, 100, 0, 0, WALK, 2},
        {"G_Mobile_mode 1 far", Vec2(301, 0), 0, 0, 1, {}, 100, 0, 0, WALK, 2},
        {"G_Mobile_mode 2 near", Vec2(25, 0), 0, 0, 2, {}, 100, 0, 0, RUN, 2},
        {"G_Mobile_mode 2, second cell blocked", Vec2(25, 0), 0, 0, 2, {{12, 8}}, 100, 0, 0, 0, 0},
        {"blocked ahead, anticlockwise free", Vec2(25, 0), 0, 0, 0, {{11, 8}}, 100, 0, 0, WALK, 1},
        {"blocked ahead, both neighbours free", Vec2(301, 0), 0, 0, 0, {{11, 8}}, 100, 0, 0, WALK, 1},
        {"blocked ahead, only clockwise free", Vec2(25, 0), 0, 0, 0, {{11, 8}, {11, 7}}, 100, 0, 0, WALK, 3},
        {"blocked ahead and both neighbours", Vec2(25, 0), 0, 0, 0, {{11, 8}, {11, 7}, {11, 9}}, 100, 0, 0, 0, 0},
        {"G_zhuwang", Vec2(301, 0), 1, 0, 0, {}, 100, 0, 0, 0, 0},
        {"no hit points", Vec2(25, 0), 0, 0, 0, {}, 0, 0, 1, 0, 0},
        {"walking", Vec2(25, 0), 0, 0, 0, {}, 100, 1, 0, 0, 0},
        {"walking with the input flag", Vec2(25, 0), 0, 0, 0, {}, 100, 1, 1, WALK, 2},
        {"state 10", Vec2(25, 0), 0, 0, 0, {}, 100, 10, 0, WALK, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetWorld();
        installMapBlocking(32, 16, c.blocked);
        // The view is already scrolled when the touch comes. The expected steps depend on the
        // offset alone, so only scrolling after the touch may shift the pointer.
        map->setScreenPoint(Vec2(100, 50));
        GhostManager::getInstance()->attach(layer);
        LockableMainAvatar* own = addOwn(10, 8, c.hp);
        run("G_zhuwang = " + std::to_string(c.zhuwang) + " G_IsRun = " + std::to_string(c.isRun) +
            " G_Mobile_mode = " + std::to_string(c.mode));
        // Set after the avatar has been added and just before the call, so that no frame can
        // change the state or the flag first.
        own->setPAttr(PixesAvatar::PATTR_STATE, c.state);
        own->setPAttr(PixesAvatar::PATTR_INPUT, c.input);
        own->findingTouchMove(Vec2(504, 240) + c.offset);
        // Following is switched on even when this call makes no step, and even when it is refused.
        EXPECT_TRUE(own->isFollowingMouse());
        if (c.kind == 0) {
            EXPECT_EQ(0, clientAttr(5));
            // A refused call leaves the input flag; one past the tests clears it.
            if (c.hp <= 0 || c.state == 1) {
                EXPECT_EQ(c.input, own->PAttr(PixesAvatar::PATTR_INPUT));
            }
            continue;
        }
        EXPECT_EQ(0, own->PAttr(PixesAvatar::PATTR_INPUT));
        EXPECT_EQ(1, clientAttr(5));
        // A run asks for the cell two steps away: in direction 2 from (10, 8) that is (12, 8), a
        // walk asks for (11, 8).
        const int cells = c.kind == RUN ? 2 : 1;
        EXPECT_EQ(10 + cells * SystemUtil::DIR_DX[c.dir], clientAttr(0));
        EXPECT_EQ(8 + cells * SystemUtil::DIR_DY[c.dir], clientAttr(1));
        // An avatar that is already walking keeps its state, so the new step shows up in the queue
        // instead.
        if (c.state == 1) {
            EXPECT_EQ(1u, own->queuedActions());
        } else {
            EXPECT_EQ(c.kind, own->PAttr(PixesAvatar::PATTR_STATE));
        }
    }
}

// The touch stays where it was on the screen while the map moves below it, which must be enough to
// start a step. After the touch ends, a step under way is finished but no new one is asked for.
TEST_F(MainAvatarTest, FollowingFollowsTheMapScrollAndEndsWithTouchEnd)
{
    LockableMainAvatar* own = addOwn(10, 8);
    // Exactly the centre of the own cell, so this lies in the dead zone and only starts the
    // following.
    own->findingTouchMove(Vec2(504, 240));
    EXPECT_EQ(0, clientAttr(5));
    // The view scrolls by 40 pixels: the same touch now lies right of the avatar.
    map->setScreenPoint(Vec2(40, 0));
    // The zero argument is not used as the pointer's position: that point would be up and left of
    // the avatar, yet the step goes right, to x = 11.
    own->fllowMousePos(Vec2());
    EXPECT_EQ(1, clientAttr(5));
    EXPECT_EQ(11, clientAttr(0));

    own->findingTouchEnd(Vec2());
    EXPECT_FALSE(own->isFollowingMouse());
    // Two seconds are long enough for further steps if following were still on; the count stays at
    // 1 and the avatar ends on the cell it had asked for.
    runFor(2.0f, 1.0f / 30.0f);
    EXPECT_EQ(1, clientAttr(5));
    EXPECT_EQ(Vec2(11, 8), cellOf(own));
}

// The server's position differs from the avatar's from the first call on, but it is taken over
// only in the fourth. The frame counter is set to the number of the call, so the acknowledged
// frame tells which call did the check.
TEST_F(MainAvatarTest, NextActionRunsTheMoveCheckOnEveryFourthCall)
{
    LockableMainAvatar* own = addOwn(10, 8);
    NetClient* client = NetClient::getInstance();
    // Every request answered; the server puts the avatar on (12, 8).
    client->setClientAttr(2, 12);
    client->setClientAttr(3, 8);
    client->setClientAttr(4, 6);
    for (int call = 1; call <= 4; ++call) {
        SCOPED_TRACE(call);
        client->frameCounter = call;
        own->nextAction();
        EXPECT_EQ(call < 4 ? Vec2(10, 8) : Vec2(12, 8), cellOf(own));
        EXPECT_EQ(call < 4 ? 0 : 4, client->lastAckFrame);
    }
    // The facing comes from attribute 4, set above along with the server's cell.
    EXPECT_EQ(6, own->PAttr(PixesAvatar::PATTR_DIR));
    // Event 28 is raised in each of the four calls, whether or not the move check runs.
    EXPECT_EQ(4u, callsTo("event28").size());
}

// The script may refuse a step by returning 1 from event 27. Following asks once, with argument 1;
// the automatic walk asks with 1 and, if that passes, with 2. A second veto therefore stops the
// automatic walk but has no effect on following, and a first veto keeps the second question from
// being asked.
TEST_F(MainAvatarTest, EventTwentySevenVetoesFollowingAndAutoMoveSteps)
{
    struct Case {
        int vetoFirst, vetoSecond;
        bool following;
        std::vector<int> asked; // the arguments event 27 got
        bool stepped;
    };
    const Case cases[] = {
        {0, 0, true, {1}, true},     {1, 0, true, {1}, false},  {0, 1, true, {1}, true},
        {0, 0, false, {1, 2}, true}, {1, 0, false, {1}, false}, {0, 1, false, {1, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vetoFirst) + " " + std::to_string(c.vetoSecond) +
                     (c.following ? " following" : " auto-moving"));
        resetWorld();
        installMapBlocking(32, 16, {});
        GhostManager::getInstance()->attach(layer);
        LockableMainAvatar* own = addOwn(10, 8);
        if (c.following) {
            // Following starts standing still: the pointer is on the avatar's cell.
            own->findingTouchMove(Vec2(504, 240));
            // Scrolling after the touch moves the pointer 60 pixels away from the avatar, so
            // nextAction has a step to make.
            map->setScreenPoint(Vec2(-60, 0));
        } else {
            // Starting an automatic walk normally sends its first step at once. With event 27
            // answering 1 during the start, the walk is active but nothing has been sent, and the
            // counter is still 0 for the check below.
            recordEvent(27, 1);
            own->startAutoMoveToPos(14, 8, 0);
            ASSERT_TRUE(own->isAutoMoving());
        }
        // Questions asked during the preparation must not appear in the list that is compared.
        scriptRecord().calls.clear();
        recordEvent(27);
        // Defined after recordEvent, so this version of the global is the one called. It records
        // its argument itself and answers each of the two questions separately.
        run("function event27(which, avatar) record_script_call('event27', which) if which == 1 then return " +
            std::to_string(c.vetoFirst) + " end return " + std::to_string(c.vetoSecond) + " end");
        own->nextAction();
        std::vector<int> asked;
        for (const auto& call : callsTo("event27")) asked.push_back(int(call.args.at(0).number));
        EXPECT_EQ(c.asked, asked);
        EXPECT_EQ(c.stepped ? 1 : 0, clientAttr(5));
        EXPECT_EQ(c.stepped, own->PAttr(PixesAvatar::PATTR_STATE) != 0);
        // Event 28 follows unless an automatic-walk step started.
        EXPECT_EQ(c.stepped && !c.following ? 0u : 1u, callsTo("event28").size());
        if (!c.following) {
            // A veto holds back a step but does not cancel the automatic walk.
            EXPECT_TRUE(own->isAutoMoving());
        }
    }
}

// The automatic walk is under way when the ghost is marked dead. The step in progress may end, but
// no further step is even offered to the script, and the avatar comes to rest.
TEST_F(MainAvatarTest, ADeadAvatarTakesNoStepAndStands)
{
    LockableMainAvatar* own = addOwn(10, 8);
    recordEvent(27);
    own->startAutoMoveToPos(30, 8, 0);
    EXPECT_EQ(1, clientAttr(5));
    runFor(1.0f, 1.0f / 30.0f);
    // How many steps fit into the first second is left open, so the count is taken here instead of
    // being written as a number.
    const int sent = clientAttr(5);
    own->getNetGhost()->setNetAttr(NetGhost::ATTR_DEAD, true);
    scriptRecord().calls.clear();
    // Long enough for the last step to finish, which the check for state 0 relies on.
    runFor(2.0f, 1.0f / 30.0f);
    EXPECT_TRUE(callsTo("event27").empty());
    EXPECT_EQ(sent, clientAttr(5));
    EXPECT_EQ(0, own->PAttr(PixesAvatar::PATTR_STATE));
}

TEST_F(MainAvatarTest, BreadthFirstSearchForAFreeCell)
{
    // Around (10, 8) only (9, 7), the cell in direction 7, is free; two cells
    // up (10, 6) is free too. Direction 7 is never expanded from dir 0, so
    // (9, 7) is only reached after (10, 6).
    Cells ring = {{10, 8}, {10, 7}, {11, 7}, {11, 8}, {11, 9}, {10, 9}, {9, 9}, {9, 8}, {11, 6}};
    // The start cell is blocked as well, otherwise it would be the answer. The search must also
    // pass through blocked cells: (10, 6) cannot be reached from (10, 8) through free cells
    // without entering (9, 7) first.
    installMapBlocking(32, 16, ring);
    LockableMainAvatar* own = addOwn(3, 3);
    EXPECT_EQ(Vec2(10, 6), own->bfsFindOKPos(Vec2(10, 8), 0));
    // A free start is its own answer.
    EXPECT_EQ(Vec2(4, 3), own->bfsFindOKPos(Vec2(4, 3), 5));
    // A start left of or above the map gives the same answer as a failed search.
    EXPECT_EQ(Vec2(-1, -1), own->bfsFindOKPos(Vec2(-1, 5), 0));
    EXPECT_EQ(Vec2(-1, -1), own->bfsFindOKPos(Vec2(5, -1), 0));

    // A map with no free cell at all.
    Cells all;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) all.push_back({x, y});
    }
    installMapBlocking(4, 4, all);
    EXPECT_EQ(Vec2(-1, -1), own->bfsFindOKPos(Vec2(1, 1), 3));
    // Without a map the search has to return as well, with the same (-1, -1) as on a full map.
    NetClient::getInstance()->changeMap(nullptr);
    EXPECT_EQ(Vec2(-1, -1), own->bfsFindOKPos(Vec2(1, 1), 3));
}

// Asks from which cell the own avatar should attack a target on (10, 8). A position already within
// range is kept. Otherwise the cell at full range on the avatar's side is tried, then the others
// clockwise, and then the direct neighbours. From (10, 3) with range 3 that gives (10, 5), then
// (13, 8), and (10, 7) once all four far cells are blocked.
TEST_F(MainAvatarTest, AttackPositionsTable)
{
    struct Case {
        const char* name;
        Vec2 own;
        // Matters in the rows where both stand on one cell. The avatar then steps back from its
        // facing by a single cell whatever the range: facing 4 with range 3 gives (10, 7).
        int facing;
        int range;
        Cells blocked;
        Vec2 expected;
    };
    // The target stands on (10, 8).
    const Case cases[] = {
        {"range 1, adjacent", Vec2(11, 8), 0, 1, {}, Vec2(11, 8)},
        {"range 1, diagonally adjacent", Vec2(9, 9), 0, 1, {}, Vec2(9, 9)},
        {"range 1 from above: the neighbour on the avatar's side", Vec2(10, 3), 0, 1, {}, Vec2(10, 7)},
        {"range 1, that one blocked: clockwise on", Vec2(10, 3), 0, 1, {{10, 7}}, Vec2(11, 7)},
        {"range 3 at distance 2", Vec2(10, 6), 0, 3, {}, Vec2(10, 6)},
        {"range 3 from 5 above: 3 above the target", Vec2(10, 3), 0, 3, {}, Vec2(10, 5)},
        {"range 3, that one blocked: 3 to the right", Vec2(10, 3), 0, 3, {{10, 5}}, Vec2(13, 8)},
        {"range 3, all four blocked: the neighbours",
         Vec2(10, 3),
         0,
         3,
         {{10, 5}, {13, 8}, {10, 11}, {7, 8}},
         Vec2(10, 7)},
        {"on the target's cell: behind the facing", Vec2(10, 8), 2, 1, {}, Vec2(9, 8)},
        {"on the target's cell, behind blocked: clockwise on", Vec2(10, 8), 2, 1, {{9, 8}}, Vec2(9, 7)},
        {"on the target's cell at range 3", Vec2(10, 8), 4, 3, {}, Vec2(10, 7)},
    };
    // Declared outside the loop because the avatar of the last row, which stands on (10, 8), is
    // used once more after it.
    LockableMainAvatar* own = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetWorld();
        installMapBlocking(32, 16, c.blocked);
        GhostManager::getInstance()->attach(layer);
        addAvatar(77, GHOST_TYPE_MONSTER, 10, 8, Looks{30001});
        own = addOwn(int(c.own.x), int(c.own.y));
        own->setPAttr(PixesAvatar::PATTR_DIR, c.facing);
        frame();
        EXPECT_EQ(c.expected, own->findAttackPosition(77, c.range));
    }
    // An id that no avatar has.
    EXPECT_EQ(Vec2(10, 8), own->findAttackPosition(12345, 1));
}

} // namespace
