// The own avatar's walk and run requests on the wire and the server's
// acknowledgements: client attributes, the own record, the move check they
// trigger, and the move check's lag test.
#include <chrono>

#include "core/frameconfig.h"
#include "core/systemutil.h"
#include "framestepping.h"
#include "loopbackgame/gameserver.h"
#include "loopbackgame/messagewriter.h"
#include "net/socketmanager.h"
#include "netmessagefixture.h"
#include "sharedpump.h"

using namespace worldtest;
using loopback::Bytes;
using loopback::MessageWriter;

namespace {

using Values = std::vector<std::string>;

// addOwnRole stores the own record under this id, and the tests read the avatar's noted calls by
// it.
constexpr uint32_t OWN = 9;

// Client attributes 0 to 6 link the parts under test: requests write the wanted cell and the sent
// sequence, acknowledgements the confirmed cell, direction and sequence, and moveCheck weighs them
// against the avatar. Most tests set the row by hand, take a step and compare the whole row, so a
// write to a wrong attribute shows too.
class MoveRequestTest : public NetMessageTest {
protected:
    void TearDown() override
    {
        // The render rate is set through a static call and would outlast the test, so it goes back
        // to 60 even when a test ends early.
        SystemUtil::setRenderFps(60.0f);
        NetMessageTest::TearDown();
    }

    // The own role with its noting avatar standing on (x, y).
    PixesMainAvatar* addOwnRole(int x = 1, int y = 1)
    {
        addGhost(OWN, GHOST_TYPE_MAIN_PLAYER, x, y);
        client()->mainId = OWN;
        client()->mainGhost = client()->getGhostByID(OWN);
        PixesMainAvatar* avatar = GhostManager::getInstance()->getMainAvatar();
        // The avatar keeps a cell of its own beside the record's. Both start on the same one, so a
        // force move stems from the confirmed cell and not from the setup.
        avatar->setPAttr(PixesAvatar::PATTR_X, x);
        avatar->setPAttr(PixesAvatar::PATTR_Y, y);
        ghostCalls().lines.clear();
        return avatar;
    }

    // Requested cell, confirmed cell and direction, sent and acknowledged sequence.
    void setAttrs(const std::vector<int>& values)
    {
        // Values fill the attributes from index 0 up, so the list's order is the attributes'
        // order.
        uint16_t i = 0;
        for (int v : values) client()->setClientAttr(i++, v);
    }
    std::vector<int> attrs() const
    {
        std::vector<int> out;
        for (uint16_t i = 0; i < 7; ++i) out.push_back(client()->getClientAttr(i));
        return out;
    }

    static Msg walkAck(int sequence, int dir, int x, int y)
    {
        // On the wire y comes before x here, while the run acknowledgement below starts with x and
        // ends with y. Both helpers take their arguments in one order, so a table row suits
        // either; walkAck(4, 1, 3, 4) writes 4, 1, 4, 3.
        Msg msg(0x7031);
        msg.i32(sequence).u8(dir).u16(y).u16(x);
        return msg;
    }
    static Msg runAck(int sequence, int dir, int x, int y)
    {
        Msg msg(0x7041);
        msg.u16(x).i32(sequence).u8(dir).u16(y);
        return msg;
    }
};

TEST_F(MoveRequestTest, TheServerReceivesWalkAndRunByteExactWithSequenceOneAfterEachInitClient)
{
    loopback::GameServer game{FrameConfig::DEFAULT_KEY, {2, 0, 3, 1}};
    ASSERT_TRUE(game.start());
    SocketManager* socket = SocketManager::getInstance();
    ASSERT_TRUE(sharedPumpRuns(game, [this] { frame(); }));
    client()->initClient();

    // The clock is moved by hand with no frame in between, so the time field of the request is
    // known to the millisecond.
    cocos2d::Clock::advanceMillis(1234.0);
    const uint32_t walkSkip = client()->getSkipTime();
    EXPECT_EQ(1234u, walkSkip);
    client()->Walk(3, 10, 20);
    EXPECT_EQ((std::vector<int>{10, 20, 0, 0, 0, 1, 0}), attrs());

    // Starts the sequence and the time base again: the run below is number 1 with time 77, not
    // number 2 with 1311.
    client()->initClient();
    cocos2d::Clock::advanceMillis(77.0);
    client()->Run(3, 10, 20);
    EXPECT_EQ((std::vector<int>{10, 20, 0, 0, 0, 1, 0}), attrs());

    const auto twoFrames = [&] {
        // The emptiness test comes first because records[0] must not be read before a connection
        // is recorded.
        return game.waitUntil([](const auto& records) { return !records.empty() && records[0].frames.size() >= 2; }, 0);
    };
    ASSERT_TRUE(testsupport::stepUntil([&] { frame(); }, twoFrames, std::chrono::seconds(30)));
    const auto frames = game.connection(0).frames;
    // All five fields are 32 bits wide, so two swapped ones would keep the length and show only in
    // the values. A walk sends y, x, time, direction, sequence; the run below sends sequence,
    // direction, y, x, time.
    EXPECT_EQ(MessageWriter(0x7030).i32(20).i32(10).i32(int32_t(walkSkip)).i32(3).i32(1).bytes(), frames.at(0));
    EXPECT_EQ(MessageWriter(0x7040).i32(1).i32(3).i32(20).i32(10).i32(77).bytes(), frames.at(1));
    socket->stopSocket();
    game.stop();
}

TEST_F(MoveRequestTest, RequestsWhileDisconnectedStillCountAndSetTheRequestedCell)
{
    SocketManager::getInstance()->stopSocket();
    client()->Walk(1, 4, 5);
    client()->Run(2, 6, 7);
    // Two requests raise the sent sequence to 2 and the later cell (6, 7) replaces (4, 5); the
    // confirmed attributes stay 0 as no answer came.
    EXPECT_EQ((std::vector<int>{6, 7, 0, 0, 0, 2, 0}), attrs());
}

// One row traced: sent 2, acknowledged 1, wanted (3, 4). Walk acknowledgement 2 for (2, 4) raises
// attribute 6 to 2, which equals the sent sequence. The confirmed cell is neither the wanted one
// nor the avatar's (1, 1), so the avatar is forced to (2, 4) facing 6.
TEST_F(MoveRequestTest, AcknowledgementsTable)
{
    // Client attributes 0 to 6 before and after: requested x and y, confirmed
    // x, y and direction, sent and acknowledged sequence.
    struct Case {
        std::vector<int> before;
        bool run;
        int sequence, dir, x, y;
        std::vector<int> after;
        Values avatarCalls;
    };
    constexpr bool WALK = false;
    constexpr bool RUN = true;
    const Case cases[] = {
        // A lower sequence keeps attribute 6 but takes the cell.
        {{3, 4, 0, 0, 2, 5, 5}, WALK, 4, 1, 3, 4, {3, 4, 3, 4, 1, 5, 5}, {}},
        // A higher one raises it.
        {{3, 4, 0, 0, 0, 5, 4}, WALK, 5, 2, 3, 4, {3, 4, 3, 4, 2, 5, 5}, {}},
        // A negative walk sequence changes nothing else.
        {{3, 4, 0, 0, 0, 1, 1}, WALK, -1, 2, 3, 4, {3, 4, 3, 4, 2, 1, 1}, {}},
        // The requested cell makes no move check.
        {{3, 4, 0, 0, 0, 1, 0}, WALK, 1, 2, 3, 4, {3, 4, 3, 4, 2, 1, 1}, {}},
        // Another cell force-moves once all are acknowledged...
        {{3, 4, 0, 0, 0, 2, 1}, WALK, 2, 6, 2, 4, {3, 4, 2, 4, 6, 2, 2}, {"forceMove 6 2 4"}},
        // ... but not while requests are outstanding...
        {{3, 4, 0, 0, 0, 3, 1}, WALK, 2, 6, 2, 4, {3, 4, 2, 4, 6, 3, 2}, {}},
        // ... nor when it is the avatar's own.
        {{3, 4, 0, 0, 0, 1, 0}, WALK, 1, 0, 1, 1, {3, 4, 1, 1, 0, 1, 1}, {}},
        // A run acknowledgement does as a walk's.
        {{5, 6, 0, 0, 0, 2, 1}, RUN, 2, 3, 7, 6, {5, 6, 7, 6, 3, 2, 2}, {"forceMove 3 7 6"}},
        // Run sequence -1 forces a run there and no move check.
        {{5, 6, 0, 0, 0, 4, 1}, RUN, -1, 3, 7, 6, {7, 6, 7, 6, 3, 4, 1}, {"run 3 7 6 1"}},
        // A direction from the wire above 7 becomes 4.
        {{3, 4, 0, 0, 0, 1, 0}, WALK, 1, 200, 3, 4, {3, 4, 3, 4, 4, 1, 1}, {}},
        {{3, 4, 0, 0, 0, 1, 0}, RUN, 1, 8, 3, 4, {3, 4, 3, 4, 4, 1, 1}, {}},
    };
    for (const Case& c : cases) {
        // c is a reference into the array, so the pointer difference is the row's index; a copy
        // would break it.
        SCOPED_TRACE("case " + std::to_string(&c - cases));
        resetWorld();
        installNoticeDoubles(GhostManager::getInstance());
        // The avatar stands on the helper's default (1, 1), and the row that confirms (1, 1)
        // depends on that to expect no force move.
        addOwnRole();
        setAttrs(c.before);
        // 3 and 40 differ, so the check below shows that each row stamps the current frame, even
        // those with a lower or negative sequence.
        client()->lastAckFrame = 3;
        client()->frameCounter = 40;
        Msg msg = c.run ? runAck(c.sequence, c.dir, c.x, c.y) : walkAck(c.sequence, c.dir, c.x, c.y);
        EXPECT_EQ(msg.length(), dispatch(msg));
        EXPECT_EQ(c.after, attrs());
        EXPECT_EQ(40, client()->lastAckFrame);
        EXPECT_EQ(c.avatarCalls, callsOf(int(OWN)));
        NetGhost* own = client()->getMainGhost();
        // The own record takes the confirmed cell and direction, which are after[2] to after[4],
        // not the requested cell.
        EXPECT_EQ(c.after[2], own->NetAttr(NetGhost::ATTR_X).asInt());
        EXPECT_EQ(c.after[3], own->NetAttr(NetGhost::ATTR_Y).asInt());
        EXPECT_EQ(c.after[4], own->NetAttr(NetGhost::ATTR_DIR).asInt());
        EXPECT_TRUE(callsTo("event4").empty());
    }
}

TEST_F(MoveRequestTest, AcknowledgementsBeforeTheOwnRoleStillSetTheClientAttributes)
{
    addGhost(5, GHOST_TYPE_PLAYER, 2, 2);
    setAttrs({1, 1, 0, 0, 0, 2, 0});
    client()->frameCounter = 12;
    // The walk confirms (3, 4) and raises attribute 6 to 1. The run with sequence -1 then
    // overwrites both the requested and the confirmed cell with (6, 7) and the direction with 5,
    // leaving attribute 6 at 1.
    Msg walk = walkAck(1, 2, 3, 4);
    dispatch(walk);
    Msg run = runAck(-1, 5, 6, 7);
    dispatch(run);
    EXPECT_EQ((std::vector<int>{6, 7, 6, 7, 5, 2, 1}), attrs());
    EXPECT_EQ(12, client()->lastAckFrame);
    // The other player's record keeps its cell: without an own role the acknowledgement isn't
    // applied to someone else.
    EXPECT_EQ(2, client()->getGhostByID(5)->NetAttr(NetGhost::ATTR_X).asInt());
    EXPECT_TRUE(callsOf(5).empty());
}

// The limit is five times the frame rate, and the count has to exceed it: at 60 fps 300 frames
// change nothing and 301 correct, at 30 fps the pair is 150 and 151.
TEST_F(MoveRequestTest, MoveCheckGivesUpOnRequestsOnlyPastFiveSecondsOfFrames)
{
    struct Case {
        float fps;
        int frames;
        bool corrects;
    };
    // 0 is refused by setRenderFps, which keeps the 60 before it.
    const Case cases[] = {{60.0f, 300, false}, {60.0f, 301, true}, {0.0f, 300, false}, {0.0f, 301, true},
                          {30.0f, 150, false}, {30.0f, 151, true}, {60.0f, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fps) + " fps, " + std::to_string(c.frames) + " frames");
        resetWorld();
        installNoticeDoubles(GhostManager::getInstance());
        // Gives a refused 0 a known rate to fall back on, whatever row ran before.
        SystemUtil::setRenderFps(60.0f);
        SystemUtil::setRenderFps(c.fps);
        PixesMainAvatar* avatar = addOwnRole(1, 1);
        // Facing 2 differs from the confirmed 6, so a correction is visible in the direction too.
        avatar->setPAttr(PixesAvatar::PATTR_DIR, 2);
        // Requests 2 and 3 unanswered; the server last confirmed (4, 5) facing 6.
        setAttrs({3, 1, 4, 5, 6, 3, 1});
        client()->lastAckFrame = 1000;
        // The difference to lastAckFrame decides, not the counter itself: the row with 0 frames
        // has a counter of 1000, far above 300, and still corrects nothing.
        client()->frameCounter = 1000 + c.frames;
        avatar->moveCheck();
        if (c.corrects) {
            // Giving up drops the sent sequence from 3 back to the acknowledged 1, so requests 2
            // and 3 no longer count as outstanding.
            EXPECT_EQ(1, client()->getClientAttr(5));
            EXPECT_EQ(client()->frameCounter, client()->lastAckFrame);
            EXPECT_EQ(6, avatar->PAttr(PixesAvatar::PATTR_DIR));
            EXPECT_EQ(Values{"forceMove 6 4 5"}, callsOf(int(OWN)));
        } else {
            EXPECT_EQ(3, client()->getClientAttr(5));
            EXPECT_EQ(1000, client()->lastAckFrame);
            EXPECT_EQ(2, avatar->PAttr(PixesAvatar::PATTR_DIR));
            EXPECT_TRUE(callsOf(int(OWN)).empty());
        }
    }
}

TEST_F(MoveRequestTest, MoveCheckWithEveryRequestAnsweredRestampsAndCorrectsOnlyAnotherCell)
{
    PixesMainAvatar* avatar = addOwnRole(4, 5);
    setAttrs({4, 5, 4, 5, 6, 2, 2});
    client()->frameCounter = 77;
    avatar->moveCheck();
    EXPECT_EQ(77, client()->lastAckFrame);
    EXPECT_TRUE(callsOf(int(OWN)).empty());

    // Moves the confirmed cell to (9, 5) while the avatar's own stays (4, 5); with sequences still
    // equal, the next check corrects at once instead of waiting for the frame limit.
    client()->setClientAttr(2, 9);
    client()->frameCounter = 78;
    avatar->moveCheck();
    EXPECT_EQ(78, client()->lastAckFrame);
    EXPECT_EQ(Values{"forceMove 6 9 5"}, callsOf(int(OWN)));
}

} // namespace
