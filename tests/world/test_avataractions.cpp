// The action machine and the queue of real avatars, driven frame by frame on
// the manual clock.

#include <cmath>

#include "avatarfixture.h"

using namespace worldtest;
using cocos2d::Value;

namespace {

// One row of the timing test: the kind of avatar, the two speed attributes it is created with, the
// action started on it, and the seconds each animation frame must then last. An empty Value()
// stands for a speed that was not given.
struct TimingCase {
    const char* name;
    int type;
    int body;
    Value moveSpeed;
    Value attackSpeed;
    enum { Walk, ForcedRun, Attack } action;
    float interval;
};

} // namespace

class AvatarActionTest : public AvatarTest {};

TEST_F(AvatarActionTest, FrameIntervalFollowsTypeStateAndSpeed)
{
    const TimingCase cases[] = {
        {"monster walk", 502, 30001, Value(), Value(), TimingCase::Walk, 0.075f},
        {"player walk", 501, 10, Value(), Value(), TimingCase::Walk, 0.08075f},
        {"own player walk", 999, 10, Value(), Value(), TimingCase::Walk, 0.085f},
        {"speed 0", 502, 30001, Value(0), Value(), TimingCase::Walk, 0.075f},
        {"speed -1", 502, 30001, Value(-1), Value(), TimingCase::Walk, 0.075f},
        {"speed false", 502, 30001, Value(false), Value(), TimingCase::Walk, 0.075f},
        {"speed 50 capped", 502, 30001, Value(50), Value(), TimingCase::Walk, 0.075f / 33.0f},
        {"speed 0.5", 502, 30001, Value(0.5), Value(), TimingCase::Walk, 0.15f},
        {"forced run table A", 999, 10, Value(), Value(), TimingCase::ForcedRun, 0.0325f},
        {"attack speed 2 table A", 999, 10, Value(), Value(2), TimingCase::Attack, 0.0075f},
    };
    int id = 100;
    // Ids count up from 101 and the avatar is removed at the end of its row, so no speed or
    // running action carries over into the next one.
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Attribute 10 carries the move speed and attribute 11 the attack speed.
        PixesAvatar* avatar = addAvatar(++id, c.type, 5, 5, Looks{c.body}, {{10, c.moveSpeed}, {11, c.attackSpeed}});
        ASSERT_NE(nullptr, avatar);
        switch (c.action) {
        case TimingCase::Walk:
            avatar->handleNotifyWalk(2, 6, 5);
            break;
        case TimingCase::ForcedRun:
            avatar->handleNotifyRun(2, 7, 5, true);
            break;
        case TimingCase::Attack:
            // The avatar's own handler: the own player's override plays only kind 22.
            avatar->PixesAvatar::handleNotifyUseSkill(1, 6, 5, 0, 100, 0, 2);
            break;
        }
        EXPECT_FLOAT_EQ(c.interval, avatar->getFrameInterval());
        // With 6 frames in every row, the length of an action differs through the interval alone:
        // 0.45 s for the plain monster walk, 0.9 s at half speed.
        EXPECT_EQ(6u, avatar->getBodyFrameCount());
        NetClient::getInstance()->remNetGhostByID(uint32_t(id));
    }
}

// The first walk starts at once and the second waits in the queue. The logical cell in PAttr(3)
// changes when a walk ends, not while the sprite is moving, and the queued walk is taken up in
// that same frame with no stand in between.
TEST_F(AvatarActionTest, AWalkEndsOnTheCellPixelAndTheNextStepStartsInThatFrame)
{
    PixesAvatar* avatar = addAvatar(7, 502, 5, 5, Looks{30001});
    avatar->handleNotifyWalk(2, 6, 5);
    avatar->handleNotifyWalk(2, 7, 5);
    EXPECT_EQ(1u, avatar->queuedActions());
    EXPECT_EQ(1, avatar->PAttr(2));

    // 6 frames x 0.075 s = 0.45 s, counted from the first frame's step (the
    // engine's actions skip the time of the frame they start in).
    runFor(0.44f, 0.01f);
    EXPECT_EQ(5, avatar->PAttr(3));
    EXPECT_NE(cellPixel(6, 5), avatar->getSprite()->getPosition());

    // The 44 frames before count as 0.43 s because the first is skipped. This one brings the walk
    // to 0.46 s, just past its 0.45 s.
    frame(0.03f);
    EXPECT_EQ(6, avatar->PAttr(3));
    EXPECT_EQ(cellPixel(6, 5), avatar->getSprite()->getPosition());
    // PAttr(6) holds the x of the step being played, so it goes from 6 to 7 as the queued walk
    // starts, while PAttr(2) stays at 1, the walk state.
    EXPECT_EQ(7, avatar->PAttr(6));
    EXPECT_EQ(1, avatar->PAttr(2));
    EXPECT_EQ(0u, avatar->queuedActions());

    runFor(0.44f, 0.01f);
    frame(0.03f);
    EXPECT_EQ(7, avatar->PAttr(3));
    EXPECT_EQ(cellPixel(7, 5), avatar->getSprite()->getPosition());
    EXPECT_EQ(0, avatar->PAttr(2));
}

// The queue takes four actions behind the one playing. The fifth empties it, puts the avatar on
// the cell the playing walk was heading for, x = 6, and becomes the current walk, so the steps to
// 7, 8, 9 and 10 are skipped.
TEST_F(AvatarActionTest, FourWalksQueueAndTheFifthSnapsToTheDestination)
{
    PixesAvatar* avatar = addAvatar(7, 502, 5, 5, Looks{30001});
    avatar->handleNotifyWalk(2, 6, 5);
    for (int x = 7; x <= 10; ++x) avatar->handleNotifyWalk(2, x, 5);
    EXPECT_EQ(4u, avatar->queuedActions());
    EXPECT_EQ(5, avatar->PAttr(3));

    avatar->handleNotifyWalk(2, 11, 5);
    EXPECT_EQ(0u, avatar->queuedActions());
    EXPECT_EQ(6, avatar->PAttr(3));
    EXPECT_EQ(11, avatar->PAttr(6));
    EXPECT_EQ(cellPixel(6, 5), avatar->getSprite()->getPosition());
}

// A move is compared with the destination of the step being played, not with the last queued cell.
// With 6 playing and 7 queued, another move to 6 is dropped, and forcing a run there does not get
// past the check.
TEST_F(AvatarActionTest, MovesToTheDestinationDoNothingEvenForced)
{
    PixesAvatar* avatar = addAvatar(7, 501, 5, 5);
    avatar->handleNotifyWalk(2, 6, 5);
    avatar->handleNotifyWalk(2, 7, 5);
    avatar->handleNotifyWalk(2, 6, 5);
    avatar->handleNotifyRun(2, 6, 5, true);
    EXPECT_EQ(1u, avatar->queuedActions());
    EXPECT_EQ(5, avatar->PAttr(3));
    EXPECT_EQ(6, avatar->PAttr(6));
}

// Death replaces the requested action, and PAttr(8) chooses the pose: left unset it gives the
// standing state 0, set to 1 it gives the lying state 7.
TEST_F(AvatarActionTest, ADeadAvatarStandsOrLiesDeadWhateverTheAction)
{
    PixesAvatar* standing = addAvatar(7, 502, 5, 5, Looks{30001});
    recordOf(standing)->setNetAttr(NetGhost::ATTR_DEAD, true);
    standing->handleNotifyWalk(2, 6, 5);
    EXPECT_EQ(0, standing->PAttr(2));

    PixesAvatar* lying = addAvatar(8, 502, 9, 9, Looks{30001});
    recordOf(lying)->setNetAttr(NetGhost::ATTR_DEAD, true);
    lying->setPAttr(8, 1);
    lying->handleNotifyWalk(2, 10, 9);
    EXPECT_EQ(7, lying->PAttr(2));
    // The picture key is the body number followed by the state in two digits: 30001 and 07.
    EXPECT_EQ("cloth/3000107.png", keyOf(lying, 0));
}

// For a monster the attack empties the queue and ends the playing walk on its destination at once,
// so x is 6 before a frame has run. For a player the attack waits behind the walk, which goes on
// playing.
TEST_F(AvatarActionTest, MonsterAttacksReplaceQueuedStepsPlayersQueueThem)
{
    PixesAvatar* monster = addAvatar(7, 502, 5, 5, Looks{30001});
    monster->handleNotifyWalk(2, 6, 5);
    monster->handleNotifyWalk(2, 7, 5);
    monster->handleNotifyUseSkill(1, 9, 5, 0, 100, 0, 2);
    EXPECT_EQ(0u, monster->queuedActions());
    EXPECT_EQ(4, monster->PAttr(2));
    EXPECT_EQ(6, monster->PAttr(3));

    PixesAvatar* player = addAvatar(8, 501, 5, 9);
    player->handleNotifyWalk(2, 6, 9);
    player->handleNotifyUseSkill(1, 9, 9, 0, 100, 0, 2);
    EXPECT_EQ(1u, player->queuedActions());
    EXPECT_EQ(1, player->PAttr(2));
}

// Both kinds leave the avatar standing with an empty queue, but kind 22 still raises event 34 with
// avatar id, kind and skill. Kind 23 raises nothing, hence the single recorded call after two
// skills.
TEST_F(AvatarActionTest, SkillKinds22And23PlayNoAnimation)
{
    recordEvent(34);
    PixesAvatar* avatar = addAvatar(7, 502, 5, 5, Looks{30001}, {{9, Value(6)}});
    avatar->handleNotifyUseSkill(23, 9, 5, 0, 100, 0, 2);
    avatar->handleNotifyUseSkill(22, 9, 5, 0, 321, 0, 2);
    EXPECT_EQ(0, avatar->PAttr(2));
    EXPECT_EQ(0u, avatar->queuedActions());
    const auto casts = callsTo("event34");
    ASSERT_EQ(1u, casts.size());
    EXPECT_EQ(7, casts[0].args[0].number);
    EXPECT_EQ(22, casts[0].args[1].number);
    EXPECT_EQ(321, casts[0].args[2].number);
}

// State 5 is the cast and state 4 the attack. A monster asked for a spell falls back to the attack
// until its look is listed.
TEST_F(AvatarActionTest, SpellsCastForHumanoidsOrListedCreatureLooks)
{
    PixesAvatar* player = addAvatar(7, 501, 5, 5);
    player->handleNotifyUseSkill(11, 9, 5, 0, 100, 0, 2);
    EXPECT_EQ(5, player->PAttr(2));

    PixesAvatar* monster = addAvatar(8, 502, 5, 9, Looks{30001});
    monster->handleNotifyUseSkill(11, 9, 9, 0, 100, 0, 2);
    EXPECT_EQ(4, monster->PAttr(2));

    // The first field is the look to be listed: body 30001 followed by 05, the cast state. The
    // same monster then casts without a frame in between, since its new skill replaces the one
    // playing.
    BinManager::getInstance()->loadEffectText("3000105,1,4,0,1\n", true);
    monster->handleNotifyUseSkill(11, 9, 9, 0, 100, 0, 2);
    EXPECT_EQ(5, monster->PAttr(2));
}

// The own player ignores both a notified turn and the direction passed with a skill, and faces the
// destination instead. A skill aimed at its own cell has no direction to derive, so the facing
// stays. The monster takes the direction it is given, 6.
TEST_F(AvatarActionTest, SkillDirectionFromTheDestinationUnlessGivenOrAimedAtItself)
{
    PixesAvatar* own = addAvatar(9, 999, 5, 5);
    own->handleNotifyTurn(3);
    EXPECT_EQ(0, own->PAttr(5));
    // The avatar's own handler, which the own player's actionUseSkill reaches.
    own->PixesAvatar::handleNotifyUseSkill(1, 9, 5, 0, 100, 0, 6);
    EXPECT_EQ(SystemUtil::getLogicDirection(cocos2d::Vec2(5, 5), cocos2d::Vec2(9, 5)), own->PAttr(5));
    const int facing = own->PAttr(5);
    frame(0.2f);
    own->PixesAvatar::handleNotifyUseSkill(1, 5, 5, 0, 100, 0, -1);
    EXPECT_EQ(facing, own->PAttr(5));

    PixesAvatar* monster = addAvatar(8, 502, 5, 9, Looks{30001});
    monster->handleNotifyTurn(3);
    EXPECT_EQ(3, monster->PAttr(5));
    monster->handleNotifyUseSkill(1, 9, 9, 0, 100, 0, 6);
    EXPECT_EQ(6, monster->PAttr(5));
}

// Of the four types only 502 plays the hurt state 6; the others stay at 0. The second push carries
// no state and so is a stand, which must not enter the queue even while the hurt animation is
// playing.
TEST_F(AvatarActionTest, HurtIsDroppedForPlayersAndSlavesAndStandsAreNeverQueued)
{
    for (int type : {501, 999, 504, 502}) {
        // The type also serves as the avatar's id, which keeps the four apart on one cell.
        SCOPED_TRACE(type);
        PixesAvatar* avatar = addAvatar(type, type, 5, 5, Looks{type == 502 ? 30001 : 10});
        auto hurt = std::make_unique<ActionInfo>(2);
        hurt->setInfo(ActionInfo::SLOT_STATE, ACTION_HURT);
        avatar->pushAction(std::move(hurt));
        EXPECT_EQ(type == 502 ? 6 : 0, avatar->PAttr(2));
        avatar->pushAction(std::make_unique<ActionInfo>(2));
        EXPECT_EQ(0u, avatar->queuedActions());
    }
}

TEST_F(AvatarActionTest, ForcedMoveDropsTheQueueAndStandsFacingItsDirection)
{
    PixesAvatar* avatar = addAvatar(7, 501, 5, 5);
    avatar->handleNotifyWalk(2, 6, 5);
    avatar->handleNotifyWalk(2, 7, 5);
    avatar->handleNotifyForceMove(3, 20, 12);
    EXPECT_EQ(0u, avatar->queuedActions());
    EXPECT_EQ(0, avatar->PAttr(2));
    EXPECT_EQ(3, avatar->PAttr(5));
    EXPECT_EQ(20, avatar->PAttr(3));
    EXPECT_EQ(12, avatar->PAttr(7));
    EXPECT_EQ(cellPixel(20, 12), avatar->getSprite()->getPosition());
    // The dropped walks would have ended well within this second, so a sprite movement left
    // running would show as a shifted position.
    runFor(1.0f, 0.05f);
    EXPECT_EQ(cellPixel(20, 12), avatar->getSprite()->getPosition());
}

// Relive has to cancel the timer by the same target and key, the avatar and "delay_die", and set
// PAttr(8) back to 0. The run of 0.3 s goes past the 0.1 s delay, so a surviving timer would fire.
TEST_F(AvatarActionTest, ReliveCancelsTheDelayedDeathAndStands)
{
    PixesAvatar* avatar = addAvatar(7, 502, 5, 5, Looks{30001});
    avatar->setPAttr(8, 1);
    bool ran = false;
    director->getScheduler()->schedule([&ran](float) { ran = true; }, avatar, 0.1f, 0, 0.0f, false, "delay_die");
    avatar->handleNotifyRelive();
    runFor(0.3f, 0.05f);
    EXPECT_FALSE(ran);
    EXPECT_EQ(0, avatar->PAttr(8));
    EXPECT_EQ(0, avatar->PAttr(2));
}

// The action is lent to the Lua handler for the length of the call. A script that keeps it can
// still hold the reference, but using it later must raise a Lua error instead of reaching a dead
// object.
TEST_F(AvatarActionTest, EventsTwentyAndSixSeeTheActionAndTheMove)
{
    // The class is registered into the table on top of the stack, here the globals; the pop
    // afterwards keeps the stack balanced.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    cocos2d::LuaClass<ActionInfo>(L, "ActionInfo").method("getInfo", &ActionInfo::getInfo);
    lua_pop(L, 1);
    run("function keep(avatar, action) kept = action; kept_state = action:getInfo(0) end");
    LuaEventListener::addLuaEventListener(20, "keep");
    recordEvent(6);
    PixesAvatar* avatar = addAvatar(7, 501, 5, 5);
    avatar->handleNotifyWalk(2, 6, 5);
    LuaEventListener::remLuaEventListener(20);
    EXPECT_EQ(1, globalNumber("kept_state"));
    const std::string error = raised("kept:getInfo(0)");
    EXPECT_EQ(0u, error.find("invalid 'cobj' in function")) << error;
    EXPECT_NE(std::string::npos, error.find("ActionInfo_getInfo")) << error;
    const auto moves = callsTo("event6");
    ASSERT_EQ(1u, moves.size());
    EXPECT_EQ(1, moves[0].args[0].number);
}

TEST_F(AvatarActionTest, AnAvatarRemovedMidWalkNeverEndsItsAction)
{
    PixesAvatar* avatar = addAvatar(7, 502, 5, 5, Looks{30001});
    cocos2d::Sprite* root = avatar->getSprite();
    // The extra reference keeps the root sprite alive past the avatar, so its running actions can
    // still be counted. The release at the end balances it.
    root->retain();
    avatar->handleNotifyWalk(2, 6, 5);
    runFor(0.2f, 0.05f);
    NetClient::getInstance()->remNetGhostByID(7);
    EXPECT_EQ(0, root->getNumberOfRunningActions());
    runFor(1.0f, 0.05f);
    root->release();
}

// Attribute 25 is the boost. At 200, skills 10100 and 10200 are cast as 10110 and 10210, while
// 10300 stays as it is; at 199 even 10100 is unchanged.
TEST_F(AvatarActionTest, SkillBoostAndTheDefaultBodyFrameCount)
{
    recordEvent(34);
    const struct {
        int skill;
        int boost;
        int cast;
    } cases[] = {{10100, 200, 10110}, {10200, 200, 10210}, {10300, 200, 10300}, {10100, 199, 10100}};
    int id = 100;
    for (const auto& c : cases) {
        PixesAvatar* avatar = addAvatar(++id, 501, 5, 5, Looks{10}, {{25, Value(c.boost)}});
        avatar->handleNotifyUseSkill(1, 6, 5, 0, c.skill, 0, 2);
        const auto casts = callsTo("event34");
        ASSERT_FALSE(casts.empty());
        // Recorded calls pile up over the rows, so the last one belongs to the current avatar.
        EXPECT_EQ(c.cast, casts.back().args[2].number) << c.skill << " " << c.boost;
    }

    // A body without an animation counts 6 frames.
    PixesAvatar* missing = addAvatar(200, 502, 5, 5, Looks{30099});
    missing->handleNotifyWalk(2, 6, 5);
    EXPECT_EQ(nullptr, missing->getPartInfo(0));
    EXPECT_EQ(6u, missing->getBodyFrameCount());
    // The default of 6 frames gives a walk without pictures the usual length, 6 x 0.075 s.
    EXPECT_FLOAT_EQ(0.45f, float(missing->getBodyFrameCount()) * missing->getFrameInterval());
}
