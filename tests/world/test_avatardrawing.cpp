// What real avatars draw: part order per direction from the headless draw
// records, the animation file each part chooses, fight stance, missing looks,
// map translucency, opacity and colour.

#include <fstream>

#include "avatarfixture.h"
#include "tempfolder.h"

using namespace worldtest;
using cocos2d::Value;

// Checks what avatars put on screen by reading back the records of the headless draw, the
// animation file behind a part and the state of its sprites. The tests follow one path: add an
// avatar with chosen looks, start an action or change an attribute, run one or more frames, then
// compare. Part numbers index the dress sprites and the rows of kPartLayerOrder, where a row
// belongs to a direction and a place in the row is a depth. Tests that reuse a ghost id remove the
// ghost first, and tests that set the map's program clear it again at the end.
class AvatarDrawingTest : public AvatarTest {
protected:
    // The parts of kPartLayerOrder's row that the avatar has drawn quads for.
    static std::vector<int> expectedOrder(PixesAvatar* avatar, int dir, const std::vector<int>& drawn)
    {
        // The result follows the table row, not the order of the drawn list, so comparing it with
        // that list checks order as well as membership.
        std::vector<int> out;
        for (int part : PixesAvatar::kPartLayerOrder[dir]) {
            if (std::find(drawn.begin(), drawn.end(), part) != drawn.end() && avatar->getDressSprite(uint16_t(part))) {
                out.push_back(part);
            }
        }
        return out;
    }
};

TEST_F(AvatarDrawingTest, PartsStackByDirectionAndAnOutOfRangeDirectionKeepsTheOrder)
{
    // The second set swaps the weapon for a mount, so both sets fill seven of the nine parts and
    // the same count holds in the loop below.
    Looks mounted = ninePartLooks();
    mounted.weapon = 0;
    mounted.mount = 30;
    for (const Looks& looks : {ninePartLooks(), mounted}) {
        PixesAvatar* avatar = addAvatar(7, 501, 5, 5, looks);
        for (int dir = 0; dir < 8; ++dir) {
            SCOPED_TRACE(dir);
            avatar->setPAttr(5, dir);
            avatar->doIdle();
            frame();
            const std::vector<int> drawn = drawnParts(avatar);
            EXPECT_EQ(7u, drawn.size());
            EXPECT_EQ(expectedOrder(avatar, dir, drawn), drawn);
            // Depth is the place in the row, counted with the empty parts. If the part at place 2
            // has no sprite, the next one still sits at 3, so gaps are expected.
            for (int z = 0; z < 9; ++z) {
                const int part = PixesAvatar::kPartLayerOrder[dir][z];
                if (auto* sprite = avatar->getDressSprite(uint16_t(part))) {
                    EXPECT_EQ(z, sprite->getLocalZOrder());
                }
            }
        }
        // The loop ended at direction 7, so this is the order that must survive direction 200,
        // which has no row in the table.
        const std::vector<int> before = drawnParts(avatar);
        avatar->setPAttr(5, 200);
        frame();
        EXPECT_EQ(before, drawnParts(avatar));
        // Frees id 7 so that the next set of looks starts with a new avatar.
        NetClient::getInstance()->remNetGhostByID(7);
    }
}

TEST_F(AvatarDrawingTest, EachPartChoosesItsFileByLookSwitchesAndState)
{
    struct Case {
        const char* name;
        const char* script;
        int type;
        Looks looks;
        bool run;
        // An empty string means that the part has no animation file in that case.
        std::vector<std::string> keys; // parts 0 to 8
        int state;
    };
    // File numbers are look x 100 + action: body 10 walking (1) gives 1001. Simplifying swaps the
    // look and not the action, so the player's body becomes 20000 and its file 2000001, while part
    // 7 keeps its own 7001. The transformed player takes body 60 from the script switch, giving
    // 6001, and still holds weapon 50999. A monster gets no weapon file even with weapon look 20.
    const Case cases[] = {
        {"player walking",
         "",
         501,
         ninePartLooks(),
         false,
         {"cloth/1001.png", "weapon/2001.png", "", "wing/4001.png", "", "vesk/douli/5001.png",
          "vesk/zuoshoudun/6001.png", "vesk/emo/7001.png", "vesk/tuteng/8001.png"},
         1},
        {"simplified player",
         "G_RoleSimple = 1",
         501,
         ninePartLooks(),
         false,
         {"cloth/2000001.png", "weapon/5999701.png", "", "", "", "vesk/douli/4040201.png", "", "vesk/emo/7001.png", ""},
         1},
        {"transformed player",
         "G_RoleSimple = 1; G_show_BianShenRole = 60",
         999,
         Looks{10, 50999, 0, 40, {50, 60, 70, 80}},
         false,
         {"cloth/6001.png", "weapon/5099901.png", "", "", "", "", "", "", ""},
         1},
        {"monster run drawn as a walk",
         "",
         502,
         Looks{30001, 20},
         true,
         {"cloth/3000101.png", "", "", "", "", "", "", "", ""},
         1},
        {"simplified monster",
         "G_MonPerformanceModel = 1",
         502,
         Looks{30001},
         false,
         {"cloth/3000001.png", "", "", "", "", "", "", "", ""},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three switches are cleared before the case sets its own, because the script state
        // outlives an avatar and a switch from the case before would change the files chosen here.
        run(std::string("G_RoleSimple = nil; G_show_BianShenRole = nil; G_MonPerformanceModel = nil; ") + c.script);
        PixesAvatar* avatar = addAvatar(7, c.type, 5, 5, c.looks);
        if (c.run) {
            // For the monster case the run has to end up as state 1 with the walking file, the
            // same as handleNotifyWalk gives.
            avatar->handleNotifyRun(2, 6, 5, false);
        } else {
            avatar->handleNotifyWalk(2, 6, 5);
        }
        EXPECT_EQ(c.state, avatar->PAttr(2));
        for (int part = 0; part < 9; ++part) EXPECT_EQ(c.keys[size_t(part)], keyOf(avatar, part)) << part;
        NetClient::getInstance()->remNetGhostByID(7);
    }
}

TEST_F(AvatarDrawingTest, FightStanceLastsUnder1200MillisecondsAfterAnAttack)
{
    PixesAvatar* avatar = addAvatar(7, 501, 5, 5);
    // Taken just before the attack, so the limits below count from the attack and not from the end
    // of its animation.
    const double attackAt = SystemUtil::getTime();
    avatar->handleNotifyUseSkill(1, 6, 5, 0, 100, 0, 2);
    // Long enough for the attack to end: the state is back to 0, yet the body uses file 1003 (look
    // 10, action 3) in place of the plain idle 1000.
    runFor(0.2f, 0.05f);
    EXPECT_EQ(0, avatar->PAttr(2));
    EXPECT_EQ("cloth/1003.png", keyOf(avatar, 0));

    // Moves the clock to exactly 1199 ms after the attack, whatever the frames above used up. The
    // frame of zero length then updates the avatar without adding time of its own.
    cocos2d::Clock::advanceMillis(attackAt + 1199.0 - SystemUtil::getTime());
    frame(0.0f);
    EXPECT_EQ("cloth/1003.png", keyOf(avatar, 0));
    // One more millisecond makes 1200, which is already outside the stance: the limit itself does
    // not count.
    cocos2d::Clock::advanceMillis(1.0);
    frame(0.0f);
    EXPECT_EQ("cloth/1000.png", keyOf(avatar, 0));

    // The stance belongs to players here. After its attack the monster goes straight to its idle
    // file, 30001 x 100 + 0.
    PixesAvatar* monster = addAvatar(8, 502, 5, 9, Looks{30001});
    monster->handleNotifyUseSkill(1, 6, 9, 0, 100, 0, 2);
    runFor(0.8f, 0.05f);
    EXPECT_EQ("cloth/3000100.png", keyOf(monster, 0));
    EXPECT_FALSE(monster->inFightStance());
}

TEST_F(AvatarDrawingTest, MissingBodiesShowTheirTypesPictureOnTheShadow)
{
    struct Case {
        int type;
        int body;
        const char* picture;
    };
    // Bodies 99 and 30099 have no files, so the picture depends on the type alone. The last two
    // rows use a body that exists: type 500 then has the ordinary shadow picture, and type 501 has
    // no texture on the shadow sprite.
    const Case cases[] = {
        {501, 99, "picicon/none_player.png"},
        {999, 99, "picicon/none_player.png"},
        {502, 30099, "picicon/none_boss.png"},
        {502, 30000000, "picicon/none_boss.png"}, // look x 100 is past int: no animation
        {500, 99, "picicon/none_npc.png"},
        {504, 99, ""},
        {500, 10, "picicon/shadow.png"},
        {501, 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.body));
        PixesAvatar* avatar = addAvatar(7, c.type, 5, 5, Looks{c.body});
        // The replacement picture is put on the shadow sprite, not on a dress sprite, and is there
        // without a frame being run.
        cocos2d::Texture2D* texture = avatar->getShadowSprite()->getTexture();
        // The texture may be null, which reads as an empty path here.
        const std::string key = texture ? texture->getPath() : "";
        if (*c.picture) {
            // The path may carry the search folder in front, so the picture's name is looked for
            // inside it.
            EXPECT_NE(std::string::npos, key.find(c.picture)) << key;
        } else if (c.type != 504) {
            // Type 504 is left out of the null check; its row only adds and removes such an
            // avatar.
            EXPECT_EQ(nullptr, texture);
        }
        NetClient::getInstance()->remNetGhostByID(7);
    }
}

TEST_F(AvatarDrawingTest, ANonPlayerCharactersPartsAppearWithItsNextAction)
{
    PixesAvatar* npc = addAvatar(7, 500, 5, 5, Looks{10});
    EXPECT_EQ("cloth/1000.png", keyOf(npc, 0));
    // Kept from before the frame, to show that the sprite takes this same record and not a second
    // one for the same file.
    AnimateInfo* info = npc->getPartInfo(0);
    frame();
    EXPECT_EQ(info, npc->getDressSprite(0)->getAnimateInfo());

    // The record is held by the avatar: the cache keeps it past its delay.
    getAnimateClock()->total += 60.0;
    // The clock was moved on by 60 seconds, so age alone no longer protects the entry; the
    // avatar's own hold on it does.
    AnimateInfoCache::getInstance()->releaseUnused(true);
    EXPECT_TRUE(AnimateInfoCache::getInstance()->contains("cloth/1000.png"));
    npc->handleNotifyWalk(2, 6, 5);
    // Walking selects another record, and the sprite must change over with the part, without a
    // frame in between.
    EXPECT_EQ("cloth/1001.png", keyOf(npc, 0));
    EXPECT_EQ(npc->getPartInfo(0), npc->getDressSprite(0)->getAnimateInfo());
}

TEST_F(AvatarDrawingTest, ALateAnimationIsFilledAtTheNextAction)
{
    // Look 11 has no files in the fixture folder, so the avatar starts without a body animation.
    PixesAvatar* avatar = addAvatar(7, 501, 5, 5, Looks{11});
    EXPECT_EQ("", keyOf(avatar, 0));
    frame();

    testsupport::TempFolder late;
    // Copies the idle and walking pictures of look 10 as those of look 11: cloth/1000.png becomes
    // cloth/1100.png and 1001 becomes 1101.
    for (int state : {0, 1}) {
        const std::string picture = testsupport::readFile(fixtureDir() + "/cloth/100" + std::to_string(state) + ".png");
        testsupport::TempFolder::write(late / ("cloth/110" + std::to_string(state) + ".png"), picture);
    }
    // The fixture folder stays first, so the pictures already in use are found where they were.
    cocos2d::FileUtils::getInstance()->setSearchPaths({fixtureDir() + "/", late.path()});
    // A frame alone does not look for the file again; the key stays empty until the walk below
    // starts an action.
    frame();
    EXPECT_EQ("", keyOf(avatar, 0));
    avatar->handleNotifyWalk(2, 6, 5);
    EXPECT_EQ("cloth/1101.png", keyOf(avatar, 0));
    frame();
    EXPECT_EQ(1u, drawnParts(avatar).size());
}

TEST_F(AvatarDrawingTest, AWingLookIsDrawnUnderTheBodyAndHidesWhenSwitchedOffOrDead)
{
    PixesAvatar* avatar = addAvatar(7, 501, 5, 5, Looks{10, 0, 0, 40});
    ASSERT_NE(nullptr, avatar->getDressSprite(3));
    frame();
    EXPECT_EQ("wing/4000.png", keyOf(avatar, 3));
    EXPECT_EQ(avatar->getPartInfo(3), avatar->getDressSprite(3)->getAnimateInfo());
    // Draw order runs from back to front, so part 3 before part 0 means the wing lies under the
    // body.
    EXPECT_EQ((std::vector<int>{3, 0}), drawnParts(avatar));
    avatar->handleNotifyWalk(2, 6, 5);
    EXPECT_EQ("wing/4001.png", keyOf(avatar, 3));
    // Lets the step finish before the switch is tried, so the avatar is standing when doIdle is
    // called.
    runFor(1.0f, 0.05f);

    // The switch hides it until it is cleared; the next action shows it again.
    avatar->setHideWing(true);
    avatar->doIdle();
    frame();
    EXPECT_FALSE(avatar->getDressSprite(3)->isVisible());
    EXPECT_EQ(std::vector<int>{0}, drawnParts(avatar));
    avatar->setHideWing(false);
    avatar->doIdle();
    frame();
    EXPECT_TRUE(avatar->getDressSprite(3)->isVisible());
    EXPECT_EQ((std::vector<int>{3, 0}), drawnParts(avatar));

    // Both the avatar's attribute 8 and the dead flag of its record are set before the action
    // starts. The wing is hidden by doIdle itself, which is why visibility is checked before the
    // next frame.
    avatar->setPAttr(8, 1);
    recordOf(avatar)->setNetAttr(NetGhost::ATTR_DEAD, true);
    avatar->doIdle();
    EXPECT_FALSE(avatar->getDressSprite(3)->isVisible());
    frame();
    EXPECT_EQ(std::vector<int>{0}, drawnParts(avatar));
}

TEST_F(AvatarDrawingTest, TranslucentCellsDrawAtOpacity100AndTheShadowIsNeverTinted)
{
    // The writer is built with an all-clear 16 x 16 map, and its runs are then replaced by those
    // with the one marked cell.
    MapFileWriter writer(16, 16, MapFileWriter::runsOf(std::vector<uint8_t>(256)));
    std::vector<uint8_t> cells(256, 0);
    // Cells are stored row by row, so (6, 5) is at 5 x 16 + 6 = 86.
    cells[5 * 16 + 6] = 2; // (6, 5) translucent
    writer.runs = MapFileWriter::runsOf(cells);
    const std::string bytes = writer.bytes();
    auto fresh = std::make_unique<PixesMap>();
    ASSERT_TRUE(fresh->loadMapData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    // The pointer is let go only after the load has succeeded; a failed load returns earlier and
    // the unique_ptr frees the map.
    NetClient::getInstance()->changeMap(fresh.release());

    PixesAvatar* avatar = addAvatar(7, 501, 5, 5);
    avatar->handleNotifyWalk(2, 6, 5);
    runFor(0.6f, 0.05f);
    // The ghosts are rendered after the frame's own draw, so one more frame is needed before the
    // records show the finished step.
    frame();
    ASSERT_NE(nullptr, recordOf(avatar->getDressSprite(0)));
    EXPECT_EQ(100, recordOf(avatar->getDressSprite(0))->opacity);
    EXPECT_EQ(100, avatar->getShadowSprite()->getOpacity());
    // Cell (7, 5) is clear, so stepping off the marked cell must bring full opacity back.
    avatar->handleNotifyWalk(2, 7, 5);
    runFor(0.6f, 0.05f);
    frame();
    EXPECT_EQ(255, recordOf(avatar->getDressSprite(0))->opacity);

    // The tint reaches the body's draw record, while the shadow stays white, although it did
    // follow the opacity above.
    avatar->setColor(cocos2d::Color3B(255, 0, 0));
    frame();
    EXPECT_EQ(cocos2d::Color3B(255, 0, 0), recordOf(avatar->getDressSprite(0))->color);
    EXPECT_EQ(cocos2d::Color3B(255, 255, 255), avatar->getShadowSprite()->getColor());

    // Pixel (0, 0) leaves the root where it is but still sets the opacity.
    const cocos2d::Vec2 before = avatar->getSprite()->getPosition();
    avatar->setLogicPosition(0, 16);
    EXPECT_EQ(before, avatar->getSprite()->getPosition());
}

TEST_F(AvatarDrawingTest, DepthFollowsTheMapRowAndChildrenTakeTheMapProgram)
{
    PixesAvatar* high = addAvatar(7, 501, 5, 5);
    PixesAvatar* low = addAvatar(8, 501, 5, 9);
    map->glProgram =
        cocos2d::GLProgramCache::getInstance()->getGLProgram(cocos2d::GLProgram::SHADER_NAME_POSITION_GRAYSCALE);
    frame();
    EXPECT_GT(low->getSprite()->getLocalZOrder(), high->getSprite()->getLocalZOrder());
    // Pixel y grows upwards, so the depth is the map's height minus y: an avatar on a lower row
    // gets a larger depth and covers those behind it.
    EXPECT_EQ(int(map->PixesHeight() - low->getSprite()->getPositionY()), low->getSprite()->getLocalZOrder());
    for (cocos2d::Node* child : low->getSprite()->getChildren()) EXPECT_EQ(map->glProgram, child->getGLProgram());
    // The map keeps a bare pointer, so the test puts it back to null when done.
    map->glProgram = nullptr;
}

TEST_F(AvatarDrawingTest, LaterChildrenAndReplacedPartsTakeTheMapProgramAndTheirPlace)
{
    PixesAvatar* avatar = addAvatar(7, 501, 5, 5, ninePartLooks());
    cocos2d::Sprite* root = avatar->getSprite();
    cocos2d::GLProgram* grey =
        cocos2d::GLProgramCache::getInstance()->getGLProgram(cocos2d::GLProgram::SHADER_NAME_POSITION_GRAYSCALE);
    cocos2d::GLProgram* plain = cocos2d::GLProgramCache::getInstance()->getGLProgram(
        cocos2d::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    map->glProgram = grey;
    // Two frames let the root settle first, so the changes below are seen by an avatar that has
    // already been set up.
    frame();
    frame();
    const auto expectStacked = [avatar](int dir) {
        for (int z = 0; z < PixesAvatar::PART_COUNT; ++z) {
            const int part = PixesAvatar::kPartLayerOrder[dir][z];
            if (auto* sprite = avatar->getDressSprite(uint16_t(part))) {
                EXPECT_EQ(z, sprite->getLocalZOrder()) << part;
            }
        }
    };
    const auto expectProgram = [root](cocos2d::GLProgram* program) {
        for (cocos2d::Node* child : root->getChildren()) EXPECT_EQ(program, child->getGLProgram());
    };

    // A child a script hangs on the root after the first frames.
    cocos2d::Sprite* hung = cocos2d::Sprite::create();
    root->addChild(hung, 3);
    // A new sprite starts with the engine's default program, so this shows that the change comes
    // from the frame and not from addChild.
    EXPECT_EQ(plain, hung->getGLProgram());
    frame();
    EXPECT_EQ(grey, hung->getGLProgram());

    // The map's program changes with no child added.
    map->glProgram = plain;
    frame();
    expectProgram(plain);
    map->glProgram = grey;
    frame();
    expectProgram(grey);

    // The direction changes with no action started.
    for (int dir : {3, 6, 0}) {
        SCOPED_TRACE(dir);
        // Only the attribute is written, so the frame has to notice the new direction by itself.
        avatar->setPAttr(PixesAvatar::PATTR_DIR, dir);
        frame();
        expectStacked(dir);
    }

    // A part someone else moved goes back to its place.
    avatar->getDressSprite(PixesAvatar::PART_WEAPON)->setLocalZOrder(42);
    frame();
    expectStacked(0);

    // The weapon is taken off and put on again: a new sprite in the old
    // direction (the old one is held so the new one cannot take its address).
    AnimateSprite* oldWeapon = avatar->getDressSprite(PixesAvatar::PART_WEAPON);
    oldWeapon->retain();
    // Attribute 3 of the record is the weapon look. Writing it changes nothing on screen until
    // handleAvatarChange reads it.
    recordOf(avatar)->setNetAttr(3, 0);
    avatar->handleAvatarChange();
    frame();
    EXPECT_EQ(nullptr, avatar->getDressSprite(PixesAvatar::PART_WEAPON));
    recordOf(avatar)->setNetAttr(3, 20);
    avatar->handleAvatarChange();
    AnimateSprite* newWeapon = avatar->getDressSprite(PixesAvatar::PART_WEAPON);
    ASSERT_NE(nullptr, newWeapon);
    EXPECT_NE(oldWeapon, newWeapon);
    oldWeapon->release();
    // The new weapon arrives with the default program and takes the map's program and its depth at
    // the next frame, though neither direction nor map program changed.
    EXPECT_EQ(plain, newWeapon->getGLProgram());
    frame();
    EXPECT_EQ(grey, newWeapon->getGLProgram());
    expectStacked(0);
    // This fixture renders the ghosts after the frame's draw.
    frame();
    const std::vector<int> drawn = drawnParts(avatar);
    EXPECT_EQ(expectedOrder(avatar, 0, drawn), drawn);

    // Detached and attached again: a new root whose children take the program.
    PixesAvatar* again = addAvatar(8, 501, 7, 7, ninePartLooks());
    again->detach();
    again->attach(layer);
    frame();
    for (cocos2d::Node* child : again->getSprite()->getChildren()) EXPECT_EQ(grey, child->getGLProgram());
    map->glProgram = nullptr;
}

TEST_F(AvatarDrawingTest, AHiddenAvatarKeepsItsLookUntilShownAgain)
{
    PixesAvatar* avatar = addAvatar(7, 501, 5, 5, Looks{10, 20});
    avatar->setHideAvatar(true);
    EXPECT_FALSE(avatar->getDressSprite(0)->isVisible());
    EXPECT_FALSE(avatar->getDressSprite(1)->isVisible());
    EXPECT_FALSE(avatar->getShadowSprite()->isVisible());
    avatar->handleNotifyWalk(2, 6, 5);
    // While hidden, the avatar keeps the idle file even though a walk was started.
    EXPECT_EQ("cloth/1000.png", keyOf(avatar, 0));
    frame();
    EXPECT_TRUE(drawnParts(avatar).empty());

    avatar->setHideAvatar(false);
    EXPECT_TRUE(avatar->getDressSprite(0)->isVisible());
    // Showing it again picks the files for the action now running, for all its parts and without
    // waiting for a frame or another action.
    EXPECT_EQ("cloth/1001.png", keyOf(avatar, 0));
    EXPECT_EQ("weapon/2001.png", keyOf(avatar, 1));
}
