// The own avatar's automatic walk: planning, running where two path steps
// agree, reaching the target by type, blocked and unreachable targets, the
// operations that end or re-plan it, and single planned steps.
#include "logcapture.h"
#include "mainavatarfixture.h"
#include "world/astarpath.h"

using namespace worldtest;
using cocos2d::Vec2;

namespace {

using Numbers = std::vector<std::vector<int>>;

// A 12 x 10 map open only along (5, 5), (6, 5), (7, 5), (8, 6): the path from
// (5, 5) to (8, 6) is right, right, down-right.
Cells corridorWalls()
{
    Cells walls;
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool open = (y == 5 && x >= 5 && x <= 7) || (x == 8 && y == 6);
            if (!open) walls.push_back({x, y});
        }
    }
    return walls;
}

class AutoMoveTest : public MainAvatarTest {
protected:
    // Frames until the automatic walk ends (at most seconds of them).
    void walkOut(LockableMainAvatar* own, float seconds = 20.0f)
    {
        // Not counted as game-scene frames: nothing acknowledges the requests
        // here, and the move check would give them up after five seconds.
        for (float t = 0.0f; own->isAutoMoving() && t < seconds; t += 1.0f / 30.0f) frame(1.0f / 30.0f);
    }
};

TEST_F(AutoMoveTest, TwoEqualPathStepsRunForTypeZeroAndWalkForTypeOne)
{
    struct Case {
        unsigned type;
        std::vector<int> moves;
    };
    for (const Case& c : {Case{0, {2, 1}}, Case{1, {1, 1, 1}}}) {
        SCOPED_TRACE(c.type);
        resetWorld();
        installMapBlocking(12, 10, corridorWalls());
        GhostManager::getInstance()->attach(layer);
        LockableMainAvatar* own = addOwn(5, 5);
        scriptRecord().calls.clear();
        own->startAutoMoveToPos(8, 6, c.type);
        EXPECT_EQ((Numbers{{1, 8, 6}}), numbersOf(33));
        EXPECT_EQ((Numbers{{8, 6, int(c.type)}}), numbersOf(21));
        walkOut(own);
        EXPECT_EQ(c.moves, movesStarted());
        EXPECT_EQ(Vec2(8, 6), cellOf(own));
        EXPECT_EQ(int(c.moves.size()), clientAttr(5));
        EXPECT_EQ((Numbers{{1, 8, 6}, {0, 0, 0}}), numbersOf(33));
        EXPECT_EQ((Numbers{{8, 6, int(c.type)}}), numbersOf(22));
        EXPECT_EQ(int(c.type), own->PAttr(PixesAvatar::PATTR_AUTO_MOVE));
        EXPECT_FALSE(AstarPath::getInstance()->hasNextStep());
    }
}

TEST_F(AutoMoveTest, TheRunLimitMakesEveryStepAWalk)
{
    installMapBlocking(12, 10, corridorWalls());
    LockableMainAvatar* own = addOwn(5, 5);
    NetClient::getInstance()->buffInfo[int(OWN)][PixesMainAvatar::BUFF_RUN_LIMIT]["opcode"] = 1;
    own->startAutoMoveToPos(8, 6, 0);
    walkOut(own);
    EXPECT_EQ((std::vector<int>{1, 1, 1}), movesStarted());
}

TEST_F(AutoMoveTest, BlockedTargetsByType)
{
    installMapBlocking(32, 16, {{20, 8}});
    LockableMainAvatar* own = addOwn(10, 8);
    testsupport::LogCapture log;
    for (unsigned type : {0u, 1u}) {
        own->startAutoMoveToPos(20, 8, type);
        EXPECT_FALSE(own->isAutoMoving());
    }
    EXPECT_EQ(0, clientAttr(5));

    own->startAutoMoveToPos(20, 8, 2);
    EXPECT_TRUE(log.contains("Target is blocked!!"));
    // The search from (20, 8) starts in the direction from the avatar to it,
    // so it finds the free cell beyond.
    EXPECT_EQ((Numbers{{21, 8, 2}}), numbersOf(21));
    walkOut(own);
    // Reached on the first of the target's neighbours the walk comes to.
    EXPECT_GT(4.0f, cellOf(own).distanceSquared(Vec2(20, 8)));
    EXPECT_EQ((Numbers{{20, 8, 2}}), numbersOf(22));
}

TEST_F(AutoMoveTest, ReachTestByType)
{
    installMapBlocking(32, 16, {{20, 8}});
    LockableMainAvatar* own = addOwn(10, 8);
    struct Case {
        int type;
        Vec2 at;
        Vec2 target;
        bool reached;
    };
    const Case cases[] = {
        {0, Vec2(5, 5), Vec2(5, 5), true},   {0, Vec2(5, 6), Vec2(5, 5), false},  {1, Vec2(5, 5), Vec2(5, 5), true},
        {2, Vec2(19, 7), Vec2(20, 8), true}, {3, Vec2(21, 9), Vec2(20, 8), true}, {2, Vec2(18, 8), Vec2(20, 8), false},
        {2, Vec2(5, 6), Vec2(5, 5), false},  {2, Vec2(5, 5), Vec2(5, 5), true},   {7, Vec2(18, 8), Vec2(20, 8), false},
        {7, Vec2(21, 8), Vec2(20, 8), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " at " + std::to_string(int(c.at.x)) + "," +
                     std::to_string(int(c.at.y)));
        own->setPAttr(PixesAvatar::PATTR_AUTO_MOVE, c.type);
        own->setPAttr(PixesAvatar::PATTR_X, int(c.at.x));
        own->setPAttr(PixesAvatar::PATTR_Y, int(c.at.y));
        EXPECT_EQ(c.reached, own->isReachedTarget(c.target));
    }
}

TEST_F(AutoMoveTest, TheMapEdgeCountsAsInsideOnlyForTypesThatAcceptBlockedTargets)
{
    installMapBlocking(32, 16, {});
    LockableMainAvatar* own = addOwn(28, 8);
    own->startAutoMoveToPos(32, 8, 0);
    EXPECT_FALSE(own->isAutoMoving());
    own->startAutoMoveToPos(33, 8, 2);
    EXPECT_FALSE(own->isAutoMoving());
    own->startAutoMoveToPos(32, 8, 2);
    EXPECT_TRUE(own->isAutoMoving());
    walkOut(own);
    // The search from (32, 8) expands directions 2 to 7 and 0 inside the
    // inclusive edge: (32, 9) is blocked, (31, 9) is free.
    EXPECT_EQ(Vec2(31, 9), cellOf(own));
    EXPECT_EQ((Numbers{{32, 8, 2}}), numbersOf(22));
}

TEST_F(AutoMoveTest, AnUnreachableTargetEndsTheWalkWithEventThirtyThree)
{
    // (20, 8) is free but walled in.
    Cells ring = {{19, 7}, {20, 7}, {21, 7}, {19, 8}, {21, 8}, {19, 9}, {20, 9}, {21, 9}};
    installMapBlocking(32, 16, ring);
    LockableMainAvatar* own = addOwn(10, 8);
    testsupport::LogCapture log;
    own->startAutoMoveToPos(20, 8, 0);
    EXPECT_TRUE(log.contains("Failed to find a way with A Star Path finder..."));
    EXPECT_FALSE(own->isAutoMoving());
    EXPECT_EQ((Numbers{{1, 20, 8}, {0, 0, 0}}), numbersOf(33));
    EXPECT_EQ(0, clientAttr(5));
    EXPECT_EQ(1u, callsTo("event28").size());
}

// A monster steps onto the path while the avatar walks it: the walk goes
// round it, or ends (event 33 with zeros) when it closes the only way.
TEST_F(AutoMoveTest, AGhostSteppingOntoThePathIsWalkedRoundOrEndsTheWalk)
{
    struct Case {
        const char* name;
        bool corridor;
        Vec2 target;
        bool arrives;
        Vec2 endCell;
    };
    const Case cases[] = {
        {"open map", false, Vec2(12, 5), true, Vec2(12, 5)},
        {"corridor", true, Vec2(8, 6), false, Vec2(6, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetWorld();
        installMapBlocking(c.corridor ? 12 : 32, c.corridor ? 10 : 16, c.corridor ? corridorWalls() : Cells{});
        GhostManager::getInstance()->attach(layer);
        LockableMainAvatar* own = addOwn(5, 5);
        PixesAvatar* monster = addAvatar(600, GHOST_TYPE_MONSTER, 0, 0);
        scriptRecord().calls.clear();
        own->startAutoMoveToPos(unsigned(c.target.x), unsigned(c.target.y), 1);
        ASSERT_EQ(Vec2(6, 5), Vec2(float(clientAttr(0)), float(clientAttr(1))));
        // While the first step plays, the monster takes the next cell of the path.
        monster->handleNotifyForceMove(4, 7, 5);
        bool enteredMonsterCell = false;
        for (float t = 0.0f; own->isAutoMoving() && t < 20.0f; t += 1.0f / 30.0f) {
            frame(1.0f / 30.0f);
            enteredMonsterCell = enteredMonsterCell || cellOf(own) == Vec2(7, 5);
        }
        EXPECT_FALSE(own->isAutoMoving());
        EXPECT_FALSE(enteredMonsterCell);
        EXPECT_EQ(c.endCell, cellOf(own));
        EXPECT_EQ(0, own->PAttr(PixesAvatar::PATTR_STATE));
        EXPECT_EQ((Numbers{{1, int(c.target.x), int(c.target.y)}, {0, 0, 0}}), numbersOf(33));
        EXPECT_EQ((c.arrives ? Numbers{{int(c.target.x), int(c.target.y), 1}} : Numbers{}), numbersOf(22));
        EXPECT_FALSE(AstarPath::getInstance()->hasNextStep());
    }
}

TEST_F(AutoMoveTest, ForcedActionsJumpsAndTouchesEndTheWalkAForcedPlacementReplans)
{
    installMapBlocking(32, 16, {});
    LockableMainAvatar* own = addOwn(2, 8);

    own->startAutoMoveToPos(30, 8, 0);
    scriptRecord().calls.clear();
    own->handleNotifyForceMove(4, 2, 12);
    EXPECT_TRUE(own->isAutoMoving());
    EXPECT_EQ((Numbers{{30, 8, 0}}), numbersOf(21));
    EXPECT_EQ(Vec2(2, 12), cellOf(own));

    own->handleNotifyRun(2, 4, 12, true);
    EXPECT_FALSE(own->isAutoMoving());
    EXPECT_EQ((Numbers{{0, 0, 0}}), numbersOf(33));
    EXPECT_FALSE(AstarPath::getInstance()->hasNextStep());

    own->startAutoMoveToPos(30, 8, 0);
    own->handleNotifyJump(1, 2);
    EXPECT_FALSE(own->isAutoMoving());

    own->startAutoMoveToPos(30, 8, 0);
    own->findingTouchMove(Vec2(0, 0));
    EXPECT_FALSE(own->isAutoMoving());
    EXPECT_TRUE(own->isFollowingMouse());
    // An ordinary queued action keeps it.
    own->findingTouchEnd(Vec2());
    own->startAutoMoveToPos(30, 8, 0);
    own->handleNotifyRun(2, 9, 12, false);
    EXPECT_TRUE(own->isAutoMoving());
}

TEST_F(AutoMoveTest, FollowingTakesPrecedenceOverTheWalkUntilTouchEnd)
{
    installMapBlocking(32, 16, {});
    LockableMainAvatar* own = addOwn(10, 8);
    // Pointer on the avatar: following takes no step, and no walk step either.
    own->findingTouchMove(Vec2(504, 240));
    own->startAutoMoveToPos(14, 8, 1);
    EXPECT_TRUE(own->isFollowingMouse());
    EXPECT_TRUE(own->isAutoMoving());
    EXPECT_EQ(0, clientAttr(5));
    own->findingTouchEnd(Vec2());
    own->nextAction();
    EXPECT_EQ(1, clientAttr(5));
    EXPECT_EQ(11, clientAttr(0));
}

TEST_F(AutoMoveTest, OneStepTowardACell)
{
    installMapBlocking(32, 16, {{20, 7}, {20, 8}, {20, 9}, {21, 7}, {21, 9}, {22, 7}, {22, 8}, {22, 9}});
    LockableMainAvatar* own = addOwn(10, 8);
    EXPECT_FALSE(own->autoMoveOneStep(Vec2(10, 8)));
    EXPECT_TRUE(own->autoMoveOneStep(Vec2(13, 8)));
    EXPECT_EQ((std::vector<int>{2}), movesStarted());
    EXPECT_EQ(12, clientAttr(0));
    EXPECT_FALSE(AstarPath::getInstance()->hasNextStep());
    runFor(2.0f, 1.0f / 30.0f);
    EXPECT_TRUE(own->autoMoveOneStep(Vec2(12, 9)));
    EXPECT_EQ((std::vector<int>{2, 1}), movesStarted());
    runFor(2.0f, 1.0f / 30.0f);

    // A cell off the map: no step, and the path another search left is not
    // taken for one toward it.
    ASSERT_TRUE(AstarPath::getInstance()->findPath(Vec2(12, 9), Vec2(15, 9)));
    EXPECT_FALSE(own->autoMoveOneStep(Vec2(40, 8)));
    EXPECT_EQ(3, AstarPath::getInstance()->getLeftStepNum());
    // An enclosed cell: no step either.
    EXPECT_FALSE(own->autoMoveOneStep(Vec2(21, 8)));
    EXPECT_EQ(2, clientAttr(5));
    EXPECT_EQ(Vec2(12, 9), cellOf(own));
}

// The path finder is shared by every own avatar: one that is detached or
// removed mid-walk leaves no steps behind, and the next one walks its own path.
TEST_F(AutoMoveTest, AnOwnAvatarLeavingMidWalkLeavesNoPathForTheNext)
{
    struct Case {
        const char* name;
        void (*leave)();
    };
    const Case cases[] = {
        {"detached", [] { GhostManager::getInstance()->detach(); }},
        {"removed", [] { NetClient::getInstance()->remAllNetGhost(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetWorld();
        installMapBlocking(32, 16, {});
        GhostManager::getInstance()->attach(layer);
        LockableMainAvatar* own = addOwn(10, 8);
        own->startAutoMoveToPos(20, 8, 1);
        ASSERT_TRUE(AstarPath::getInstance()->hasNextStep());
        c.leave();
        EXPECT_FALSE(AstarPath::getInstance()->hasNextStep());

        NetClient::getInstance()->remAllNetGhost();
        GhostManager::getInstance()->attach(layer);
        own = addOwn(10, 8);
        own->startAutoMoveToPos(10, 4, 1);
        EXPECT_EQ(10, clientAttr(0)) << "the first step leads toward the new target";
        EXPECT_EQ(7, clientAttr(1));
        walkOut(own);
        EXPECT_EQ(Vec2(10, 4), cellOf(own));
    }
}

} // namespace
