// Script code that changes what the world holds: a by-name hook takes the node
// it is handed off its parent or clears its children, a script clears the
// game scene, or the collector frees a world object the script made while the
// object's own timer is still on the native stack. The world goes on with
// the nodes it keeps, nothing that was removed is drawn, and under the
// sanitizer build nothing freed is touched.

#include <functional>
#include <string>
#include <vector>

#include "gamescenefixture.h"
#include "logcapture.h"
#include "world/pixeseffect.h"

using namespace worldtest;

namespace {

// Runs a table of script hooks, one test per row. A row's set-up builds the world and installs Lua
// code, its trigger drives the world, frames are played, and its check counts what the renderer
// recorded for the last frame. The Lua global hooked links script and test: hooks add to it, rows
// without a hook set it to 1, and the test fails if it is still 0. Rows are picked by index from a
// table that is built anew on each call.
constexpr int OBJECT = RemovalSceneTest::OBJECT;
constexpr int SCRIPT_AVATAR = 77;
constexpr int ICON = 123;
constexpr int EFFECT = 71;

class HeldNodeTest;

// Rows are brace-initialised in member order, so a new field belongs at the end with a default, as
// worldShown has.
struct Row {
    // Becomes the suffix of the test name, so it has to be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    // Makes the world and puts the row's script code in place.
    std::function<void(HeldNodeTest&)> setUp;
    // What happens after the set-up, before the frames played.
    std::function<void(HeldNodeTest&)> trigger;
    // Game time played after the trigger; frames the trigger plays itself come on top, so a row
    // using renamed runs 0.5 + 0.5 seconds.
    float seconds;
    // What the row checks of the last frame.
    std::function<void(HeldNodeTest&)> check;
    // Whether the ghost layer is still in the scene, so the bystander is drawn.
    bool worldShown = true;
};

std::vector<Row> rows();

// The game scene of the removal tests (the functions called by name answer
// 0, a monster stands by), with the blood bar's pictures cached.
class HeldNodeTest : public RemovalSceneTest, public ::testing::WithParamInterface<size_t> {
public:
    void SetUp() override
    {
        RemovalSceneTest::SetUp();
        for (const char* picture : {"picicon/blood_normal_bg.png", "picicon/blood_normal.png"}) addPicture(picture);
        // The hooks compute hooked + 1, which would be a Lua error on nil, so the counter needs a
        // number before the first call.
        run("hooked = 0");
        run("ghostLayer = cc.Director:getInstance():getRunningScene():getChildByName('shake_db'):getChildByName("
            "'map_alive')");
    }

    void TearDown() override
    {
        // Drops the scripts' references while the Lua state can still run code. The first
        // collection runs the finalizers of the userdata, the second frees the memory they held on
        // to.
        run("mine, fx, ghostLayer = nil, nil, nil collectgarbage('collect') collectgarbage('collect')");
        RemovalSceneTest::TearDown();
    }

    // The rows are lambdas outside the class and cannot reach the protected run(), so this opens
    // it to them.
    void script(const std::string& code) { run(code); }

    // Defines the by-name hook: when test (a Lua expression over params)
    // holds, the call is counted in `hooked` and body runs.
    void hook(const std::string& function, const std::string& params, const std::string& test, const std::string& body)
    {
        // For example, function "f", params "id", test "id == 7" and body "g()" give: function
        // f(id) if id == 7 then hooked = hooked + 1 g() end return 0 end. The count comes before
        // the body, so a body that fails still counts as run and shows up through the log check
        // instead.
        run("function " + function + "(" + params + ") if " + test + " then hooked = hooked + 1 " + body +
            " end return 0 end");
    }

    PixesAvatar* avatar() const { return GhostManager::getInstance()->getPixesAvatarByID(OBJECT); }

    void addObjectAvatar(int type, const std::vector<std::pair<int16_t, cocos2d::Value>>& more = {})
    {
        std::vector<std::pair<int16_t, cocos2d::Value>> attrs = {{NetGhost::ATTR_HP, cocos2d::Value(50)},
                                                                 {13, cocos2d::Value(100)},
                                                                 {NetGhost::ATTR_NAME, cocos2d::Value("Ann")}};
        attrs.insert(attrs.end(), more.begin(), more.end());
        addAvatar(OBJECT, type, 6, 5, Looks{}, attrs);
    }

    void addItem() { GameSceneTest::addItem(OBJECT, ICON); }

    // The effect's tables, also as the file the scripts load them from.
    void addEffectFiles()
    {
        EffectFiles::addEffect(EFFECT, 6, sequence(6));
        testsupport::writeFile(files / "biz/effect.diz", std::to_string(EFFECT) + ",0,6,0,1,2,3,4,5\n");
    }

    void addListedEffect(int loops)
    {
        // release() hands the effect over to the manager, so the test must not delete it. The
        // ASSERT below leaves just this helper, not the calling test.
        auto effect = std::make_unique<PixesEffect>(EFFECT, BYSTANDER, 4, loops);
        GhostManager::getInstance()->addEffect(effect.release());
        ASSERT_EQ(1u, GhostManager::getInstance()->effectCount());
    }

    cocos2d::Node* objectRoot() const
    {
        // A null root matches no node in drawnBelow, so the counts come out as 0 when the object
        // is gone.
        PixesGhost* ghost = GhostManager::getInstance()->getPixesGhostByID(OBJECT);
        return ghost ? ghost->getSprite() : nullptr;
    }

    // Quads of the last frame drawn by a node below root that test accepts
    // (the node itself or one of its ancestors below root).
    int drawnBelow(const cocos2d::Node* root, const std::function<bool(const cocos2d::Node*)>& test) const
    {
        int drawn = 0;
        for (const auto& record : director->getRenderer()->getRecords()) {
            // Climbs from the quad's owner to the top. A letter inside mNameLabel first fails the
            // name test, then its parent label sets matched, and reaching root adds 1. A quad
            // outside root runs off the top and is not counted, and several matching ancestors
            // still add 1.
            bool matched = false;
            for (const cocos2d::Node* node = record.owner; node; node = node->getParent()) {
                // Compared before test is asked, so root itself can never be the match.
                if (node == root) {
                    drawn += matched ? 1 : 0;
                    break;
                }
                matched = matched || test(node);
            }
        }
        return drawn;
    }

    int drawnNamed(const std::string& name) const
    {
        return drawnBelow(objectRoot(), [&](const cocos2d::Node* node) { return node->getName() == name; });
    }

    int drawnLabels() const
    {
        return drawnBelow(objectRoot(), [](const cocos2d::Node* node) {
            return dynamic_cast<const cocos2d::Label*>(node) != nullptr;
        });
    }

    bool partsDrawn(PixesAvatar* avatar) const { return !drawnParts(avatar).empty(); }
    std::string drawnEffect() const { return drawnEffects(director, EFFECT, 1); }
    bool nothingDrawn() const { return director->getRenderer()->getRecords().empty(); }
};

std::vector<Row> rows()
{
    using T = HeldNodeTest;
    const std::string object = std::to_string(OBJECT);
    const auto monster = [](T& t) { t.addObjectAvatar(GHOST_TYPE_MONSTER); };
    const auto guildPlayer = [](T& t) {
        t.addObjectAvatar(GHOST_TYPE_PLAYER, {{NetGhost::ATTR_GUILD, cocos2d::Value("Clan")}});
    };
    // The name timer has run; the name is rebuilt again.
    const auto renamed = [](T& t) {
        // Lets the hook act on the first build, so that updateName then has to cope with a holder
        // the script has already changed.
        t.play(0.5f);
        t.avatar()->updateName(true);
    };
    const auto nothing = [](T&) {};
    return {
        {"showGhostNameClearsTheNameHolder",
         [=](T& t) {
             t.hook("show_ghost_name", "id, holder", "id == " + object, "holder:removeAllChildren()");
             monster(t);
         },
         renamed, 0.5f, [](T& t) { EXPECT_EQ(0, t.drawnNamed("mNameLabel")); }},
        {"showPlayerTitleClearsTheNameAndGuildLabels",
         [=](T& t) {
             t.hook("show_player_title", "id, holder", "id == " + object, "holder:removeAllChildren()");
             guildPlayer(t);
         },
         renamed, 0.5f,
         [](T& t) {
             EXPECT_EQ(0, t.drawnNamed("mNameLabel"));
             EXPECT_EQ(0, t.drawnNamed("mGuildLabel"));
         }},
        {"showPlayerTitleTakesTheGuildLabelOff",
         [=](T& t) {
             // The label is looked up on each call and may already be gone, hence the check for
             // nil in the Lua body; indexing nil would log an error and fail the row.
             t.hook("show_player_title", "id, holder", "id == " + object,
                    "local g = holder:getChildByName('mGuildLabel') if g then g:removeFromParent() end");
             guildPlayer(t);
         },
         renamed, 0.5f,
         [](T& t) {
             EXPECT_EQ(0, t.drawnNamed("mGuildLabel"));
             EXPECT_LT(0, t.drawnNamed("mNameLabel")) << "the name the script left is still drawn";
         }},
        {"setBloodPosTakesTheBarOff",
         [=](T& t) {
             // The id is compared as text here, unlike in the other hooks: in Lua a number never
             // equals a string, so without the quotes the test would not hold.
             t.hook("set_blood_pos", "y, bar, id", "id == '" + object + "'", "bar:removeFromParent()");
             monster(t);
         },
         nothing, 1.0f, [](T& t) { EXPECT_EQ(0, t.drawnNamed("blood_bg")); }},
        {"showGhostVeskHpTakesTheHpBarOff",
         [=](T& t) {
             // hooked_bar is nil until the trigger sets it, so calls during the first half second
             // pass through and the bar is complete before its children are taken.
             t.hook("show_ghost_vesk_hp", "id, holder", "id == " + object + " and hooked_bar",
                    "local bar = holder:getParent():getChildByName('blood_bg') if bar then bar:removeAllChildren() "
                    "end");
             monster(t);
         },
         [](T& t) {
             t.play(0.5f);
             t.script("hooked_bar = true");
             t.avatar()->showBloodBar();
         },
         1.0f,
         [](T& t) {
             EXPECT_LT(0, t.drawnNamed("blood_bg")) << "the bar's background stays";
             // Accepts quads that belong to children of blood_bg; the background's own quads do
             // not match, as they are expected to stay.
             EXPECT_EQ(0, t.drawnBelow(t.objectRoot(), [](const cocos2d::Node* node) {
                 return node->getParent() && node->getParent()->getName() == "blood_bg";
             }));
         }},
        {"setReliveTimeTakesTheReliveLabelOff",
         [](T& t) {
             t.hook("set_relive_time", "seconds, label", "label", "label:removeFromParent()");
             t.addObjectAvatar(GHOST_TYPE_MONSTER);
         },
         [](T& t) { t.avatar()->showReliveTime(); }, 2.5f,
         [](T& t) {
             // Looks at labels directly under the root; labels nested deeper, such as those in a
             // holder, do not match.
             EXPECT_EQ(0, t.drawnBelow(t.objectRoot(), [&](const cocos2d::Node* node) {
                 return node->getParent() == t.objectRoot() && dynamic_cast<const cocos2d::Label*>(node);
             }));
         }},
        {"setItemNameTakesTheNameLabelOff",
         [=](T& t) {
             t.hook("set_item_name", "id, label", "id == " + object, "label:removeFromParent()");
             t.addItem();
         },
         [=](T& t) {
             t.play(0.2f);
             t.script("gm:getPixesGhostByID(" + object + "):setItemName()");
         },
         0.5f, [](T& t) { EXPECT_EQ(0, t.drawnNamed("name")); }},
        {"showMonsterTitleTakesTheNameHolderOff",
         [=](T& t) {
             t.hook("show_monster_title", "id, holder", "id == " + object, "holder:removeFromParent()");
             monster(t);
         },
         renamed, 0.5f, [](T& t) { EXPECT_EQ(0, t.drawnLabels()); }},
        {"showGhostVeskHpClearsTheRootSprite",
         [=](T& t) {
             // Clearing the root also takes the holder off it, so a later call may find no parent;
             // the nil check keeps that call quiet.
             t.hook("show_ghost_vesk_hp", "id, holder", "id == " + object,
                    "local root = holder:getParent() if root then root:removeAllChildren() end");
             monster(t);
         },
         [](T& t) {
             t.play(0.5f);
             t.avatar()->handleNotifyWalk(2, 7, 5);
             t.avatar()->handleNotifyInjury(0, -5, 0, 0, 0);
         },
         1.0f,
         [](T& t) {
             EXPECT_FALSE(t.partsDrawn(t.avatar()));
             EXPECT_EQ(0, t.drawnNamed("shadow"));
             EXPECT_EQ(0, t.drawnLabels());
         }},
        {"theScriptsAvatarIsCollectedFromItsOwnNameTimer",
         [](T& t) {
             // mine is assigned after attach returns, so calls made during creation do not pass
             // the test. Setting it to nil before collecting drops the script's reference and also
             // keeps the body from running twice.
             t.hook("show_ghost_vesk_hp", "id", "id == " + std::to_string(SCRIPT_AVATAR) + " and mine",
                    "mine = nil collectgarbage('collect') collectgarbage('collect')");
             t.script("local r = cc.NetGhost:new() r:setNetValue(0, " + std::to_string(SCRIPT_AVATAR) +
                      ") r:setNetValue(1, 502) r:setNetValue(7, 8) r:setNetValue(8, 6) r:setNetValue(2, 10) "
                      "r:setNetValue(12, 50) r:setNetValue(13, 100) mine = cc.PixesAvatar:new(r):attach(ghostLayer)");
         },
         nothing, 1.0f, [](T& t) { EXPECT_EQ(0, t.strayDrawings()) << "the collected avatar is drawn no more"; }},
        {"aScriptClearsTheEffectsSprite",
         [](T& t) {
             t.addEffectFiles();
             // hooked is set last, so the row counts as run only if the statements before it
             // raised no error.
             t.script("fx = cc.PixesEffect:new(" + std::to_string(EFFECT) +
                      ", 300, 4, 0) gm:addEffect(fx) fx:getSprite():removeAllChildren() hooked = 1");
         },
         nothing, 1.0f,
         [](T& t) {
             EXPECT_EQ(1u, GhostManager::getInstance()->effectCount());
             EXPECT_EQ("-", t.drawnEffect());
         }},
        {"aScriptLoadsTheEffectTablesAgain",
         [](T& t) {
             t.addEffectFiles();
             t.addListedEffect(100);
         },
         [](T& t) {
             t.play(0.1f);
             // With EFFECT 71 the path is effect/7100. The frames played before it mean the effect
             // is already in use when its tables are replaced.
             t.script("local bin = cc.BinManager:getInstance() bin:loadEffectInfo() bin:loadPlist(4, 'effect/" +
                      std::to_string(EFFECT * 100) + "') hooked = 1");
         },
         1.0f, [](T& t) { EXPECT_EQ("0", t.drawnEffect()) << "the effect plays on"; }},
        {"aScriptClearsTheGameScene",
         [](T& t) { t.script("cc.Director:getInstance():getRunningScene():removeAllChildren() hooked = 1"); },
         [](T& t) {
             t.play(0.2f);
             t.addObjectAvatar(GHOST_TYPE_MONSTER);
             t.avatar()->handleNotifyWalk(2, 7, 5);
         },
         1.0f, [](T& t) { EXPECT_TRUE(t.nothingDrawn()) << "nothing is drawn"; }, false},
    };
}

TEST_P(HeldNodeTest, TheWorldGoesOnAndDrawsNothingRemoved)
{
    // Copied, because rows() returns a temporary vector; a reference to one of its elements would
    // dangle after this statement.
    const Row row = rows()[GetParam()];
    // Starts before the set-up, so script errors raised while the world is built count too.
    testsupport::LogCapture log;
    row.setUp(*this);
    row.trigger(*this);
    play(row.seconds);

    // Many checks expect 0 drawings, which a hook that was not called could also produce; this
    // makes sure the script acted.
    EXPECT_LE(1.0, globalNumber("hooked")) << "the script code ran";
    for (const std::string& line : log.lines()) EXPECT_EQ(std::string::npos, line.find("[LUA ERROR]")) << line;
    row.check(*this);
    EXPECT_EQ(0, strayDrawings());

    play(0.2f);
    // Compares the pointer, so a bystander that was freed and made again would fail as well.
    // ASSERT stops here because partsDrawn uses the pointer next.
    ASSERT_EQ(bystander, GhostManager::getInstance()->getPixesAvatarByID(BYSTANDER));
    if (row.worldShown) {
        EXPECT_TRUE(partsDrawn(bystander)) << "the frames go on";
    }
}

// The table is also built while tests are registered, before a fixture exists, so engine calls
// belong inside the lambdas and not in the body of rows().
INSTANTIATE_TEST_SUITE_P(Rows, HeldNodeTest, ::testing::Range(size_t(0), rows().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return rows()[info.param].name; });

} // namespace
