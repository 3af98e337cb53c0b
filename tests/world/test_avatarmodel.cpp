// The avatar's sprite tree and attributes from attach to detach, its script
// calls, look changes, the manager's hide rules and touch tests, with real
// avatars.

#include "avatarfixture.h"
#include "logcapture.h"

using namespace worldtest;
using cocos2d::Value;

namespace {

// Records the replayed statuses and buffs, and reaches the body listener.
class ReplayAvatar : public PixesAvatar
{
public:
    using PixesAvatar::onBodyAnimateEvent;
    using PixesAvatar::PixesAvatar;

    // Neither override calls its base, so a replayed status or buff is logged without being
    // applied. The cast cuts the duration to a whole number, so a dura of 2.5 is logged as 2.
    void handleStatusChange(int id, double dura, int param) override
    {
        lines.push_back("status " + std::to_string(id) + " " + std::to_string(int(dura)) + " " + std::to_string(param));
    }
    void handleBuffChange(int buffId) override { lines.push_back("buff " + std::to_string(buffId)); }

    // Both overrides append here, so the order of the entries shows statuses against buffs as well
    // as ids within each.
    std::vector<std::string> lines;
};

} // namespace

class AvatarModelTest : public AvatarTest
{
};

TEST_F(AvatarModelTest, AttachBuildsTheTreeAndTakesCellDirectionAndLookClass)
{
    // One avatar type with its look and the values attach should give it. The humanoid and
    // creature fields are compared directly with attributes, so they are 0 or 1 rather than bool.
    struct Case {
        int type;
        int body;
        bool shadowPart;
        int humanoid;
        int creature;
        float nameScale;
    };
    const Case cases[] = {
        {501, 10, true, 1, 0, 0.8f},  {999, 10, true, 1, 0, 0.8f},  {502, 30001, false, 0, 1, 0.7f},
        {500, 10, false, 1, 0, 0.8f}, {504, 10, false, 1, 0, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The last argument sets record attribute 9, the facing, to 3. Attribute 5 of the avatar
        // must pick it up at attach.
        PixesAvatar* avatar = addAvatar(7, c.type, 5, 6, Looks{c.body}, {{9, Value(3)}});
        cocos2d::Sprite* root = avatar->getSprite();
        ASSERT_NE(nullptr, root);
        EXPECT_EQ(layer, root->getParent());
        EXPECT_EQ(cellPixel(5, 6), root->getPosition());
        // The cell is kept twice: attributes 3 and 6 both take x, 4 and 7 both take y. Using cell
        // (5, 6) with unequal coordinates makes a swapped pair show up.
        for (unsigned index : {3u, 6u}) EXPECT_EQ(5, avatar->PAttr(index));
        for (unsigned index : {4u, 7u}) EXPECT_EQ(6, avatar->PAttr(index));
        EXPECT_EQ(3, avatar->PAttr(5));
        // Standing, creature looks face attribute 9, humanoid ones keep their facing.
        avatar->setPAttr(5, 6);
        // Attribute 5 was moved from 3 to 6 first, because otherwise a kept facing and one taken
        // again from the record would both read 3.
        avatar->doIdle();
        EXPECT_EQ(c.humanoid ? 6 : 3, avatar->PAttr(5));
        EXPECT_EQ(1, avatar->PAttr(13));
        EXPECT_EQ(c.humanoid, avatar->PAttr(14));
        EXPECT_EQ(c.creature, avatar->PAttr(10));
        EXPECT_EQ(c.creature, avatar->PAttr(11));

        AnimateSprite* shadow = avatar->getShadowSprite();
        EXPECT_EQ(root, shadow->getParent());
        EXPECT_EQ("shadow", shadow->getName());
        EXPECT_EQ(-10, shadow->getLocalZOrder());
        EXPECT_EQ(cocos2d::Vec2(0.5f, 0.2f), shadow->getAnchorPoint());
        EXPECT_EQ(cocos2d::Vec2(24.0f, -16.0f), shadow->getPosition());
        EXPECT_EQ(10, avatar->getNameSprite()->getLocalZOrder());
        EXPECT_FLOAT_EQ(c.nameScale, avatar->getNameSprite()->getScale());
        EXPECT_NE(nullptr, avatar->getDressSprite(0));
        // Part 4 exists for types 501 and 999 and not for the other three, even where the body
        // look is the same 10.
        EXPECT_EQ(c.shadowPart, avatar->getDressSprite(4) != nullptr);
        // The next case adds its avatar under the same id 7, so this one has to go first.
        NetClient::getInstance()->remNetGhostByID(7);
    }
}

TEST_F(AvatarModelTest, DeadAtAttachSetsTheDiedFlagAndHidesCreatureLooks)
{
    // The type doubles as the ghost id, which lets the four avatars stand side by side. Attribute
    // 26 is true before attach, so this covers arriving dead, not dying later.
    for (int type : {500, 501, 502, 504}) {
        SCOPED_TRACE(type);
        PixesAvatar* avatar = addAvatar(type, type, 5, 5, Looks{type == 502 ? 30001 : 10}, {{26, Value(true)}});
        // Type 500 keeps the flag at 0 although its record says dead.
        EXPECT_EQ(type == 500 ? 0 : 1, avatar->PAttr(8));
        // Every type but players starts with a creature look until the first look refresh.
        EXPECT_EQ(type == 501 || type == 500, avatar->getSprite()->isVisible());
    }
    // Attribute 2 holds the running action. 7 is also what doIdle picks for a dead avatar in the
    // death animation test below.
    EXPECT_EQ(7, GhostManager::getInstance()->getPixesAvatarByID(502)->PAttr(2));
}

TEST_F(AvatarModelTest, AttachCallsTheScriptsAndReplaysStatusesThenBuffsInIdOrder)
{
    // The recorders must be in place before the ghost is added, since attach calls these scripts
    // while addGhost is still running.
    recordCalls("check_touch_pos", 1);
    recordCalls("show_monster_title");
    recordEvent(5);
    NetClient* client = NetClient::getInstance();
    // Id 9 is entered before 3, and buff 20 before 11 below, so a replay in order of entry would
    // fail the comparison.
    client->statusInfo[7][9] = {{"id", Value(9)}, {"dura", Value(2.5)}, {"param", Value(4)}};
    client->statusInfo[7][3] = {{"id", Value(3)}, {"dura", Value(8)}, {"param", Value(1)}};
    client->buffInfo[7][20] = {{"buffid", Value(20)}, {"opcode", Value(1)}};
    client->buffInfo[7][11] = {{"buffid", Value(11)}, {"opcode", Value(1)}};
    ReplayAvatar* replay = nullptr;
    // The manager takes ownership of the avatar, so the lambda keeps a plain pointer on the side
    // to read the log through.
    GhostManager::getInstance()->setGhostFactory([&replay](int16_t, NetGhost* ghost) -> std::unique_ptr<PixesGhost> {
        auto made = std::make_unique<ReplayAvatar>(ghost);
        replay = made.get();
        return made;
    });
    NetGhost* record = addGhost(7, 501, 5, 5);
    ASSERT_NE(nullptr, replay);
    // The duration 2.5 of status 9 appears as 2 because the recorder truncates it.
    EXPECT_EQ((std::vector<std::string>{"status 3 8 1", "status 9 2 4", "buff 11", "buff 20"}), replay->lines);
    EXPECT_TRUE(record->NetAttr(NetGhost::ATTR_TOUCH_BY_PIXELS).asBool());
    ASSERT_EQ(1u, callsTo("check_touch_pos").size());
    EXPECT_EQ(501, callsTo("check_touch_pos")[0].args[0].number);
    EXPECT_TRUE(callsTo("show_monster_title").empty());

    // Event 5 does not come from attach itself. It is raised once during the frames that follow,
    // here within 0.2 s.
    EXPECT_TRUE(callsTo("event5").empty());
    runFor(0.2f, 0.05f);
    ASSERT_EQ(1u, callsTo("event5").size());
    EXPECT_EQ(7, callsTo("event5")[0].args[0].number);

    // With the factory cleared the manager makes its ordinary avatars again, so avatar 8 is a
    // plain one and gets the title call that type 501 did not.
    GhostManager::getInstance()->setGhostFactory(nullptr);
    addAvatar(8, 502, 6, 6, Looks{30001});
    const auto titles = callsTo("show_monster_title");
    ASSERT_EQ(1u, titles.size());
    EXPECT_EQ(8, titles[0].args[0].number);
    EXPECT_EQ(GhostManager::getInstance()->getPixesAvatarByID(8)->getNameSprite(), titles[0].args[1].object);
    // The script receives the name sprite as an engine object, so the type name pushed with it
    // matters as much as the pointer.
    EXPECT_EQ("cc.Sprite", titles[0].args[1].text);
}

TEST_F(AvatarModelTest, ASecondAttachIsRefusedAndDetachIsSafeTwice)
{
    PixesAvatar* avatar = addAvatar(7, 501, 5, 5);
    cocos2d::Sprite* root = avatar->getSprite();
    // Counted with the avatar's root already in the layer. A second root would raise the count,
    // and a full detach lowers it by exactly one.
    const ssize_t children = layer->getChildrenCount();
    {
        // One matching log line satisfies the check for both calls, so the child count and the
        // unchanged root below are what prove that neither attach took effect.
        testsupport::LogCapture log;
        avatar->attach(layer);
        avatar->attach(nullptr);
        EXPECT_TRUE(log.contains("PixesAvatar::attach"));
    }
    EXPECT_EQ(children, layer->getChildrenCount());
    EXPECT_EQ(root, avatar->getSprite());

    avatar->detach();
    // The second call must find nothing left to remove, or the layer would lose more than the one
    // child counted below.
    avatar->detach();
    EXPECT_EQ(nullptr, avatar->getSprite());
    EXPECT_EQ(children - 1, layer->getChildrenCount());
    // Refusal depends on being attached at the moment, not on having been attached before, so
    // attach works again after detach.
    avatar->attach(layer);
    EXPECT_TRUE(avatar->isAttached());
    EXPECT_EQ(children, layer->getChildrenCount());
}

TEST_F(AvatarModelTest, TheDeathAnimationHoldsItsLastFrame)
{
    PixesAvatar* avatar = addAvatar(7, 502, 5, 5, Looks{30001});
    // The record's dead attribute and the avatar's own flag 8 are both set before doIdle, which
    // then chooses action 7 instead of standing.
    recordOf(avatar)->setNetAttr(NetGhost::ATTR_DEAD, true);
    avatar->setPAttr(8, 1);
    avatar->doIdle();
    ASSERT_EQ(7, avatar->PAttr(2));
    AnimateSprite* body = avatar->getDressSprite(0);
    runFor(1.0f, 0.05f);
    EXPECT_FALSE(body->isStart());
    // Frames count from 0, so 5 is the sixth and last one. The animation has stopped there without
    // going back to frame 0.
    EXPECT_EQ(5, body->getCurrFrame());
    runFor(0.5f, 0.05f);
    // A stopped body must keep its texture, since a corpse that lost it would vanish. The draw
    // check after the next frame confirms it.
    EXPECT_NE(nullptr, body->getTexture());
    frame();
    EXPECT_EQ(1u, drawnParts(avatar).size());
}

TEST_F(AvatarModelTest, TheBodyListenerWithoutARecordDoesNothing)
{
    ReplayAvatar* replay = nullptr;
    GhostManager::getInstance()->setGhostFactory([&replay](int16_t, NetGhost* ghost) -> std::unique_ptr<PixesGhost> {
        auto made = std::make_unique<ReplayAvatar>(ghost);
        replay = made.get();
        return made;
    });
    auto record = makeRecord(7, 502, 5, 5);
    // Look 30099 yields no animation record for the body, which the assertion on getPartInfo(0)
    // confirms before the listener is called.
    record->setNetAttr(2, 30099);
    NetClient::getInstance()->addNetGhost(record.release(), 7);
    ASSERT_NE(nullptr, replay);
    ASSERT_EQ(nullptr, replay->getPartInfo(0));
    replay->setPAttr(2, 7);
    // Sent in the dead action, 7. Nothing is checked after it, so the test here is that the call
    // returns without a record to read.
    replay->onBodyAnimateEvent(replay->getDressSprite(0), ANIMATE_EVENT_FRAME, -1);
    // Starts at 1 so that the clearing is visible: the next event sets attribute 16 back to 0 even
    // though the part has no record.
    replay->setPAttr(16, 1);
    replay->onBodyAnimateEvent(replay->getDressSprite(0), -1, 0);
    EXPECT_EQ(0, replay->PAttr(16));
}

TEST_F(AvatarModelTest, LookChangesMakeAndRemovePartSprites)
{
    PixesAvatar* avatar = addAvatar(7, 501, 5, 5, Looks{10, 20, 30, 40});
    NetGhost* record = recordOf(avatar);
    EXPECT_EQ(nullptr, avatar->getDressSprite(1)); // mounted: no weapon
    EXPECT_NE(nullptr, avatar->getDressSprite(2));

    // Attribute 4 is the look behind part 2. Taking it away removes that sprite and, in the same
    // refresh, brings the weapon back.
    record->setNetAttr(4, 0);
    avatar->handleAvatarChange();
    EXPECT_EQ(nullptr, avatar->getDressSprite(2));
    EXPECT_NE(nullptr, avatar->getDressSprite(1));
    // Sheet numbers are the look times 100 plus the action: weapon look 20 standing gives 20 * 100
    // + 0 = 2000.
    EXPECT_EQ("weapon/2000.png", keyOf(avatar, 1));

    avatar->setHideWing(true);
    EXPECT_NE(nullptr, avatar->getDressSprite(3)); // takes effect at the next look change
    avatar->handleAvatarChange();
    EXPECT_EQ(nullptr, avatar->getDressSprite(3));

    record->setNetAttr(55, 50);
    avatar->handleAvatarChange();
    ASSERT_NE(nullptr, avatar->getDressSprite(5));
    record->setNetAttr(55, 0);
    // Brings the wing back at the next refresh, so that part 3 exists when the check without a map
    // needs it.
    avatar->setHideWing(false);
    avatar->handleAvatarChange();
    // Without a map nothing of parts 5 to 8 or the wing is removed.
    record->setNetAttr(5, 0);
    // The wing look is already 0 at this point, so with a map the refresh would drop part 3. The
    // map has to go before the refresh runs.
    NetClient::getInstance()->changeMap(nullptr);
    avatar->handleAvatarChange();
    EXPECT_NE(nullptr, avatar->getDressSprite(3));
    // The weapon is not covered by that exception: with its look at 0, part 1 goes even without a
    // map.
    record->setNetAttr(3, 0);
    avatar->handleAvatarChange();
    EXPECT_EQ(nullptr, avatar->getDressSprite(1));
}

TEST_F(AvatarModelTest, TheManagersHideChainActsOnRealAvatars)
{
    GhostManager* manager = GhostManager::getInstance();
    // Both settings are made before the player exists. The wing setting reaches the newcomer,
    // while hiding all players does not, so its body is still drawn.
    manager->setHideWing(true);
    manager->setHideAllPlayer(true);
    PixesAvatar* player = addAvatar(7, 501, 5, 5, Looks{10, 0, 0, 40});
    EXPECT_EQ(nullptr, player->getDressSprite(3));
    EXPECT_TRUE(player->getDressSprite(0)->isVisible());
    frame();
    EXPECT_EQ(1u, drawnParts(player).size());
    manager->setHideWing(false);
    manager->setHideAllPlayer(false);

    // Unlike the player setting, this one also holds for a monster that arrives after it was made.
    manager->setHideMonster(true);
    PixesAvatar* monster = addAvatar(8, 502, 6, 6, Looks{30001});
    EXPECT_FALSE(monster->getSprite()->isVisible());
    frame();
    EXPECT_TRUE(drawnParts(monster).empty());
    manager->setHideMonster(false);
    EXPECT_TRUE(monster->getSprite()->isVisible());

    // The monster was there before this setting and the slave arrives after it, so the two checks
    // cover both cases.
    manager->setHideShadow(true);
    PixesAvatar* slave = addAvatar(9, 504, 7, 7);
    EXPECT_FALSE(slave->getShadowSprite()->isVisible());
    EXPECT_FALSE(monster->getShadowSprite()->isVisible());
    // With the player already present the setting acts at once, and it hides the body sprite.
    manager->setHideAllPlayer(true);
    EXPECT_FALSE(player->getDressSprite(0)->isVisible());
    manager->setHideAllPlayer(false);
    EXPECT_TRUE(player->getDressSprite(0)->isVisible());
}

TEST_F(AvatarModelTest, TouchHitsSixtyPixelsAboveTheShadowAndPixelsAskTheScript)
{
    PixesAvatar* monster = addAvatar(7, 502, 5, 5, Looks{30001});
    AnimateSprite* shadow = monster->getShadowSprite();
    const cocos2d::Size size = shadow->getContentSize();
    // A shadow without a size would put both test points in meaningless places, so stop here
    // rather than fail confusingly later.
    ASSERT_GT(size.width, 0.0f);
    // Local y runs up from the shadow's bottom edge, so height + 59 lies 59 pixels above its top.
    // The two points sit one pixel either side of the limit of 60.
    const cocos2d::Vec2 inside = shadow->convertToWorldSpace(cocos2d::Vec2(size.width / 2, size.height + 59.0f));
    const cocos2d::Vec2 above = shadow->convertToWorldSpace(cocos2d::Vec2(size.width / 2, size.height + 61.0f));
    EXPECT_TRUE(monster->handleTouch(inside));
    EXPECT_FALSE(monster->handleTouch(above));
    EXPECT_EQ(7, GhostManager::getInstance()->isTouchGhost(inside, 0));

    // Type 999 refuses a touch even on its own shadow, the point that would be surest to hit on
    // another avatar.
    PixesAvatar* own = addAvatar(9, 999, 5, 5);
    EXPECT_FALSE(own->handleTouch(own->getShadowSprite()->convertToWorldSpace(cocos2d::Vec2(2, 2))));

    // Set up after the monster attached and before avatar 8 does, so avatar 8 is the one that asks
    // check_touch_pos and becomes touchable by pixels.
    recordCalls("handleTouchPixels", 1);
    recordCalls("check_touch_pos", 1);
    PixesAvatar* byPixels = addAvatar(8, 501, 12, 12);
    AnimateSprite* body = byPixels->getDressSprite(0);
    const cocos2d::Vec2 onBody = body->convertToWorldSpace(cocos2d::Vec2(3.0f, 5.0f));
    // Avatar 7 is still found by its shadow area, without a script call.
    EXPECT_EQ(7, GhostManager::getInstance()->isTouchGhost(inside, 0));
    EXPECT_TRUE(callsTo("handleTouchPixels").empty());

    EXPECT_EQ(8, GhostManager::getInstance()->isTouchGhost(onBody, 0));
    const auto calls = callsTo("handleTouchPixels");
    ASSERT_EQ(1u, calls.size());
    // The script gets the body look, then the touched point in the body sprite's own coordinates,
    // the same (3, 5) converted to world space above.
    EXPECT_EQ(10, calls[0].args[0].number);
    EXPECT_EQ(3, calls[0].args[1].number);
    EXPECT_EQ(5, calls[0].args[2].number);
}
