// Floating damage and heal numbers, the revive, status and miss pictures, and
// the blood bar, on real avatars with fonts and pictures written by the test.
#include <algorithm>

#include "feedbackfixture.h"
#include "world/avatarbloodbar.h"
#include "world/numberrise.h"

using namespace worldtest;
using cocos2d::Vec2;

namespace {

// Checks what an avatar shows when its hit points change: rising numbers, pictures in place of
// numbers, and the blood bar. The tests call the avatar directly or let its timers run, then look
// at the children of its root and at the calls the scripts received. Numbers and pictures start
// with the call and remove themselves later, so how far time is run decides what can be found. One
// test leaves avatars out and steps NumberRise beside an equal chain of engine actions.
class AvatarFeedbackTest : public FeedbackTest {
protected:
    // Attribute 13 is the maximum that the bar divides by. The 0.3 seconds let the timers run, so
    // the blood bar is in place before a test starts.
    PixesAvatar* monster(int id = 7, int hp = 50, int maxHp = 100)
    {
        PixesAvatar* avatar =
            addAvatar(id, GHOST_TYPE_MONSTER, 3, 3, Looks{30001},
                      {attr(NetGhost::ATTR_HP, hp), attr(13, maxHp), attr(NetGhost::ATTR_NAME, "Rat")});
        runFor(0.3f, 0.05f);
        return avatar;
    }
};

TEST_F(AvatarFeedbackTest, EachChangeShowsItsFontAndTextOrItsPictureOrNothing)
{
    struct Case {
        int value;
        int kind;
        int hitKind;
        const char* font; // "" for no number
        const char* text;
        const char* picture; // "" for none
    };
    // Ordinary damage keeps its minus sign, but the special hit kinds use their own font and a
    // bare 500. Some values give nothing: -1, 999999999, and 0 even for kind 1, which otherwise
    // shows its picture for either sign.
    const Case cases[] = {
        {-1, 0, 0, "", "", ""},
        {-2, 0, 0, "fonts/reduce.fnt", "-2", ""},
        {-250, 16, 0, "fonts/reduce.fnt", "-250", ""},
        {-250, 2, 4, "fonts/reduce.fnt", "-250", ""},
        {-500, 0, 1, "fonts/baoji.fnt", "500", ""},
        {-500, 0, 3, "fonts/qiege.fnt", "500", ""},
        {-500, 0, 5, "fonts/pojia.fnt", "500", ""},
        {-500, 0, 108, "fonts/zhansha.fnt", "500", ""},
        {888888888, 0, 0, "fonts/add.fnt", "888888888", ""},
        {999999999, 0, 0, "", "", ""},
        {40, 1, 0, "", "", "fonts/fuhuo.png"},
        {-40, 1, 0, "", "", "fonts/fuhuo.png"},
        {-40, 11, 0, "", "", "fonts/tipo.png"},
        {-40, 15, 0, "", "", "fonts/eyun.png"},
        {0, 1, 0, "", "", ""},
    };
    // A new id for each case gives a new avatar, so numbers still rising from an earlier case are
    // not counted.
    int id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " kind " + std::to_string(c.kind) + " hit " + std::to_string(c.hitKind));
        PixesAvatar* avatar = monster(++id);
        avatar->showHpMpChange(c.value, c.kind, 0, 0, c.hitKind);
        const auto shown = numbers(avatar);
        ASSERT_EQ(std::string(c.font).empty() ? 0u : 1u, shown.size());
        if (!shown.empty()) {
            EXPECT_EQ(c.font, shown[0]->getBMFontFilePath());
            EXPECT_EQ(c.text, shown[0]->getString());
            EXPECT_FALSE(shown[0]->isVisible()) << "hidden until its delay has passed";
        }
        // Counts over all known pictures, so a wrong picture beside the right one fails too.
        size_t pictured = 0;
        for (const std::string& path : kPictures) {
            pictured += pictures(avatar, path).size();
            if (path == c.picture) {
                EXPECT_EQ(1u, pictures(avatar, path).size());
            }
        }
        EXPECT_EQ(std::string(c.picture).empty() ? 0u : 1u, pictured);
    }
}

TEST_F(AvatarFeedbackTest, ANumberWaitsForItsDelayRisesAndRemovesItself)
{
    PixesAvatar* avatar = monster();
    // The 300 is the delay in milliseconds: the number is hidden at 0.28 seconds and visible at
    // 0.32.
    avatar->showHpMpChange(-250, 0, 9, 300, 0);
    cocos2d::Label* label = numbers(avatar).at(0);
    // A monster's number starts 35 below the base point above its blood bar.
    const Vec2 start(24.0f, 94.0f + 50.0f - 35.0f);
    EXPECT_EQ(start, label->getPosition());
    runFor(0.28f, 0.01f);
    EXPECT_FALSE(label->isVisible());
    runFor(0.04f, 0.01f);
    EXPECT_TRUE(label->isVisible());
    // Facing 4 or more it drifts left: 55 left and 100 up at the end.
    const float dx = avatar->PAttr(PixesAvatar::PATTR_DIR) >= 4 ? -55.0f : 55.0f;
    // Now 1.78 seconds in. The rise ends at 0.3 + 1.5 = 1.8, and it slows towards the end, so the
    // label is already within a pixel of its goal.
    runFor(1.46f, 0.01f);
    // The label is not retained, so this must hold before it is read again; after the next 0.1
    // seconds only the list is asked.
    ASSERT_EQ(1u, numbers(avatar).size());
    EXPECT_NEAR(start.x + dx, label->getPositionX(), 1.0f);
    EXPECT_NEAR(start.y + 100.0f, label->getPositionY(), 1.0f);
    runFor(0.1f, 0.01f);
    EXPECT_TRUE(numbers(avatar).empty());
}

TEST_F(AvatarFeedbackTest, ACriticalNumberSwellsOnlyWhenItsPictureIsInstalled)
{
    auto critical = [this](PixesAvatar* avatar) {
        avatar->showHpMpChange(-500, 0, 0, 0, 1);
        return largestScale(numbers(avatar).at(0), 40);
    };
    EXPECT_NEAR(1.7f, critical(monster(1)), 0.05f);
    // Only the picture goes; the cached textures must go as well, or the second monster would
    // still find it in memory.
    std::filesystem::remove(art / "fonts/baoji.png");
    director->getTextureCache()->removeAllTextures();
    // The number is still shown without the picture, but its scale stays at exactly 1.
    EXPECT_FLOAT_EQ(1.0f, critical(monster(2)));
}

TEST_F(AvatarFeedbackTest, ANumberRiseStepsExactlyAsTheComposedActionsItStandsFor)
{
    using namespace cocos2d;
    struct Case {
        float delay;
        float fadeSeconds;     // the fade that runs beside the rise from the start; 0: none
        bool movedByAnother;   // a second move runs beside it, as for a critical number
        std::vector<float> dt; // repeated until the nodes are gone
    };
    // The steps cover a steady 60 frames a second, uneven ones with a zero step, and steps long
    // enough to cross a stage in one go: with a delay of 0.0001, the first 0.25 ends the wait and
    // is already well into the rise.
    const Case cases[] = {
        {0.3f, 1.3f, false, {1.0f / 60.0f}},
        {0.0f, 1.3f, false, {1.0f / 60.0f}},
        {0.0f, 2.0f, true, {0.007f, 0.033f, 0.0f, 0.1f, 0.016f}},
        {0.0001f, 1.3f, false, {0.25f}},
        {0.75f, 2.0f, true, {0.5f, 0.01f}},
        {0.3f, 0.0f, true, {1.0f / 60.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("delay " + std::to_string(c.delay) + " fade " + std::to_string(c.fadeSeconds));
        const Vec2 from(24.0f, 109.0f);
        Node* nodes[2] = {Node::create(), Node::create()};
        for (int i = 0; i < 2; ++i) {
            Node* node = nodes[i];
            // Both nodes take themselves off the layer, which would free them; the retain keeps
            // them readable until the release at the end.
            node->retain();
            node->setPosition(from);
            node->setVisible(false);
            layer->addChild(node);
            // Runs on both nodes, so the rise has to add to another move and not overwrite it, as
            // the engine's own move actions do.
            if (c.movedByAnother) node->runAction(MoveBy::create(0.6f, Vec2(20.0f, -10.0f)));
        }
        // Given to the first node only, because NumberRise gets the same fade as its last
        // argument.
        if (c.fadeSeconds > 0.0f) nodes[0]->runAction(FadeOut::create(c.fadeSeconds));
        // The reference chain: wait, show, jump to 30 above the start, then rise for 1.5 seconds
        // while a fade of 0.4 seconds begins at 0.8, and last remove the node.
        nodes[0]->runAction(Sequence::create(
            DelayTime::create(c.delay), Show::create(), Place::create(from + Vec2(0.0f, 30.0f)),
            Spawn::create(EaseSineOut::create(MoveTo::create(1.5f, from + Vec2(-55.0f, 100.0f))),
                          Sequence::create(DelayTime::create(0.8f), FadeOut::create(0.4f), nullptr), nullptr),
            RemoveSelf::create(), nullptr));
        nodes[1]->runAction(
            NumberRise::create(c.delay, from + Vec2(0.0f, 30.0f), from + Vec2(-55.0f, 100.0f), c.fadeSeconds));
        int frames = 0;
        // Ends when the reference node has left the layer; the limit of 1000 frames stops a run in
        // which it never leaves.
        for (size_t k = 0; nodes[0]->getParent() && frames < 1000; ++k, ++frames) {
            frame(c.dt[k % c.dt.size()]);
            // Compared after every step and without tolerance. Equal parents also mean that both
            // nodes leave in the same frame.
            ASSERT_EQ(nodes[0]->getParent(), nodes[1]->getParent()) << "frame " << frames;
            ASSERT_EQ(nodes[0]->getPosition(), nodes[1]->getPosition()) << "frame " << frames;
            ASSERT_EQ(nodes[0]->isVisible(), nodes[1]->isVisible()) << "frame " << frames;
            ASSERT_EQ(nodes[0]->getOpacity(), nodes[1]->getOpacity()) << "frame " << frames;
        }
        EXPECT_EQ(nullptr, nodes[1]->getParent()) << "removed after its rise";
        EXPECT_EQ(0, nodes[1]->getNumberOfRunningActions());
        for (Node* node : nodes) node->release();
    }
}

TEST_F(AvatarFeedbackTest, TheScriptsCanSwitchDamageNumbersOffButNotHeals)
{
    PixesAvatar* avatar = monster();
    // The switch stops the loss of 300 from showing a number, while a gain of 300 still gets one.
    run("G_CloseQiegeTips = 1");
    avatar->showHpMpChange(-300, 0, 0, 0, 0);
    EXPECT_TRUE(numbers(avatar).empty());
    avatar->showHpMpChange(300, 0, 0, 0, 0);
    EXPECT_EQ(1u, numbers(avatar).size());
}

TEST_F(AvatarFeedbackTest, MissStartsHigherOverABloodBar)
{
    PixesAvatar* withBar = monster(1);
    ASSERT_NE(nullptr, bloodBar(withBar));
    // At 100 of 100 this character gets no bar, which gives the second height to compare: 13
    // against 18 above a bar.
    PixesAvatar* npc = addAvatar(2, GHOST_TYPE_NPC, 5, 5, Looks{10}, {attr(NetGhost::ATTR_HP, 100), attr(13, 100)});
    runFor(0.3f, 0.05f);
    ASSERT_EQ(nullptr, bloodBar(npc));
    withBar->showMiss();
    npc->showMiss();
    EXPECT_EQ(Vec2(24.0f, 18.0f), pictures(withBar, "fonts/miss.png").at(0)->getPosition());
    EXPECT_EQ(Vec2(24.0f, 13.0f), pictures(npc, "fonts/miss.png").at(0)->getPosition());
    // The miss picture has a short life and is gone after 0.85 seconds.
    runFor(0.85f, 0.05f);
    EXPECT_TRUE(pictures(npc, "fonts/miss.png").empty());
}

TEST_F(AvatarFeedbackTest, OneBloodBarPerAvatarAndOnlyPlayersAndMonstersWhenUndamaged)
{
    PixesAvatar* rat = monster(1, 30, 120);
    cocos2d::Node* bar = bloodBar(rat);
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(Vec2(24.0f, 59.0f), bar->getPosition());
    EXPECT_EQ(99, bar->getLocalZOrder());
    // 30 of 120 is 25 percent.
    EXPECT_FLOAT_EQ(25.0f, hpPercent(rat));
    const auto pos = callsTo("set_blood_pos");
    ASSERT_EQ(1u, pos.size());
    EXPECT_EQ(102, int(pos[0].args.at(0).number));
    EXPECT_EQ(bar, pos[0].args.at(1).object);
    EXPECT_EQ("1", pos[0].args.at(2).text);

    const size_t before = callsTo("show_ghost_vesk_hp").size();
    // A second call keeps the bar that is there: the scripts hear the hit points again, but
    // set_blood_pos is not repeated.
    rat->showBloodBar();
    EXPECT_EQ(before + 1, callsTo("show_ghost_vesk_hp").size());
    EXPECT_EQ(1u, rootChildren(rat, "blood_bg").size());
    EXPECT_EQ(1u, callsTo("set_blood_pos").size());

    PixesAvatar* slave = addAvatar(2, GHOST_TYPE_SLAVE, 4, 4, Looks{}, {attr(NetGhost::ATTR_HP, 5), attr(13, 100)});
    PixesAvatar* npc = addAvatar(3, GHOST_TYPE_NPC, 5, 5, Looks{10}, {attr(NetGhost::ATTR_HP, 100), attr(13, 100)});
    runFor(0.3f, 0.05f);
    EXPECT_EQ(nullptr, bloodBar(slave));
    EXPECT_EQ(nullptr, bloodBar(npc));
    // The loss from 100 to 60 is what gives the character its bar.
    recordOf(npc)->setNetAttr(NetGhost::ATTR_HP, 60);
    npc->showBloodBar();
    EXPECT_NE(nullptr, bloodBar(npc));
}

TEST_F(AvatarFeedbackTest, TheHpPercentageIsClampedAndZeroWithoutAMaximum)
{
    struct Case {
        double hp;
        int64_t maxHp;
        float percent;
    };
    // Values outside the range are held at 0 and 100, so 150 of 100 reads 100. A maximum of 0 or
    // less gives 0 and is not divided by.
    for (const Case& c :
         {Case{50, 100, 50.0f}, Case{150, 100, 100.0f}, Case{-5, 100, 0.0f}, Case{5, 0, 0.0f}, Case{5, -3, 0.0f}}) {
        EXPECT_FLOAT_EQ(c.percent, AvatarBloodBar::percentOf(c.hp, c.maxHp)) << c.hp << " of " << c.maxHp;
    }
    // The same rule seen through a real bar, with 40 hit points and no maximum.
    PixesAvatar* avatar = monster(1, 40, 0);
    EXPECT_FLOAT_EQ(0.0f, hpPercent(avatar));
}

TEST_F(AvatarFeedbackTest, TheBarTickTakesTheBarOffTheDeadAndNamesThemAgain)
{
    PixesAvatar* avatar = monster();
    ASSERT_NE(nullptr, bloodBar(avatar));
    // Nothing is called directly: the repeating "show_blood" timer has to find the flag in the
    // record, remove the bar and then stop itself.
    recordOf(avatar)->setNetAttr(NetGhost::ATTR_DEAD, true);
    runFor(0.15f, 0.05f);
    EXPECT_EQ(nullptr, bloodBar(avatar));
    EXPECT_FALSE(director->getScheduler()->isScheduled("show_blood", avatar));
}

} // namespace
