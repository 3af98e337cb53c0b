// Combat feedback end to end: the loopback game server sends injuries,
// deaths, revivals, point changes, misses and buffs over real TCP, the
// connection manager's pump dispatches them, and real avatars show them.
// Frames wait for delivery without moving the game clock, so every delay is
// measured in game time.
#include <algorithm>
#include <map>
#include <memory>

#include "feedbackfixture.h"
#include "framestepping.h"
#include "sessionfixture.h"

using namespace worldtest;
using cocos2d::Color3B;
using loopback::Bytes;
using loopback::GameMessages;

namespace {

// A loss is a negative value, and delay is in milliseconds of game time. hpAfter feeds the bar and
// value the floating number, and the two need not agree. Field 5 is fixed at 9.
Bytes injury(int id, int hpAfter, int64_t value, int delay, int hitKind = 0)
{
    return message(0x7F04, {{0, id}, {1, hpAfter}, {3, value}, {4, delay}, {5, 9}, {6, hitKind}});
}

// A buff definition naming an effect resource, and a buff going on (opcode 1) or off (0).
Bytes buffDef(int buffId, int effres) { return message(0x7FB1, {{0, buffId}, {10, effres}, {11, 1000}}); }
// The client looks up the effect by buffId, so a buffDef for the same id goes ahead of this
// message in the tests.
Bytes buff(int id, int buffId, int opcode) { return message(0x7FB2, {{0, id}, {1, buffId}, {2, opcode}}); }

// Joins a world with real avatars to a loopback server and a connection manager. Tests send with
// deliver, which returns once the messages are dispatched and before game time moves, and then
// step time themselves with runFor.
class CombatSessionTest : public FeedbackTest, protected SessionPeers {
protected:
    void SetUp() override
    {
        FeedbackTest::SetUp();
        netEvent = recordEvent(4);
        // With listening on, each dispatched message of these codes raises event 4, which deliver
        // counts. A code sent by a test but not listed here would leave deliver waiting until its
        // time limit.
        for (int code : {0x7F04, 0x7F05, 0x7F11, 0x7F22, 0x7FA2, 0x7FB1, 0x7FB2}) {
            NetClient::getInstance()->setNetMsgListen(int16_t(code), true);
        }
        makeManager();
        ASSERT_TRUE(game.start());
        // The port is known once the server has started, so the order of these steps matters.
        // Connecting finishes over later frames, hence the wait for the server to see it.
        ASSERT_TRUE(manager->startSocket("127.0.0.1", game.port()));
        ASSERT_TRUE(waitFor([this] { return game.connectionCount() > 0; }));
    }

    void TearDown() override
    {
        // The listen flags sit in the NetClient singleton and would outlast the test, so this list
        // has to match the one in SetUp.
        for (int code : {0x7F04, 0x7F05, 0x7F11, 0x7F22, 0x7FA2, 0x7FB1, 0x7FB2}) {
            NetClient::getInstance()->setNetMsgListen(int16_t(code), false);
        }
        // The session ends before the base fixture takes down the world its messages act on.
        stopSession();
        FeedbackTest::TearDown();
    }

    // Frames of no game time until done holds.
    bool waitFor(const std::function<bool()>& done)
    {
        // A frame of length zero still runs the network pump but leaves the game clock alone. The
        // 30 seconds are a limit on real waiting, not game time.
        return testsupport::stepUntil([this] { frame(0.0f); }, done, std::chrono::seconds(30));
    }

    // Sends the messages in one frame and waits until all are dispatched.
    void deliver(const std::vector<Bytes>& messages)
    {
        // Earlier deliveries stay in the log, so the target is relative: with 2 calls recorded and
        // 2 messages to send, it waits for 4.
        const size_t expected = callsTo(netEvent).size() + messages.size();
        game.sendFrame(joined(messages));
        // A failed assertion here leaves this helper and not the calling test, which goes on and
        // then fails at its own checks.
        ASSERT_TRUE(waitFor([&] { return callsTo(netEvent).size() >= expected; }));
    }

    // The maximum, attribute 13, is 100, so hit points and the bar's percentage are the same
    // number in these tests. The 0.3 s let the new avatar settle before anything is sent.
    PixesAvatar* monster(int id, int hp = 100)
    {
        PixesAvatar* avatar = addAvatar(id, GHOST_TYPE_MONSTER, 3, 3, Looks{30001},
                                        {attr(NetGhost::ATTR_HP, hp), attr(13, 100), attr(NetGhost::ATTR_NAME, "Rat")});
        runFor(0.3f, 0.05f);
        return avatar;
    }

    // The type can be changed to make the own player, which reacts differently to stealth.
    PixesAvatar* player(int id, int type = GHOST_TYPE_PLAYER)
    {
        PixesAvatar* avatar = addAvatar(id, type, 5, 5, Looks{}, {attr(NetGhost::ATTR_HP, 100), attr(13, 100)});
        runFor(0.3f, 0.05f);
        return avatar;
    }

    static double now() { return SystemUtil::getTime(); }

    // Name under which event 4 is recorded. Its call count is how deliver knows that messages were
    // dispatched.
    std::string netEvent;
};

TEST_F(CombatSessionTest, AnInjuryHurtsTheMonsterAndShowsItsDamageAfterTheDelay)
{
    PixesAvatar* rat = monster(7);
    ASSERT_FLOAT_EQ(100.0f, hpPercent(rat));
    // The number and the bar use different fields: -250 is the damage shown, 75 the points left.
    // The values differ on purpose, so a mix-up would show.
    deliver({injury(7, 75, -250, 300)});
    EXPECT_EQ(int(ACTION_HURT), rat->PAttr(PixesAvatar::PATTR_STATE));
    ASSERT_EQ(1u, numbers(rat).size());
    cocos2d::Label* label = numbers(rat)[0];
    EXPECT_EQ("fonts/reduce.fnt", label->getBMFontFilePath());
    EXPECT_EQ("-250", label->getString());
    // Taken while the label is still hidden by the delay, so it is the point from which the later
    // drift is measured.
    const cocos2d::Vec2 start = label->getPosition();

    // 0.28 s is still short of the 300 ms delay, and the 0.12 s after it bring the total to 0.40
    // s, past it.
    runFor(0.28f, 0.01f);
    EXPECT_FALSE(label->isVisible());
    EXPECT_FLOAT_EQ(100.0f, hpPercent(rat)) << "the bar waits for the blow to land";
    runFor(0.12f, 0.01f);
    EXPECT_TRUE(label->isVisible());
    EXPECT_FLOAT_EQ(75.0f, hpPercent(rat));

    // The number drifts to the side given by the monster's direction: left for 4 and above, right
    // below that.
    const float dx = rat->PAttr(PixesAvatar::PATTR_DIR) >= 4 ? -55.0f : 55.0f;
    // 0.28 + 0.12 + 1.38 = 1.78 s after the message the label is at the end of its path but still
    // there. Another 0.2 s and it has been removed.
    runFor(1.38f, 0.01f);
    ASSERT_EQ(1u, numbers(rat).size());
    EXPECT_NEAR(start.x + dx, label->getPositionX(), 1.0f);
    EXPECT_NEAR(start.y + 100.0f, label->getPositionY(), 1.0f);
    runFor(0.2f, 0.01f);
    EXPECT_TRUE(numbers(rat).empty());

    // A critical hit with its picture installed swells to 1.7.
    deliver({injury(7, 50, -400, 0, 1)});
    cocos2d::Label* critical = numbers(rat).at(0);
    EXPECT_EQ("fonts/baoji.fnt", critical->getBMFontFilePath());
    // The critical font shows the amount without its sign, unlike the ordinary loss above, which
    // kept the minus.
    EXPECT_EQ("400", critical->getString());
    EXPECT_NEAR(1.7f, largestScale(critical, 30), 0.05f);
}

TEST_F(CombatSessionTest, AnEarlierBlowStillOnItsWayLandsWhenTheNextOneArrives)
{
    PixesAvatar* rat = monster(7);
    deliver({injury(7, 80, -20, 300)});
    // 50 ms into the first blow's 300 ms, so the bar has not moved yet.
    runFor(0.05f, 0.01f);
    EXPECT_FLOAT_EQ(100.0f, hpPercent(rat));
    deliver({injury(7, 60, -20, 300)});
    // The bar goes straight to 60, the latest points, not to the 80 sent with the first blow,
    // although the second blow still has its own 300 ms to run.
    EXPECT_FLOAT_EQ(60.0f, hpPercent(rat));
    // A hurt playing with nothing queued gets one more behind it, and no further one piles up.
    EXPECT_EQ(1u, rat->queuedActions());
    deliver({injury(7, 50, -20, 300)});
    EXPECT_EQ(1u, rat->queuedActions());
}

TEST_F(CombatSessionTest, DeathPlaysTheEffectAtOnceAndTheDeadActionAfterTheDelay)
{
    const std::string effect = recordEvent(34);
    const std::string gone = recordEvent(31);
    PixesAvatar* rat = monster(7);
    deliver({message(0x7F05, {{0, 7}, {1, 500}})});
    // Delivery takes no game time, so this is also the clock reading at which the death was
    // dispatched.
    const double died = now();
    const auto effects = callsTo(effect);
    ASSERT_EQ(1u, effects.size());
    EXPECT_EQ(7, int(effects[0].args.at(0).number));
    EXPECT_EQ(5, int(effects[0].args.at(1).number));
    EXPECT_EQ(52000, int(effects[0].args.at(2).number));
    EXPECT_TRUE(callsTo(gone).empty());

    double reported = 0.0;
    // At most 100 steps of 10 ms, so the report must come within one second of game time. The
    // small steps keep the measured time close to the real moment.
    for (int i = 0; i < 100 && callsTo(gone).empty(); ++i) {
        frame(0.01f);
        if (!callsTo(gone).empty()) reported = now();
    }
    ASSERT_EQ(1u, callsTo(gone).size());
    EXPECT_GE(reported - died, 500.0);
    EXPECT_EQ(rat, callsTo(gone)[0].args.at(1).object);
    EXPECT_EQ(1, rat->PAttr(PixesAvatar::PATTR_GONE));
    EXPECT_TRUE(recordOf(rat)->NetAttr(NetGhost::ATTR_DEAD).asBool());
    EXPECT_EQ(int(ACTION_DEAD), rat->PAttr(PixesAvatar::PATTR_STATE));

    // The death animation ends on its last frame and stays there.
    runFor(2.0f, 0.05f);
    AnimateSprite* body = rat->getDressSprite(PixesAvatar::PART_BODY);
    // Taken from the body's own record, so the check follows the sheet's length instead of a fixed
    // frame number.
    const int last = rat->getPartInfo(PixesAvatar::PART_BODY)->getFrameCount() - 1;
    EXPECT_EQ(last, body->getCurrFrame());
    runFor(1.0f, 0.05f);
    EXPECT_EQ(last, body->getCurrFrame());
    // Leaving after the death reports nothing more.
    rat->handleNotifyMapBye();
    // The death already reported event 31 and set the gone flag, so the count stays at one when
    // the monster leaves.
    EXPECT_EQ(1u, callsTo(gone).size());
}

TEST_F(CombatSessionTest, ARevivalBeforeTheDelayEndsCancelsTheDeath)
{
    const std::string gone = recordEvent(31);
    PixesAvatar* rat = monster(7);
    // Both messages travel in one delivery, so no game time passes between death and revival. The
    // run that follows is twice the 500 ms delay, long enough for an uncancelled death to show.
    deliver({message(0x7F05, {{0, 7}, {1, 500}}), message(0x7F22, {{0, 7}})});
    runFor(1.0f, 0.05f);
    EXPECT_TRUE(callsTo(gone).empty());
    EXPECT_NE(int(ACTION_DEAD), rat->PAttr(PixesAvatar::PATTR_STATE));
}

TEST_F(CombatSessionTest, PointChangesShowHealsAndAnMpGainOfOneShowsTheRevivePicture)
{
    PixesAvatar* ann = player(12);
    // Fields: id, hp, mp, max hp, max mp, hp change, mp change.
    deliver({message(0x7F11, {{0, 12}, {1, 100}, {2, 5}, {3, 100}, {4, 10}, {5, 30}, {6, 0}})});
    ASSERT_EQ(1u, numbers(ann).size());
    EXPECT_EQ("fonts/add.fnt", numbers(ann)[0]->getBMFontFilePath());
    EXPECT_EQ("30", numbers(ann)[0]->getString());
    // Lets the first heal's number disappear, so that the empty list below speaks for the second
    // message alone.
    runFor(2.0f, 0.05f);

    // The MP change travels in the kind argument: a gain of 1 is kind 1.
    deliver({message(0x7F11, {{0, 12}, {1, 100}, {2, 6}, {3, 100}, {4, 10}, {5, 30}, {6, 1}})});
    // The message still carries an hp change of 30, but kind 1 selects the revive picture and no
    // number is made.
    EXPECT_TRUE(numbers(ann).empty());
    EXPECT_EQ(1u, pictures(ann, "fonts/fuhuo.png").size());

    deliver({message(0x7FA2, {{0, 12}})});
    EXPECT_EQ(1u, pictures(ann, "fonts/miss.png").size());
}

TEST_F(CombatSessionTest, StealthHidesOtherPlayersAtTheNextTickAndDimsTheOwnOne)
{
    PixesAvatar* other = player(12);
    PixesAvatar* own = player(9, GHOST_TYPE_MAIN_PLAYER);
    ASSERT_NE(nullptr, bloodBar(other));
    // The definition comes first in the same delivery, since both buffs that follow refer to its
    // id 40.
    deliver({buffDef(40, 88002), buff(12, 40, 1), buff(9, 40, 1)});
    AnimateSprite* ownBody = own->getDressSprite(PixesAvatar::PART_BODY);
    EXPECT_EQ(130, ownBody->getOpacity());
    // At first the other player is dimmed just like the own one. Hiding its whole sprite waits for
    // a tick, which the next 0.15 s provide.
    EXPECT_EQ(130, other->getDressSprite(PixesAvatar::PART_BODY)->getOpacity());
    runFor(0.15f, 0.05f);
    EXPECT_FALSE(other->getSprite()->isVisible());
    EXPECT_TRUE(own->getSprite()->isVisible());

    deliver({buff(12, 40, 0), buff(9, 40, 0)});
    EXPECT_EQ(255, ownBody->getOpacity());
    runFor(0.15f, 0.05f);
    // The buff's end restores the opacity at once, but the sprite becomes visible again with the
    // ticks run here.
    EXPECT_TRUE(other->getSprite()->isVisible());
    EXPECT_EQ(255, other->getDressSprite(PixesAvatar::PART_BODY)->getOpacity());
}

TEST_F(CombatSessionTest, ATintComesOffWithItsBuffAndHiddenMonstersStayHidden)
{
    PixesAvatar* ann = player(12);
    PixesAvatar* rat = monster(7);
    deliver({buffDef(41, 88001), buff(12, 41, 1)});
    EXPECT_EQ(Color3B(255, 0, 0), ann->getDressSprite(PixesAvatar::PART_BODY)->getColor());
    deliver({buff(12, 41, 0)});
    // The colour must return to white, which leaves the sheet's own colours unchanged.
    EXPECT_EQ(Color3B::WHITE, ann->getDressSprite(PixesAvatar::PART_BODY)->getColor());

    ASSERT_NE(nullptr, bloodBar(rat));
    GhostManager::getInstance()->setHideMonster(true);
    // Several ticks run with the bar present, to show that the regular update does not turn the
    // hidden monster visible again.
    runFor(0.5f, 0.05f);
    EXPECT_FALSE(rat->getSprite()->isVisible());
    GhostManager::getInstance()->setHideMonster(false);
    EXPECT_TRUE(rat->getSprite()->isVisible());
}

} // namespace
