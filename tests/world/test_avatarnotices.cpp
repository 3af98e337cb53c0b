// Injury, death and leaving notices on real avatars: the death effect timed
// across the wrap of the effect clock, a humanoid monster's leave, injuries
// that carry no damage, and the own player's injury event.
#include "effectfiles.h"
#include "feedbackfixture.h"
#include "world/effectskillmapposition.h"

using namespace worldtest;

namespace {

class AvatarNoticesTest : public FeedbackTest, protected EffectFiles {
protected:
    void SetUp() override
    {
        FeedbackTest::SetUp();
        cocos2d::FileUtils::getInstance()->addSearchPath(files.path(), true);
        // The death effect, ten steps long.
        addEffect(52000, 10, sequence(10));
    }

    // Frames of 0.05 s until the ghost manager has made an effect; the game
    // time that took in milliseconds, or -1 when none came within seconds.
    double untilEffect(double seconds)
    {
        const double start = SystemUtil::getTime();
        for (double t = 0.0; t < seconds; t += 0.05) {
            frame(0.05f);
            if (GhostManager::getInstance()->effectCount() > 0) return SystemUtil::getTime() - start;
        }
        return -1.0;
    }
};

TEST_F(AvatarNoticesTest, ADeathJustBeforeTheEffectClockWrapsStillPlaysItsEffectAfterTheDelay)
{
    PixesAvatar* rat = addAvatar(7, GHOST_TYPE_MONSTER, 3, 3, Looks{30001});
    runFor(0.3f, 0.05f);
    // 200 ms before the clock, taken modulo the effect period, wraps to 0.
    const int64_t sinceWrap = int64_t(SystemUtil::getTime()) % EffectSkillMapPosition::CLOCK_PERIOD;
    cocos2d::Clock::advanceMillis(double(EffectSkillMapPosition::CLOCK_PERIOD - sinceWrap - 200));
    rat->handleNotifyDie(500);
    ASSERT_EQ(1u, GhostManager::getInstance()->skillCount());
    const double waited = untilEffect(2.0);
    EXPECT_GE(waited, 450.0);
    EXPECT_LE(waited, 600.0);
}

TEST_F(AvatarNoticesTest, AHumanoidMonsterLeavingPlaysTheDeathEffectAtOnceAndReportsOnce)
{
    const std::string gone = recordEvent(31);
    PixesAvatar* guard = addAvatar(8, GHOST_TYPE_MONSTER, 3, 3, Looks{10});
    PixesAvatar* rat = addAvatar(9, GHOST_TYPE_MONSTER, 4, 4, Looks{30001});
    runFor(0.3f, 0.05f);
    ASSERT_EQ(1, guard->PAttr(PixesAvatar::PATTR_HUMANOID));
    rat->handleNotifyMapBye();
    EXPECT_EQ(0u, GhostManager::getInstance()->skillCount()) << "a monster look leaves without an effect";
    guard->handleNotifyMapBye();
    guard->handleNotifyMapBye();
    EXPECT_EQ(1u, GhostManager::getInstance()->skillCount());
    const double waited = untilEffect(0.5);
    EXPECT_GE(waited, 0.0);
    EXPECT_LE(waited, 100.0);
    ASSERT_EQ(2u, callsTo(gone).size());
    EXPECT_EQ(9, int(callsTo(gone)[0].args.at(0).number));
    EXPECT_EQ(8, int(callsTo(gone)[1].args.at(0).number));
}

TEST_F(AvatarNoticesTest, AnInjuryWithoutDamageHurtsAndShowsTheBarButNoNumber)
{
    PixesAvatar* rat =
        addAvatar(7, GHOST_TYPE_MONSTER, 3, 3, Looks{30001}, {attr(NetGhost::ATTR_HP, 60), attr(13, 100)});
    rat->handleNotifyInjury(300, 0, 0, 9, 0);
    EXPECT_EQ(int(ACTION_HURT), rat->PAttr(PixesAvatar::PATTR_STATE));
    ASSERT_NE(nullptr, bloodBar(rat));
    EXPECT_TRUE(numbers(rat).empty());
    // No blow on its way: the bar shows the points at the next tick.
    runFor(0.1f, 0.05f);
    EXPECT_FLOAT_EQ(60.0f, hpPercent(rat));
}

TEST_F(AvatarNoticesTest, OnlyTheOwnPlayersInjuriesRaiseEventSixteenWithTheAttacker)
{
    const std::string event = recordEvent(16);
    PixesAvatar* own = addAvatar(9, GHOST_TYPE_MAIN_PLAYER, 3, 3);
    PixesAvatar* other = addAvatar(12, GHOST_TYPE_PLAYER, 4, 4);
    other->handleNotifyInjury(0, -30, 0, 77, 0);
    own->handleNotifyInjury(0, -30, 0, 55, 0);
    const auto calls = callsTo(event);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(55, int(calls[0].args.at(0).number));
    // Players take no hurt action.
    EXPECT_NE(int(ACTION_HURT), own->PAttr(PixesAvatar::PATTR_STATE));
}

} // namespace
