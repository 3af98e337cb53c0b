// What buffs do to an avatar: tints, opacity, the action lock and effect
// animations, going on and coming off again, through the buff messages the
// client dispatches; and the named effects of addEffect.
#include "assets/animmanager.h"
#include "effectfiles.h"
#include "feedbackfixture.h"
#include "netmessagefixture.h"

using namespace worldtest;
using cocos2d::Color3B;

namespace {

// The table and picture are written under this number times 100, while buffs and addEffect name
// the effect by the number itself.
constexpr int EFFECT = 40001;

// Buffs go through the client's message handler, so these tests cover the path from a message to
// the sprite. Effect files are written for the test and found through an added search path.
class AvatarBuffsTest : public FeedbackTest, protected EffectFiles {
protected:
    void SetUp() override
    {
        FeedbackTest::SetUp();
        // The true puts the path in front, so the files written here are found before others of
        // the same name.
        cocos2d::FileUtils::getInstance()->addSearchPath(files.path(), true);
    }

    // Effect EFFECT of two frames, its picture cached.
    void addLoopEffect()
    {
        writeTable(EFFECT * 100, 2);
        writePicture(EFFECT * 100, ".png");
    }

    void TearDown() override
    {
        // These caches are shared and outlast a test; emptying them keeps one test's written
        // effect from being served to the next.
        AnimManager::getInstance()->remAllAnimate();
        CacheManager::getInstance()->releaseAll();
        director->getTextureCache()->removeAllTextures();
        FeedbackTest::TearDown();
    }

    static void dispatch(Msg& msg) { NetClient::getInstance()->handleNetMsg(msg.read()); }

    // A buff definition of the effect resource, drawn at zOrder, playing loops times (0: for ever).
    static void define(int buffId, int effres, int zOrder = 3, int loops = 0)
    {
        Msg msg(0x7FB1);
        // The handler reads the fields by position, so their order and widths must stay as they
        // are. The zeros only fill places these tests do not use.
        msg.i32(buffId).str("buff").str("icon");
        for (int i = 0; i < 5; ++i) msg.i32(0);
        msg.str("").i32(zOrder).i32(effres).i32(0).i32(0).i32(loops);
        dispatch(msg);
    }

    // Opcode 1 puts the buff on the avatar and 0 takes it off.
    static void change(int id, int buffId, int opcode)
    {
        Msg msg(0x7FB2);
        msg.i32(id).i32(buffId).i32(opcode).f64(1000.0);
        dispatch(msg);
    }

    static Color3B bodyColour(PixesAvatar* avatar)
    {
        return avatar->getDressSprite(PixesAvatar::PART_BODY)->getColor();
    }
};

// These resources act on the avatar itself instead of hanging a sprite: some tint, some lock
// actions, some do both. Taking the buff off returns the body to white, except for 88012, which
// leaves it red.
TEST_F(AvatarBuffsTest, EachOwnResourceTintsOrLocksWhileOnAndLetsGoWhenOff)
{
    struct Case {
        int effres;
        Color3B on;
        bool locks;
        Color3B off;
    };
    const Color3B white = Color3B::WHITE;
    const Case cases[] = {
        {88000, Color3B(0, 255, 0), false, white},
        {88001, Color3B(255, 0, 0), false, white},
        {88004, white, true, white},
        {88005, Color3B(85, 107, 47), true, white},
        {88007, Color3B(0, 0, 0), false, white},
        {88011, white, true, white},
        {88012, Color3B(255, 255, 0), false, Color3B(255, 0, 0)},
        {88013, Color3B(60, 179, 113), true, white},
        {88016, Color3B(255, 0, 0), false, white},
        {88024, Color3B(30, 144, 255), false, white},
    };
    PixesAvatar* ann = addAvatar(12, GHOST_TYPE_PLAYER, 3, 3);
    int buffId = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effres);
        define(++buffId, c.effres);
        change(12, buffId, 1);
        EXPECT_EQ(c.on, bodyColour(ann));
        EXPECT_EQ(c.locks, ann->isActionLocked());
        change(12, buffId, 0);
        EXPECT_EQ(c.off, bodyColour(ann));
        EXPECT_FALSE(ann->isActionLocked());
        // One avatar serves all rows, so the red left by 88012 must be cleared before the next
        // row.
        ann->setColor(white);
    }
}

// The change arrives while no avatar exists, so it can only be kept with the ghost. Attach builds
// the avatar and has to apply the lock and the tint from there.
TEST_F(AvatarBuffsTest, ABuffOnBeforeAttachIsAppliedByAttach)
{
    define(50, 88005);
    addGhost(12, GHOST_TYPE_PLAYER, 3, 3);
    GhostManager::getInstance()->detach();
    change(12, 50, 1);
    GhostManager::getInstance()->attach(layer);
    PixesAvatar* ann = GhostManager::getInstance()->getPixesAvatarByID(12);
    EXPECT_TRUE(ann->isActionLocked());
    EXPECT_EQ(Color3B(85, 107, 47), bodyColour(ann));
}

TEST_F(AvatarBuffsTest, AnyOtherResourceHangsItsEffectUnderItsNumberUntilTheBuffGoesOff)
{
    addLoopEffect();
    PixesAvatar* ann = addAvatar(12, GHOST_TYPE_PLAYER, 3, 3);
    define(60, EFFECT, 7);
    change(12, 60, 1);
    ASSERT_TRUE(ann->isEffect("40001"));
    std::vector<cocos2d::Node*> hung;
    for (cocos2d::Node* child : ann->getSprite()->getChildren()) {
        // The z order 7 from the definition, in place of the default 3, tells the effect's sprite
        // apart from the avatar's other children.
        if (child->getLocalZOrder() == 7) hung.push_back(child);
    }
    ASSERT_EQ(1u, hung.size());
    EXPECT_EQ(cocos2d::Vec2(24.0f, -16.0f), hung[0]->getPosition());
    // The same buff again keeps the one sprite.
    change(12, 60, 1);
    size_t count = 0;
    for (cocos2d::Node* child : ann->getSprite()->getChildren()) count += child->getLocalZOrder() == 7 ? 1 : 0;
    EXPECT_EQ(1u, count);
    change(12, 60, 0);
    EXPECT_FALSE(ann->isEffect("40001"));
    EXPECT_EQ(nullptr, hung[0]->getParent());
}

// An effect is listed under its name, and adding a listed name again does nothing. Listing and
// visibility are separate: a finite effect is shown but not listed, a veiled one is listed but not
// shown.
TEST_F(AvatarBuffsTest, NamedEffectsAreOnePerNameHiddenOnRequestAndOnlyLoopingOnesListed)
{
    addLoopEffect();
    PixesAvatar* ann = addAvatar(12, GHOST_TYPE_PLAYER, 3, 3);
    // The blood bar and name come first, so only effects change the count below.
    runFor(0.3f, 0.05f);
    const ssize_t before = ann->getSprite()->getChildrenCount();
    ann->addEffect("aura", EFFECT, 2, cocos2d::Vec2(1.0f, 2.0f), 4, 0, 4, false);
    ann->addEffect("aura", EFFECT, 2, cocos2d::Vec2(1.0f, 2.0f), 4, 0, 4, false);
    EXPECT_TRUE(ann->isEffect("aura"));
    EXPECT_EQ(before + 1, ann->getSprite()->getChildrenCount());

    // A finite effect is not listed: it takes itself off when it ends.
    ann->addEffect("flash", EFFECT, 2, cocos2d::Vec2::ZERO, 4, 1, 1, false);
    EXPECT_FALSE(ann->isEffect("flash"));
    EXPECT_EQ(before + 2, ann->getSprite()->getChildrenCount());
    runFor(1.0f, 0.05f);
    EXPECT_EQ(before + 1, ann->getSprite()->getChildrenCount());

    // With this Lua global set, a new effect is still created and listed, but its node starts
    // hidden.
    run("G_ShieldTitle = 1");
    ann->addEffect("veil", EFFECT, 2, cocos2d::Vec2::ZERO, 4, 0, 4, false);
    ASSERT_TRUE(ann->isEffect("veil"));
    cocos2d::Node* veil = ann->getSprite()->getChildren().back();
    EXPECT_FALSE(veil->isVisible());

    // Detaching empties the list, and an effect added afterwards is not taken up.
    ann->detach();
    EXPECT_FALSE(ann->isEffect("aura"));
    ann->addEffect("late", EFFECT, 2, cocos2d::Vec2::ZERO, 4, 0, 4, false);
    EXPECT_FALSE(ann->isEffect("late"));
}

} // namespace
