// End to end: the own avatar walks a path over a walled 64 x 64 map while
// the loopback game server receives its requests over TCP and acknowledges
// them (accepting them, naming another cell, or not at all).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include "core/frameconfig.h"
#include "framestepping.h"
#include "loopbackgame/gamemessages.h"
#include "loopbackgame/gameserver.h"
#include "mainavatarfixture.h"
#include "net/socketmanager.h"
#include "sharedpump.h"

using namespace worldtest;
using cocos2d::Vec2;
using loopback::Bytes;
using loopback::GameMessages;

namespace {

enum class Answer { Accept, OtherCell, StartCell, Nothing };

// A wall down x = 32 from the top to row 55: the way from the left half to
// the right half goes round its lower end.
Cells wall()
{
    Cells cells;
    for (int y = 0; y <= 55; ++y) cells.push_back({32, y});
    return cells;
}

const Vec2 kOtherCell(48, 12);
// The cell the refused walk starts from.
const Vec2 kStartCell(10, 8);

class AutoMoveSessionTest : public MainAvatarTest {
protected:
    void SetUp() override
    {
        MainAvatarTest::SetUp();
        auto answer = [mode = mode](const Bytes& payload) {
            loopback::MoveRequest request;
            if (!GameMessages::parseMoveRequest(payload, request) || *mode == Answer::Nothing) {
                return std::vector<Bytes>{};
            }
            if (*mode == Answer::OtherCell || *mode == Answer::StartCell) {
                const Vec2 named = *mode == Answer::OtherCell ? kOtherCell : kStartCell;
                request.x = int32_t(named.x);
                request.y = int32_t(named.y);
            }
            return std::vector<Bytes>{GameMessages::acknowledge(request)};
        };
        loopback::SessionScript script;
        script.answerWith(GameMessages::WALK, answer).answerWith(GameMessages::RUN, answer);
        game.setScript(script);
        ASSERT_TRUE(game.start());
        ASSERT_TRUE(sharedPumpRuns(game, [this] { frame(); }));
        installMapBlocking(64, 64, wall());
        own = addOwn(10, 10);
    }

    void TearDown() override
    {
        SocketManager::getInstance()->stopSocket();
        game.stop();
        MainAvatarTest::TearDown();
    }

    // A frame of the game, then zero-length frames until the server has
    // answered every request (the server runs on its own thread).
    void stepAnswered()
    {
        step();
        NetClient* client = NetClient::getInstance();
        ASSERT_TRUE(testsupport::stepUntil([this] { frame(0.0f); },
                                           [client] { return client->getClientAttr(6) == client->getClientAttr(5); },
                                           std::chrono::seconds(10)));
    }

    // The requests the server received, in order.
    std::vector<loopback::MoveRequest> requests() const
    {
        std::vector<loopback::MoveRequest> out;
        for (const Bytes& payload : game.latest().frames) {
            loopback::MoveRequest request;
            if (GameMessages::parseMoveRequest(payload, request)) out.push_back(request);
        }
        return out;
    }

    std::shared_ptr<std::atomic<Answer>> mode = std::make_shared<std::atomic<Answer>>(Answer::Accept);
    loopback::GameServer game{FrameConfig::DEFAULT_KEY, {2, 0, 3, 1}};
    LockableMainAvatar* own = nullptr;
};

TEST_F(AutoMoveSessionTest, TheAvatarWalksRoundTheWallWithEveryRequestAcknowledged)
{
    own->startAutoMoveToPos(50, 10, 0);
    for (int frames = 0; own->isAutoMoving() && frames < 20000; ++frames) {
        stepAnswered();
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(Vec2(50, 10), cellOf(own));
    EXPECT_EQ((std::vector<std::vector<int>>{{1, 50, 10}, {0, 0, 0}}), numbersOf(33));
    EXPECT_EQ((std::vector<std::vector<int>>{{50, 10, 0}}), numbersOf(22));

    const auto sent = requests();
    ASSERT_EQ(size_t(NetClient::getInstance()->getClientAttr(5)), sent.size());
    int runs = 0;
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(int32_t(i + 1), sent[i].sequence);
        if (sent[i].code == GameMessages::RUN) ++runs;
    }
    EXPECT_LT(0, runs);
    // Round the wall's lower end.
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const auto& request) { return request.y >= 56; }));
    EXPECT_EQ(Vec2(50, 10), Vec2(float(sent.back().x), float(sent.back().y)));
}

TEST_F(AutoMoveSessionTest, AnAcknowledgementNamingAnotherCellSnapsTheAvatarThere)
{
    *mode = Answer::OtherCell;
    ASSERT_EQ(1, own->actionWalk(2));
    stepAnswered();
    EXPECT_EQ(kOtherCell, cellOf(own));
    for (int i = 0; i < 120; ++i) step();
    EXPECT_EQ(kOtherCell, cellOf(own));
    EXPECT_EQ(0, own->PAttr(PixesAvatar::PATTR_STATE));
}

// The refusal names the cell the walk started from and arrives while the
// walk still plays: the avatar ends the walk there, not on the refused cell.
TEST_F(AutoMoveSessionTest, AWalkRefusedWhileItPlaysEndsOnTheCellItStartedFrom)
{
    NetClient* client = NetClient::getInstance();
    own->handleNotifyForceMove(2, int(kStartCell.x), int(kStartCell.y));
    client->setClientAttr(2, int(kStartCell.x));
    client->setClientAttr(3, int(kStartCell.y));
    *mode = Answer::StartCell;
    ASSERT_EQ(1, own->actionWalk(2));
    stepAnswered();
    ASSERT_EQ(1, own->PAttr(PixesAvatar::PATTR_STATE));
    for (int i = 0; i < 300; ++i) step();
    EXPECT_EQ(kStartCell, cellOf(own));
    EXPECT_EQ(0, own->PAttr(PixesAvatar::PATTR_STATE));
    EXPECT_EQ(client->logicPosToPixesPos(unsigned(kStartCell.x), unsigned(kStartCell.y)),
              own->getSprite()->getPosition());

    // An accepted walk after it ends on its own cell.
    *mode = Answer::Accept;
    ASSERT_EQ(1, own->actionWalk(2));
    stepAnswered();
    for (int i = 0; i < 300; ++i) step();
    EXPECT_EQ(Vec2(11, 8), cellOf(own));
}

TEST_F(AutoMoveSessionTest, UnansweredRequestsAreGivenUpAtTheFirstMoveCheckPastFiveSecondsOfFrames)
{
    NetClient* client = NetClient::getInstance();
    ASSERT_EQ(1, own->actionWalk(4));
    stepAnswered();
    while (own->PAttr(PixesAvatar::PATTR_STATE) != 0) step();
    const Vec2 confirmed(10, 11);
    ASSERT_EQ(confirmed, cellOf(own));

    *mode = Answer::Nothing;
    const int lastAck = client->lastAckFrame;
    own->startAutoMoveToPos(50, 10, 0);
    int highest = client->getClientAttr(5);
    for (int frames = 0; frames < 1000; ++frames) {
        step();
        if (client->getClientAttr(5) >= highest) {
            highest = client->getClientAttr(5);
            continue;
        }
        // The requests were dropped: the avatar stands on the confirmed cell
        // again, and walks on from there.
        EXPECT_EQ(confirmed, cellOf(own));
        EXPECT_EQ(client->frameCounter, client->lastAckFrame);
        EXPECT_LT(300, client->frameCounter - lastAck);
        EXPECT_GT(300 + 200, client->frameCounter - lastAck);
        EXPECT_LE(client->getClientAttr(5), client->getClientAttr(6) + 1);
        EXPECT_TRUE(own->isAutoMoving());
        return;
    }
    FAIL() << "the outstanding requests were never given up";
}

} // namespace
