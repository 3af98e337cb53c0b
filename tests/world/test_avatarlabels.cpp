// Avatar name and guild labels, the per-frame rebuild budget, the
// "update_name" timer and the relive count-down, on real avatars.
#include "feedbackfixture.h"

using namespace worldtest;
using cocos2d::Color4B;
using cocos2d::Vec2;

namespace {

// Checks the texts around an avatar: its name and guild labels, the holder sprite they hang on,
// and the relive count-down. A change goes into the ghost's record first, a call such as
// updateName or toBeSelected asks for a rebuild, and the label changes in a later frame, so the
// tests run frames before they look. Calls to the scripts are recorded and checked for number and
// arguments.
class AvatarLabelsTest : public FeedbackTest {
protected:
    // Attaches and lets the "update_name" timer and the first rebuilds run.
    PixesAvatar* settled(int id, int type, const std::vector<std::pair<int16_t, cocos2d::Value>>& more = {},
                         const Looks& looks = Looks{})
    {
        // Half a second is well past the fifth of a second within which the timer runs, so a label
        // that is due is there when this returns.
        PixesAvatar* avatar = addAvatar(id, type, 3, 3, looks, more);
        runFor(0.5f, 0.05f);
        return avatar;
    }

    static void rename(PixesAvatar* avatar, const std::string& name)
    {
        // Changes the record only; the label keeps its old text until a rebuild is asked for and
        // carried out.
        recordOf(avatar)->setNetAttr(NetGhost::ATTR_NAME, name);
    }
};

TEST_F(AvatarLabelsTest, ShownNamesRebuildOnePerFrameWhileAHiddenOneRebuildsAtOnce)
{
    std::vector<PixesAvatar*> players;
    for (int id : {11, 12, 13}) players.push_back(settled(id, GHOST_TYPE_PLAYER, {attr(NetGhost::ATTR_NAME, "old")}));
    PixesAvatar* hidden = settled(14, GHOST_TYPE_PLAYER, {attr(NetGhost::ATTR_NAME, "old")});
    for (PixesAvatar* player : players) {
        ASSERT_NE(nullptr, nameLabel(player));
        rename(player, "new");
        player->updateName(true);
    }
    ASSERT_NE(nullptr, nameLabel(hidden));
    // Asked for last, after three waiting rebuilds, yet it is done in the first frame: taking a
    // label away does not use up the one rebuild per frame.
    hidden->updateName(false);

    auto renamed = [&] {
        int count = 0;
        for (PixesAvatar* player : players) count += nameLabel(player)->getString() == "new" ? 1 : 0;
        return count;
    };
    // With three players waiting, the counts after each frame are 1, 2 and 3.
    frame();
    EXPECT_EQ(1, renamed());
    EXPECT_EQ(nullptr, nameLabel(hidden));
    frame();
    EXPECT_EQ(2, renamed());
    frame();
    EXPECT_EQ(3, renamed());
}

TEST_F(AvatarLabelsTest, MonsterNamesTakeTheirColourByCodeAndLoseTheirDigits)
{
    struct Case {
        int code;
        Color4B colour;
    };
    // The code is attribute 3 of the record; a code without a colour of its own, such as 12345,
    // gives white.
    const Case cases[] = {
        {60000, Color4B(0, 0, 0, 255)},     {60249, Color4B(255, 0, 0, 255)},     {60031, Color4B(255, 170, 153, 255)},
        {60241, Color4B(99, 15, 153, 255)}, {60246, Color4B(255, 251, 240, 255)}, {12345, Color4B(255, 255, 255, 255)},
    };
    int id = 20;
    for (const Case& c : cases) {
        PixesAvatar* monster = settled(
            ++id, GHOST_TYPE_MONSTER,
            {attr(NetGhost::ATTR_NAME, "Skeleton12"), attr(3, c.code), attr(NetGhost::ATTR_HP, 5)}, Looks{30001});
        cocos2d::Label* label = nameLabel(monster);
        ASSERT_NE(nullptr, label) << c.code;
        // The digits are dropped from the label only: "Skeleton12" reads "Skeleton" here, while
        // the scripts get the full name.
        EXPECT_EQ("Skeleton", label->getString());
        EXPECT_EQ(c.colour, label->getTextColor()) << c.code;
        EXPECT_EQ(Color4B(0, 0, 0, 255), label->getOutlineColor());
        EXPECT_EQ(18.0f, label->getSystemFontSize());
    }
    // Every rebuild told the scripts, with the name as the record has it.
    const auto calls = callsTo("show_ghost_name");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("Skeleton12", calls.back().args.at(2).text);
}

TEST_F(AvatarLabelsTest, AMonsterNameShowsOnlyWhileAliveAndNotSwitchedOffByTheScripts)
{
    PixesAvatar* monster =
        settled(30, GHOST_TYPE_MONSTER, {attr(NetGhost::ATTR_NAME, "Bat"), attr(NetGhost::ATTR_HP, 7)}, Looks{30001});
    cocos2d::Sprite* holder = monster->getNameSprite();
    EXPECT_TRUE(holder->isVisible());
    // The height comes from the 94 used for this body: 94 / 10 - 5 = 4.4.
    EXPECT_EQ(Vec2(24.0f, 94.0f / 10.0f - 5.0f), holder->getPosition());

    run("G_Nmameyc = 1");
    monster->updateName(false);
    frame();
    EXPECT_FALSE(holder->isVisible());
    ASSERT_NE(nullptr, nameLabel(monster)) << "the label stays; only the holder hides";

    run("G_Nmameyc = 0");
    // The script switch is back to 0, so the missing hit points alone must now hide the name.
    recordOf(monster)->setNetAttr(NetGhost::ATTR_HP, 0);
    // A selection change also asks for a rebuild, whether it selects or, as further down,
    // deselects.
    monster->toBeSelected(true);
    frame();
    EXPECT_FALSE(holder->isVisible());

    recordOf(monster)->setNetAttr(NetGhost::ATTR_HP, 3);
    monster->toBeSelected(false);
    frame();
    EXPECT_TRUE(holder->isVisible());
}

TEST_F(AvatarLabelsTest, ANonPlayerCharacterWaitsForItsBodyBeforeItGetsAName)
{
    // Look 99 has no animation: the body is not in place yet.
    PixesAvatar* npc = settled(40, GHOST_TYPE_NPC, {attr(NetGhost::ATTR_NAME, "Smith"), attr(18, 6)}, Looks{99});
    EXPECT_EQ(nullptr, nameLabel(npc));
    EXPECT_TRUE(callsTo("show_npc_flags").empty());

    // Attribute 2 is the body look. Look 10 exists, so handleAvatarChange puts the body in place
    // and the held-back name can follow.
    recordOf(npc)->setNetAttr(2, 10);
    npc->handleAvatarChange();
    frame();
    cocos2d::Label* label = nameLabel(npc);
    ASSERT_NE(nullptr, label);
    EXPECT_EQ("Smith", label->getString());
    EXPECT_EQ(Color4B(0, 255, 0, 255), label->getTextColor());
    EXPECT_EQ(17.0f, label->getSystemFontSize());
    EXPECT_EQ(Vec2::ANCHOR_MIDDLE_BOTTOM, label->getAnchorPoint());
    EXPECT_EQ(Vec2(24.0f, 0.0f), npc->getNameSprite()->getPosition());
    const auto flags = callsTo("show_npc_flags");
    // A single call, made with the label: the attempts without a body did not tell the scripts.
    // Its first argument is the 6 from attribute 18.
    ASSERT_EQ(1u, flags.size());
    EXPECT_EQ(6, int(flags[0].args.at(0).number));
    EXPECT_EQ(npc->getNameSprite(), flags[0].args.at(1).object);
    EXPECT_EQ("Smith", flags[0].args.at(2).text);

    // Not to be shown any more: the label goes.
    npc->updateName(false);
    frame();
    EXPECT_EQ(nullptr, nameLabel(npc));
}

TEST_F(AvatarLabelsTest, AGuildLabelNeedsAGuildNameThatReadsTrueAndTheHolderMovesEitherWay)
{
    struct Case {
        cocos2d::Value guild;
        bool label;
    };
    // A guild name that is present is not enough: the texts "0" and "false" count as no guild,
    // just like an empty one.
    const Case cases[] = {{cocos2d::Value(), false},
                          {cocos2d::Value(""), false},
                          {cocos2d::Value("0"), false},
                          {cocos2d::Value("false"), false},
                          {cocos2d::Value("Lions"), true}};
    int id = 50;
    for (const Case& c : cases) {
        PixesAvatar* player =
            settled(++id, GHOST_TYPE_PLAYER, {attr(NetGhost::ATTR_NAME, "Ann"), attr(NetGhost::ATTR_GUILD, c.guild)});
        ASSERT_NE(nullptr, nameLabel(player));
        // The holder sits at -6 with or without a guild, so the name does not move when a guild
        // label is added.
        EXPECT_EQ(Vec2(24.0f, -6.0f), player->getNameSprite()->getPosition()) << c.guild.asString();
        cocos2d::Label* guild = guildLabel(player);
        ASSERT_EQ(c.label, guild != nullptr) << c.guild.asString();
        if (!guild) continue;
        EXPECT_EQ("Lions", guild->getString());
        EXPECT_EQ(24.0f, guild->getPositionY());
    }
    // Hiding a player's name takes the guild label with it.
    PixesAvatar* last = GhostManager::getInstance()->getPixesAvatarByID(id);
    last->updateName(false);
    frame();
    EXPECT_EQ(nullptr, nameLabel(last));
    EXPECT_EQ(nullptr, guildLabel(last));
}

TEST_F(AvatarLabelsTest, TheUpdateNameTimerRunsWithinAFifthOfASecondAndTellsTheScriptsOfPlayers)
{
    const std::string event = recordEvent(5);
    PixesAvatar* player = addAvatar(60, GHOST_TYPE_PLAYER, 3, 3, Looks{}, {attr(NetGhost::ATTR_NAME, "Bo")});
    addAvatar(61, GHOST_TYPE_MONSTER, 4, 4, Looks{30001}, {attr(NetGhost::ATTR_NAME, "Rat")});
    // Adding the avatar does not create the bar at once; the timer does.
    EXPECT_EQ(nullptr, bloodBar(player));
    runFor(0.2f, 0.01f);
    ASSERT_NE(nullptr, nameLabel(player));
    EXPECT_NE(nullptr, bloodBar(player));
    const auto calls = callsTo(event);
    // Both avatars had their timer run, as the two hit point calls below show, but the event is
    // raised for the player alone.
    ASSERT_EQ(1u, calls.size()) << "players only";
    EXPECT_EQ(60, int(calls[0].args.at(0).number));
    EXPECT_EQ(2u, callsTo("show_ghost_vesk_hp").size());
}

TEST_F(AvatarLabelsTest, TheReliveCountDownStartsFiveAboveTheAttributeAndOneTimerServesRepeatedCalls)
{
    // Attribute 47 is 4, so the count starts at 4 + 5 = 9.
    PixesAvatar* player = settled(70, GHOST_TYPE_PLAYER, {attr(47, 4)});
    player->showReliveTime();
    frame(0.5f);
    // Called again half a second in: a second timer or a restart would show up as repeated numbers
    // in the list.
    player->showReliveTime();
    runFor(12.0f, 0.25f);
    std::vector<int> seconds;
    for (const auto& call : callsTo("set_relive_time")) {
        seconds.push_back(int(call.args.at(0).number));
        EXPECT_EQ("cc.Label", call.args.at(1).text);
    }
    // Twelve seconds are more than the count needs, so this also shows that the scripts are not
    // given 0 or anything below it.
    EXPECT_EQ((std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1}), seconds);
    // The timer remains scheduled after the last number has been sent.
    EXPECT_TRUE(director->getScheduler()->isScheduled("show_relive", player));
}

} // namespace
