// Skill-effect sequencers through the ghost manager: when each kind hands its
// effects over and retires them, where it places and how it turns them,
// moving, missing and ownerless cases, the clock wrap of the timed kind, and
// effects removed by scripts while a sequencer holds them.
#include <cstdlib>
#include <string>

#include "effectfixture.h"
#include "logcapture.h"
#include "world/effectskillflight.h"
#include "world/effectskillmapposition.h"

using namespace worldtest;

namespace {

// Cast 600, projectile 601, hit 602; each one tick long, so with 50 ms
// frames an effect handed over in one frame's step has ended in the next
// frame's render and is retired by the step after that.
constexpr int CAST = 600;
constexpr int OWNER = 1;
constexpr int TARGET = 2;
constexpr float FRAME = 0.05f;

class EffectSkillTest : public EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        for (int id : {CAST, CAST + 1, CAST + 2}) addEffect(id, 1, {0});
        manager = GhostManager::getInstance();
    }

    // "L" handed over, "h" held, "-" none, for the three slots.
    static std::string slots(const EffectSkill* skill)
    {
        std::string out;
        for (int slot = 0; slot < EffectSkill::SLOT_COUNT; ++slot) {
            const auto s = EffectSkill::Slot(slot);
            out += !skill->getEffect(s) ? '-' : skill->isHandedOver(s) ? 'L' : 'h';
        }
        return out;
    }

    // The slots after the cast and after every frame, until the sequencer is
    // gone ("end") or limit frames have passed.
    std::string trace(int limit = 40)
    {
        std::string out = manager->skillCount() ? slots(manager->getSkill(0)) : "none";
        for (int i = 0; i < limit && manager->skillCount(); ++i) {
            gameFrame(FRAME);
            out += " " + (manager->skillCount() ? slots(manager->getSkill(0)) : std::string("end"));
        }
        return out;
    }

    static std::string repeat(const std::string& state, int times)
    {
        std::string out;
        for (int i = 0; i < times; ++i) out += " " + state;
        return out;
    }

    GhostManager* manager = nullptr;
};

TEST_F(EffectSkillTest, EachKindHandsOverAndRetiresItsEffectsAtItsStep)
{
    struct Case {
        uint16_t kind;
        int targetOrTime;
        std::string expected;
    };
    // Owner at (2, 5), target at (5, 5): three cells, three flight steps.
    const Case cases[] = {
        {5, 0, "--- L-- L-- end"},
        {10, 0, "L-- L-- end"},
        {21, 0, "L-- L-- end"},
        {22, 0, "L-- L-- end"},
        {23, 0, "L-- L-- end"},
        {12, TARGET, "Lhh Lhh -Lh -Lh --L --L end"},
        {15, TARGET, "-hh" + repeat("-hh", 17) + " -Lh -Lh --L --L end"},
        {16, 0, "--h --h --h --L --L end"},
        {17, 0, "L-h L-h --L --L end"},
        {18, TARGET, "L-h L-h --L --L end"},
        {19, TARGET, "-h-" + repeat("-h-", 7) + " -L- -L- end"},
        {20, 0, "L--" + repeat("L--", 9) + " end"},
    };
    addPlaced(OWNER, 2, 5);
    addPlaced(TARGET, 5, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Kind 16 marks cell (5, 5); kind 5 is due at once.
        const int time = c.kind == 5 ? EffectSkillMapPosition::startTimeAfter(-10) : c.targetOrTime;
        manager->castSkill(OWNER, c.kind, CAST, time, 3, 5, 5, 1, EffectSkill::StartTime::FromClock);
        ASSERT_EQ(1u, manager->skillCount());
        EXPECT_EQ(c.kind, manager->getSkill(0)->getKind());
        EXPECT_EQ(c.expected, trace());
        EXPECT_EQ(0u, manager->effectCount());
    }
    // Any other kind makes nothing.
    manager->castSkill(OWNER, 11, CAST, 0, 0, 0, 0, 0);
    EXPECT_EQ(0u, manager->skillCount());
}

// The client's exit destroys the manager with its sequencers: a later one
// that still holds a listed effect retires it through the manager, whose
// sequencer list is being destroyed at that moment (the earlier ones gone).
TEST_F(EffectSkillTest, TheProcessEndsCleanlyWhileASequencerHoldsAListedEffect)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child ends the process from inside the test, so the tear-down never
    // frees what it would: its leak check alone is off (a crash still ends it
    // with a signal or a sanitizer report, never with exit code 0).
    const char* saved = std::getenv("ASAN_OPTIONS");
    const std::string savedOptions = saved ? saved : "";
    setenv("ASAN_OPTIONS", (savedOptions.empty() ? "" : savedOptions + ":").append("detect_leaks=0").c_str(), 1);
    addPlaced(OWNER, 2, 5);
    addPlaced(TARGET, 5, 5);
    EXPECT_EXIT(
        {
            for (int i = 0; i < 2; ++i) manager->castSkill(OWNER, 12, CAST, TARGET, 3, 5, 5, 1);
            const bool listed = manager->skillCount() == 2 && manager->effectCount() == 2;
            std::exit(listed ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    if (saved) {
        setenv("ASAN_OPTIONS", savedOptions.c_str(), 1);
    } else {
        unsetenv("ASAN_OPTIONS");
    }
}

TEST_F(EffectSkillTest, WithoutEffectIdOrOwnerTheKindsEndAtTheirFirstStep)
{
    addPlaced(OWNER, 2, 5);
    addPlaced(TARGET, 5, 5);
    for (uint16_t kind : {10, 12, 15, 16, 17, 18, 20, 21}) {
        SCOPED_TRACE(kind);
        manager->castSkill(OWNER, kind, 0, TARGET, 0, 5, 5, 1);
        EXPECT_EQ("--- end", trace());
        manager->castSkill(99, kind, CAST, TARGET, 0, 5, 5, 1);
        EXPECT_EQ("--- end", trace());
    }
    // Kind 19 without an effect counts its wait and its ten unchanged steps.
    manager->castSkill(OWNER, 19, 0, TARGET, 0, 5, 5, 1);
    EXPECT_EQ("---" + repeat("---", 16) + " end", trace());
    // Kind 5 makes its effect regardless; with no data it has ended at once.
    manager->castSkill(OWNER, 5, 0, EffectSkillMapPosition::startTimeAfter(-10), 0, 5, 5, 1,
                       EffectSkill::StartTime::FromClock);
    EXPECT_EQ("--- end", trace());
    EXPECT_EQ(0u, manager->effectCount());
}

TEST_F(EffectSkillTest, FlyAnglesAreClockwiseFromUp)
{
    struct Case {
        cocos2d::Vec2 to;
        int16_t angle;
    };
    const Case cases[] = {{{10, 0}, 90},  {{0, 10}, 0},      {{0, -10}, 180}, {{-10, 0}, 270},
                          {{10, 10}, 45}, {{-10, -10}, 225}, {{10, -10}, 135}};
    for (const Case& c : cases)
        EXPECT_EQ(c.angle, EffectSkill::getFlyAngle(cocos2d::Vec2::ZERO, c.to)) << c.to.x << "," << c.to.y;
}

TEST_F(EffectSkillTest, TheProjectileFollowsAMovingTargetKeepsItsLastPixelAndLandsOnIt)
{
    PlacedGhost* caster = addPlaced(OWNER, 2, 5);
    PlacedGhost* aimed = addPlaced(TARGET, 6, 5);
    manager->castSkill(OWNER, 12, CAST, TARGET, 0, 0, 0, 0);
    auto* skill = static_cast<EffectSkillFlight*>(manager->getSkill(0));
    EXPECT_EQ(4, skill->getSteps());
    // The cast effect stays on a moving caster.
    moveGhost(caster, 2, 6);
    gameFrame(FRAME);
    EXPECT_EQ(cellPixel(2, 6), skill->getEffect(EffectSkill::FIRST)->getSprite()->getPosition());

    gameFrame(FRAME);
    PixesEffect* projectile = skill->getEffect(EffectSkill::SECOND);
    ASSERT_TRUE(skill->isHandedOver(EffectSkill::SECOND));
    const cocos2d::Vec2 from = cellPixel(2, 6);
    cocos2d::Vec2 to = cellPixel(6, 5);
    EXPECT_EQ(from + (to - from) / 4.0f, projectile->getSprite()->getPosition());
    EXPECT_EQ(float(EffectSkill::getFlyAngle(from, to)), projectile->getEffectSprite()->getRotation());

    // The target moves up: the second step re-aims at it.
    moveGhost(aimed, 6, 2);
    to = cellPixel(6, 2);
    gameFrame(FRAME);
    EXPECT_EQ(from + (to - from) * 2.0f / 4.0f, projectile->getSprite()->getPosition());
    EXPECT_EQ(float(EffectSkill::getFlyAngle(from, to)), projectile->getEffectSprite()->getRotation());
    // Gone: the last pixel stays the aim.
    manager->remPixesGhost(TARGET);
    gameFrame(FRAME);
    EXPECT_EQ(from + (to - from) * 3.0f / 4.0f, projectile->getSprite()->getPosition());
    gameFrame(FRAME);
    EXPECT_EQ(nullptr, skill->getEffect(EffectSkill::SECOND));
    PixesEffect* hit = skill->getEffect(EffectSkill::THIRD);
    ASSERT_TRUE(skill->isHandedOver(EffectSkill::THIRD));
    EXPECT_EQ(to, hit->getSprite()->getPosition());
    gameFrame(FRAME);
    gameFrame(FRAME);
    EXPECT_EQ(0u, manager->skillCount());
    EXPECT_EQ(0u, manager->effectCount());
}

TEST_F(EffectSkillTest, WithTheTargetGoneAtTheCastTheFlightAimsAtTheGivenCell)
{
    addPlaced(OWNER, 2, 5);
    manager->castSkill(OWNER, 12, CAST, TARGET, 0, 2, 12, 0);
    EXPECT_EQ(7, static_cast<EffectSkillFlight*>(manager->getSkill(0))->getSteps());
    manager->remAllSkill();
    // On the caster's own cell: five steps.
    manager->castSkill(OWNER, 16, CAST, 0, 0, 2, 5, 0);
    EXPECT_EQ(5, static_cast<EffectSkillFlight*>(manager->getSkill(0))->getSteps());
}

TEST_F(EffectSkillTest, PlacementsOfTheCellAndTurnedKinds)
{
    addPlaced(OWNER, 2, 5);
    PlacedGhost* aimed = addPlaced(TARGET, 7, 8);

    // Kind 17 marks its cell, kind 18 the target's, or (0, 0) once it is gone.
    manager->castSkill(OWNER, 17, CAST, 0, 0, 4, 4, 0);
    gameFrame(FRAME);
    gameFrame(FRAME);
    EXPECT_EQ(cellPixel(4, 4), manager->getSkill(0)->getEffect(EffectSkill::THIRD)->getSprite()->getPosition());
    manager->remAllSkill();
    manager->castSkill(OWNER, 18, CAST, TARGET, 0, 4, 4, 0);
    gameFrame(FRAME);
    gameFrame(FRAME);
    EXPECT_EQ(cellPixel(7, 8), manager->getSkill(0)->getEffect(EffectSkill::THIRD)->getSprite()->getPosition());
    manager->remAllSkill();
    manager->castSkill(OWNER, 18, CAST, TARGET, 0, 4, 4, 0);
    manager->remPixesGhost(TARGET);
    gameFrame(FRAME);
    gameFrame(FRAME);
    EXPECT_EQ(cellPixel(0, 0), manager->getSkill(0)->getEffect(EffectSkill::THIRD)->getSprite()->getPosition());
    manager->remAllSkill();
    (void)aimed;

    // Kind 16 shows its effect at the cell after its steps.
    manager->castSkill(OWNER, 16, CAST, 0, 0, 5, 5, 0);
    for (int i = 0; i < 3; ++i) gameFrame(FRAME);
    EXPECT_EQ(cellPixel(5, 5), manager->getSkill(0)->getEffect(EffectSkill::THIRD)->getSprite()->getPosition());
    manager->remAllSkill();

    // Kind 20 turns by dir x 45 and plays nine loops; dir 0 is not turned.
    manager->castSkill(OWNER, 20, CAST, 0, 3, 0, 0, 0);
    PixesEffect* turned = manager->getSkill(0)->getEffect(EffectSkill::FIRST);
    EXPECT_EQ(135.0f, turned->getEffectSprite()->getRotation());
    EXPECT_EQ(9, turned->getLoops());
    manager->remAllSkill();
    manager->castSkill(OWNER, 20, CAST, 0, 0, 0, 0, 0);
    EXPECT_EQ(0.0f, manager->getSkill(0)->getEffect(EffectSkill::FIRST)->getEffectSprite()->getRotation());
    manager->remAllSkill();

    // Kind 5: on the cell for owner 0, 40 pixels higher for an owner.
    for (int owner : {0, OWNER}) {
        manager->castSkill(owner, 5, CAST, EffectSkillMapPosition::startTimeAfter(-10), 0, 3, 4, 1,
                           EffectSkill::StartTime::FromClock);
        gameFrame(FRAME);
        const cocos2d::Vec2 lift(0.0f, owner ? 40.0f : 0.0f);
        EXPECT_EQ(cellPixel(3, 4) + lift,
                  manager->getSkill(0)->getEffect(EffectSkill::FIRST)->getSprite()->getPosition());
        manager->remAllSkill();
    }
    EXPECT_EQ(0u, manager->effectCount());
}

TEST_F(EffectSkillTest, TheTimedKindWaitsForItsStartAcrossTheClockWrap)
{
    // The clock 10 ms before the wrap; the start 5 ms before it.
    const int64_t millis = cocos2d::Clock::nowMicros() / 1000;
    const int64_t base = millis - millis % EffectSkillMapPosition::CLOCK_PERIOD + EffectSkillMapPosition::CLOCK_PERIOD;
    cocos2d::Clock::setManual((base - 10) * 1000);
    manager->castSkill(0, 5, CAST, int(EffectSkillMapPosition::CLOCK_PERIOD - 5), 0, 3, 4, 1,
                       EffectSkill::StartTime::FromClock);
    manager->onRender(true, 0.0f);
    EXPECT_EQ("---", slots(manager->getSkill(0)));
    // 20 ms later the clock reads 10: past the start.
    cocos2d::Clock::advanceMillis(20.0);
    manager->onRender(true, 0.0f);
    EXPECT_EQ("L--", slots(manager->getSkill(0)));

    EXPECT_TRUE(EffectSkillMapPosition::hasPassed(10, 99999995));
    EXPECT_FALSE(EffectSkillMapPosition::hasPassed(99999995, 10));
    EXPECT_FALSE(EffectSkillMapPosition::hasPassed(500, 500));
    EXPECT_TRUE(EffectSkillMapPosition::hasPassed(501, 500));
    // A start given past the period (clock + delay unwrapped) is the same start.
    EXPECT_TRUE(EffectSkillMapPosition::hasPassed(10, 100000005));
    EXPECT_FALSE(EffectSkillMapPosition::hasPassed(4, 100000005));
}

TEST_F(EffectSkillTest, AGivenStartThatIsNotAheadOfTheClockShowsAtOnceInEitherHalfOfThePeriod)
{
    // The server's cast passes a target id as the start, a script's often 0;
    // only a start ahead of the clock waits.
    constexpr int64_t PERIOD = EffectSkillMapPosition::CLOCK_PERIOD;
    const int64_t millis = cocos2d::Clock::nowMicros() / 1000;
    const int64_t periodStart = millis - millis % PERIOD + PERIOD;
    struct Case {
        int64_t clock;
        int start;
        const char* expected;
    };
    const Case cases[] = {
        {PERIOD / 4, 0, "L--"},
        {PERIOD * 3 / 4, 0, "L--"},
        {PERIOD - 1, 0, "L--"},
        {PERIOD * 3 / 4, TARGET, "L--"},
        {PERIOD * 3 / 4, -5, "L--"},
        {PERIOD * 3 / 4, int(PERIOD * 3 / 4), "---"},
        {PERIOD / 4, int(PERIOD * 3 / 4), "---"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.clock) + " " + std::to_string(c.start));
        cocos2d::Clock::setManual((periodStart + c.clock) * 1000);
        manager->castSkill(0, 5, CAST, c.start, 0, 3, 4, 1);
        manager->onRender(true, 0.0f);
        ASSERT_EQ(1u, manager->skillCount());
        EXPECT_EQ(c.expected, slots(manager->getSkill(0)));
        manager->remAllSkill();
    }
    // A start ahead of the clock shows once the clock passes it.
    cocos2d::Clock::setManual((periodStart + PERIOD / 4) * 1000);
    manager->castSkill(0, 5, CAST, int(PERIOD / 4 + 30), 0, 3, 4, 1);
    manager->onRender(true, 0.0f);
    EXPECT_EQ("---", slots(manager->getSkill(0)));
    cocos2d::Clock::advanceMillis(31.0);
    manager->onRender(true, 0.0f);
    EXPECT_EQ("L--", slots(manager->getSkill(0)));
}

TEST_F(EffectSkillTest, DeletingAFlyingSkillMidCastAndScriptRemovalsLeaveNothingBehind)
{
    addPlaced(OWNER, 2, 5);
    addPlaced(TARGET, 5, 5);
    // Deleted while its cast plays: the cast through the manager, the rest directly.
    manager->castSkill(OWNER, 12, CAST, TARGET, 0, 0, 0, 0);
    EXPECT_EQ(1u, manager->effectCount());
    manager->remAllSkill();
    EXPECT_EQ(0u, manager->effectCount());
    EXPECT_EQ(0u, layer->getChildrenCount() - 2);

    // A script removes every effect mid-flight: the sequencer forgets them and ends.
    manager->castSkill(OWNER, 12, CAST, TARGET, 0, 0, 0, 0);
    gameFrame(FRAME);
    gameFrame(FRAME);
    ASSERT_TRUE(manager->getSkill(0)->isHandedOver(EffectSkill::SECOND));
    manager->remAllEffect();
    EXPECT_EQ(nullptr, manager->getSkill(0)->getEffect(EffectSkill::SECOND));
    gameFrame(FRAME);
    EXPECT_EQ(0u, manager->skillCount());

    // A script removes the one effect of another sequencer.
    manager->castSkill(OWNER, 10, CAST, 0, 0, 0, 0, 0);
    manager->remEffect(manager->getSkill(0)->getEffect(EffectSkill::FIRST));
    EXPECT_TRUE(manager->getSkill(0)->isEnd());
    gameFrame(FRAME);
    EXPECT_EQ(0u, manager->skillCount());

    // The sound script of a playing effect removes all effects.
    addEffect(610, 3, {0, 1, 2}, "boom", 0);
    run("function play_effect_sound() remove_all_effects() end");
    lua_register(L, "remove_all_effects", [](lua_State*) {
        GhostManager::getInstance()->remAllEffect();
        return 0;
    });
    manager->castSkill(OWNER, 10, 610, 0, 0, 0, 0, 0);
    manager->castSkill(OWNER, 21, CAST, 0, 0, 0, 0, 0);
    gameFrame(FRAME);
    EXPECT_EQ(0u, manager->effectCount());
    gameFrame(FRAME);
    EXPECT_EQ(0u, manager->skillCount());
}

TEST_F(EffectSkillTest, EffectsNeedALayerAndAreListedOnce)
{
    testsupport::LogCapture log;
    manager->addEffect(nullptr);
    EXPECT_TRUE(log.contains("GhostManager::addEffect: no effect"));
    auto effect = std::make_unique<PixesEffect>(CAST, 0, 4, 1);
    PixesEffect* raw = effect.get();
    manager->addEffect(raw);
    manager->addEffect(raw);
    (void)effect.release();
    EXPECT_EQ(1u, manager->effectCount());
    EXPECT_EQ(0, manager->findEffect(raw));
    EXPECT_EQ(layer, raw->getSprite()->getParent());
    // Ended effects stay listed until removed.
    gameFrame(FRAME);
    gameFrame(FRAME);
    EXPECT_TRUE(raw->isEnd());
    EXPECT_EQ(0, manager->findEffect(raw));
    PixesEffect unlisted(CAST, 0, 4, 1);
    manager->remEffect(&unlisted);
    manager->remEffect(nullptr);
    EXPECT_EQ(-1, manager->findEffect(&unlisted));
    EXPECT_EQ(1u, manager->effectCount());

    // Detached: nothing is taken, the caller keeps it; nothing renders.
    manager->detach();
    PixesEffect kept(CAST, 0, 4, 1);
    manager->addEffect(&kept);
    EXPECT_EQ(-1, manager->findEffect(&kept));
    EXPECT_EQ(nullptr, kept.getSprite()->getParent());
    manager->remAllEffect();
    EXPECT_EQ(0u, manager->effectCount());
}

} // namespace

namespace {

TEST_F(EffectSkillTest, AProjectileSkillIsDrawnAsCastFlightAndHitAndNothingWhileEffectsAreHidden)
{
    addPlaced(OWNER, 2, 5);
    addPlaced(TARGET, 5, 5);
    const std::string handler = recordEvent(GhostManager::EVENT_CAST_SKILL);
    // Three ticks each: every effect draws at least one frame.
    constexpr int SLOW = 620;
    for (int id : {SLOW, SLOW + 1, SLOW + 2}) addEffect(id, 3, {0, 1, 2});
    manager->castSkill(OWNER, 12, SLOW, TARGET, 0, 0, 0, 0);
    std::vector<std::string> frames;
    for (int i = 0; i < 12 && manager->skillCount(); ++i) {
        gameFrame(FRAME);
        frame(0.0f);
        frames.push_back(drawnEffects(director, SLOW, 3));
    }
    std::string shown;
    for (const std::string& f : frames) shown += f + " ";
    // Cast, then projectile, then hit, never two at once, and then nothing.
    EXPECT_NE(std::string::npos, shown.find("0-- "));
    EXPECT_NE(std::string::npos, shown.find("-1- "));
    EXPECT_NE(std::string::npos, shown.find("--2 "));
    EXPECT_LT(shown.rfind("0-- "), shown.find("-1- "));
    EXPECT_LT(shown.rfind("-1- "), shown.find("--2 "));
    EXPECT_EQ("---", frames.back());
    EXPECT_EQ(0u, manager->skillCount());
    EXPECT_EQ(1u, callsTo(handler).size());

    manager->setHideEffect(true);
    manager->castSkill(OWNER, 12, SLOW, TARGET, 0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        gameFrame(FRAME);
        frame(0.0f);
        EXPECT_EQ("---", drawnEffects(director, SLOW, 3));
    }
    EXPECT_EQ(1u, callsTo(handler).size());
}

} // namespace
