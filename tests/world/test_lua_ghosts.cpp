// The script classes PixesGhost, PixesAvatar and PixesMainAvatar on real
// world objects: what each run-time class answers through the base table,
// the self tests, the unsigned and defaulted words, script-driven movement,
// the own player's re-entrant attach, script-made avatars that the collector
// takes while attached, and objects the network removed.
#include "assets/animmanager.h"
#include "bindings/luamoduleregister.h"
#include "bindings/manual/lua_animatesprite.h"
#include "effectfiles.h"
#include "framestepping.h"
#include "logcapture.h"
#include "mainavatarfixture.h"
#include "scripting/lua/cclua.h"
#include "sessionfixture.h"
#include "world/pixesitem.h"
#include "world/pixestrap.h"

using namespace worldtest;
using cocos2d::LuaBindingCatalog;

namespace {

// Test fixture that adds the script side to the own-avatar world: it registers the bindings on L,
// puts effect files on the search path and hands native objects to scripts as globals. Tests then
// drive those objects through run, eval and raised, and compare the script's answers with the
// native state. Scripts can hold objects of their own, so tearing down starts with the collector
// while the native world still stands.
class LuaGhostTest : public MainAvatarTest, protected EffectFiles {
protected:
    // Script snippets spell this id as the literal 70, so a change here has to be repeated in
    // them.
    static constexpr int EFFECT = 70;

    void SetUp() override
    {
        // Has to come first: the lines below work on the base fixture's L, files and layer.
        MainAvatarTest::SetUp();
        registerLuaModules(L);
        register_client_AnimateSprite(L);
        // The second argument puts the directory at the front of the search order, so the files a
        // test writes are found before others of the same name.
        cocos2d::FileUtils::getInstance()->addSearchPath(files.path(), true);
        // A cell as text, for comparing tables {x, y}.
        run("function cell(t) return t.x .. ',' .. t.y end");
        // Scripts pass this global as the parent in their attach calls.
        pushObject("layer", layer);
    }

    void TearDown() override
    {
        // Lua runs an object's finalizer in one cycle and frees its memory in a later one, hence
        // two collections. They have to run before the caches and the base fixture let go of what
        // script-made objects may still use.
        run("collectgarbage('collect'); collectgarbage('collect')");
        AnimManager::getInstance()->remAllAnimate();
        CacheManager::getInstance()->releaseAll();
        MainAvatarTest::TearDown();
    }

    // Sets the script global name to the object, pushed as the bindings push it.
    template <class T>
    void pushObject(const char* name, T* object, const char* declared = "PixesGhost")
    {
        // The static type picks the branch at compile time. Anything derived from cocos2d::Ref is
        // declared as cc.Layer, whatever its class, and the declared argument is then ignored.
        if constexpr (std::is_base_of_v<cocos2d::Ref, T>) {
            cocos2d::pushNativeObject(L, "cc.Layer", object);
        } else {
            // The declared name does not fix what scripts see: an own avatar pushed as PixesGhost
            // still answers PixesMainAvatar to tolua.type.
            cocos2d::pushNativeObject(L, declared, object);
        }
        lua_setglobal(L, name);
    }

    // The own role on (x, y) as the manager makes it (a PixesMainAvatar).
    PixesMainAvatar* addRealOwn(int x, int y)
    {
        addAvatar(int(OWN), GHOST_TYPE_MAIN_PLAYER, x, y, Looks{}, {{NetGhost::ATTR_HP, cocos2d::Value(100.0)}});
        NetClient* client = NetClient::getInstance();
        // Set after addAvatar, because the ghost can be looked up by id only once it has been
        // added.
        client->mainId = OWN;
        client->mainGhost = client->getGhostByID(OWN);
        // The manager hands out the main avatar by a base type; the cast gives tests the class
        // whose own methods they call.
        auto* own = dynamic_cast<PixesMainAvatar*>(GhostManager::getInstance()->getMainAvatar());
        pushObject("me", own);
        return own;
    }
};

// ------------------------------------------------------------ session

class LuaGhostSessionTest : public LuaGhostTest, protected SessionPeers {
protected:
    // The server side has to listen before the manager connects to its port. A failed ASSERT here
    // makes the framework skip the test body, but TearDown still runs.
    void SetUp() override
    {
        LuaGhostTest::SetUp();
        makeManager();
        ASSERT_TRUE(game.start());
        ASSERT_TRUE(manager->startSocket("127.0.0.1", game.port()));
        map = installMap(32, 16);
    }
    void TearDown() override
    {
        // The session ends before the world is taken apart, the reverse of the order in SetUp.
        stopSession();
        LuaGhostTest::TearDown();
    }
    bool stepUntil(const std::function<bool()>& done)
    {
        // Advances the world in frames of 0.02 seconds until done holds, with a limit of 30
        // seconds, so a lost message fails the test instead of hanging it.
        return testsupport::stepUntil([&] { frame(0.02f); }, done, std::chrono::seconds(30));
    }
};

// Objects announced by the network are asked through the base class table, then through the tables
// of classes they do not belong to, and last after the network has removed one. All three parts
// share the same five objects, so the removal has to stay at the end.
TEST_F(LuaGhostSessionTest, AnnouncedGhostsAnswerThroughTheBaseTableAsTheirRunTimeClass)
{
    GhostManager* ghosts = GhostManager::getInstance();
    // One frame carries the own role, id 77 on cell (6, 5), and four announcements with their kind
    // and cell. The expected answers below repeat these numbers.
    game.sendFrame(joined({message(0x7003, {{0, "Me"}, {2, 77}, {3, 6}, {4, 5}, {6, 10}}),
                           announce(503, GHOST_TYPE_PLAYER, 3, 1), announce(501, GHOST_TYPE_MONSTER, 2, 5, 30001),
                           announce(504, GHOST_TYPE_ITEM, 4, 1), announce(505, GHOST_TYPE_TRAP, 5, 1)}));
    // Trap 505 is announced last, so waiting for it and the main avatar stands for the whole
    // frame.
    ASSERT_TRUE(stepUntil([&] { return ghosts->getMainAvatar() && ghosts->getPixesGhostByID(505); }));
    const char* names[] = {"me", "player", "monster", "item", "trap"};
    const int ids[] = {77, 503, 501, 504, 505};
    // The pointers are of the base type and are pushed under the default name PixesGhost, so a
    // more exact answer can only come from the run-time class.
    for (int i = 0; i < 5; ++i) pushObject(names[i], ghosts->getPixesGhostByID(ids[i]));
    run("all = {me, player, monster, item, trap}");

    struct Case {
        const char* code;     // a function of o
        const char* expected; // the five answers, joined by spaces
    };
    // Rows run in order on the same objects: the cell is read again after setLogicPosition, and
    // attach needs the detach before it. Attribute numbers keep their low 16 bits, so 65536 + 1
    // reads attribute 1 again. Rows of the form "call == o and value" also check that the call
    // returns its object: for the item and the trap the last row gives nil, not false, so attach
    // returned them but left them without a sprite.
    const Case cases[] = {
        {"tolua.type(o)", "PixesMainAvatar PixesAvatar PixesAvatar PixesItem PixesGhost"},
        {"cc.PixesGhost.getType(o)", "999 501 502 503 509"},
        {"cc.PixesGhost.NetAttr(o, 1)", "999 501 502 503 509"},
        {"cc.PixesGhost.NetAttr(o, 65536 + 1)", "999 501 502 503 509"},
        {"cc.PixesGhost.NetAttr(o, 4000)", "false false false false false"},
        {"tolua.type(cc.PixesGhost.getNetGhost(o))", "NetGhost NetGhost NetGhost NetGhost NetGhost"},
        {"cell(cc.PixesGhost.getLogicPosition(o))", "6,5 3,1 2,5 0,0 0,0"},
        {"cc.PixesGhost.getLogicX(o) .. ',' .. cc.PixesGhost.getLogicY(o)", "6,5 3,1 2,5 0,0 0,0"},
        {"tolua.type(cc.PixesGhost.getSprite(o))", "cc.Sprite cc.Sprite cc.Sprite cc.Sprite cc.Sprite"},
        {"cc.PixesGhost.handleTouch(o, {x = -5000, y = -5000})", "false false false false false"},
        {"cc.PixesGhost.handleTouchPixels(o, {x = -5000, y = -5000})", "false false false false false"},
        {"cc.PixesGhost.toBeSelected(o, false) == o", "true true true true true"},
        {"cc.PixesGhost.onTickUpdate(o, 0.1) == o", "true true true true true"},
        {"cc.PixesGhost.onUpdate(o, 0.1) == o", "true true true true true"},
        {"cc.PixesGhost.onRender(o) == o", "true true true true true"},
        {"cc.PixesGhost.updateName(o) == o", "true true true true true"},
        {"cc.PixesGhost.updateGuildName(o) == o", "true true true true true"},
        // The cell stays the attributes' one: setLogicPosition places the sprite.
        {"cc.PixesGhost.setLogicPosition(o, 7, 8) == o", "true true true true true"},
        {"cc.PixesGhost.getLogicX(o) .. ',' .. cc.PixesGhost.getLogicY(o)", "6,5 3,1 2,5 0,0 0,0"},
        {"cc.PixesGhost.detach(o) == o and tostring(cc.PixesGhost.getSprite(o))", "nil nil nil nil nil"},
        // Items and traps refuse a second attach.
        {"cc.PixesGhost.attach(o, layer) == o and tolua.type(cc.PixesGhost.getSprite(o))",
         "cc.Sprite cc.Sprite cc.Sprite nil nil"},
    };
    for (const Case& c : cases) {
        // The probe is redefined for each row. tostring is needed because Lua cannot join booleans
        // or nil with the .. operator.
        run(std::string("function probe(o) return tostring(") + c.code + ") end");
        EXPECT_EQ(c.expected, eval("probe(me) .. ' ' .. probe(player) .. ' ' .. probe(monster) .. ' ' .. "
                                   "probe(item) .. ' ' .. probe(trap)"))
            << c.code;
    }

    // Self tests: items and traps are no avatars, other avatars no own player.
    struct Refusal {
        const char* code;
        // A null text means that some error must be raised but its wording is left open.
        const char* text;
    };
    // Calling through a class table with the object as first argument bypasses the object's own
    // lookup, so the function itself has to check its self. item:PAttr uses the normal lookup
    // instead and finds nothing to call.
    const Refusal refusals[] = {
        {"item:PAttr(0)", nullptr},
        {"cc.PixesAvatar.PAttr(item, 0)",
         "error in function 'lua_cocos2dx_orvane_PixesAvatar_PAttr'.\n     argument #1 is 'PixesItem'; "
         "'PixesAvatar' expected.\n"},
        {"cc.PixesAvatar.getSprite(trap)",
         "error in function 'lua_cocos2dx_orvane_PixesAvatar_getSprite'.\n     argument #1 is 'PixesGhost'; "
         "'PixesAvatar' expected.\n"},
        {"cc.PixesMainAvatar.actionWalk(player, 1)",
         "error in function 'lua_cocos2dx_orvane_PixesMainAvatar_actionWalk'.\n     argument #1 is 'PixesAvatar'; "
         "'PixesMainAvatar' expected.\n"},
        {"cc.PixesMainAvatar.attach(monster, layer)",
         "error in function 'lua_cocos2dx_orvane_PixesMainAvatar_attach'.\n     argument #1 is 'PixesAvatar'; "
         "'PixesMainAvatar' expected.\n"},
        {"cc.PixesMainAvatar.clearAutoMove(trap)",
         "error in function 'lua_cocos2dx_orvane_PixesMainAvatar_clearAutoMove'.\n     argument #1 is "
         "'PixesGhost'; 'PixesMainAvatar' expected.\n"},
    };
    for (const Refusal& r : refusals) {
        if (!r.text) {
            EXPECT_NE("", raised(r.code)) << r.code; // no such function in the base table
            continue;
        }
        EXPECT_EQ(r.text, raised(r.code)) << r.code;
    }

    // The network removes the player the script holds: its calls are refused.
    game.sendFrame(message(0x7F03, {{0, 503}}));
    // The script's global still holds the player after the native object is gone, which is the
    // state the next three calls need.
    ASSERT_TRUE(stepUntil([&] { return ghosts->getPixesGhostByID(503) == nullptr; }));
    // The function name in the text tells which table answered: PAttr is found in the avatar's
    // table, getType in the base table.
    EXPECT_EQ("invalid 'cobj' in function 'lua_cocos2dx_orvane_PixesAvatar_PAttr'", raised("player:PAttr(0)"));
    EXPECT_EQ("invalid 'cobj' in function 'lua_cocos2dx_orvane_PixesAvatar_handleNotifyWalk'",
              raised("player:handleNotifyWalk(1, 2, 3)"));
    EXPECT_EQ("invalid 'cobj' in function 'lua_cocos2dx_orvane_PixesGhost_getType'", raised("player:getType()"));
}

// ---------------------------------------------------------------- edges

TEST_F(LuaGhostTest, EdgeCasesOfTheAvatarFunctions)
{
    // Effect 70 uses files numbered 70 * 100 = 7000. They are written before the first addEffect
    // call asks for them.
    writeTable(EFFECT * 100, 2);
    writePicture(EFFECT * 100, ".png");
    PixesMainAvatar* own = addRealOwn(10, 8);
    PixesAvatar* ann = addAvatar(12, GHOST_TYPE_PLAYER, 3, 3);
    pushObject("ann", ann);
    runFor(0.3f, 0.05f);
    // Joins attributes 0 to 17 into one string, so that a case can show that a call changed none
    // of them. The cases use 18 and -1 as the numbers just outside that range.
    run("function attrs(a) local t = {} for i = 0, 17 do t[#t + 1] = a:PAttr(i) end return table.concat(t, ',') end");

    struct Case {
        const char* code;
        const char* expected;
    };
    // The rows build on each other: 'a' is removed after it was added, while 'b' has to survive
    // for the check after the table. 'b' passes 0 as its sixth argument and keeps running; 'once'
    // passes 1 there and is already not reported right after the call.
    const Case cases[] = {
        // Three arguments are the eight with their defaults.
        {"ann:addEffect('a', 70, 2) == ann and ann:isEffect('a')", "true"},
        {"ann:addEffect('b', 70, 2, {x = 0, y = 0}, 4, 0, 4, false) == ann and ann:isEffect('b')", "true"},
        {"ann:addEffect('once', 70, 2, {x = 0, y = 0}, 4, 1) == ann and ann:isEffect('once')", "false"},
        {"ann:remEffect('a') == ann and ann:isEffect('a')", "false"},
        {"ann:setColor({r = 10, g = 20, b = 30}) == ann and ann:setColor() == ann", "true"},
        {"tolua.type(ann:getDressSprite(0))", "AnimateSprite"},
        {"ann:getDressSprite(9)", "nil"},
        {"ann:getDressSprite(-1)", "nil"},
        {"ann:getDressTexture(0)", "nil"},
        {"ann:getDressFrame(0)", "nil"},
        {"ann:setDressTexture(0, nil) == ann", "true"},
        {"ann:PAttr(18)", "0"},
        {"ann:PAttr(-1)", "0"},
        {"(function() local before = attrs(ann) ann:setPAttr(18, 5) return attrs(ann) == before end)()", "true"},
        {"(function() local before = attrs(ann) ann:handleNotifyJump(1, 2) return attrs(ann) == before end)()", "true"},
        {"ann:handleNotifyInjury(0, 5, 0, 0) == ann", "true"},
        {"ann:showHpMpChange(5, 1) == ann", "true"},
        {"tolua.type(ann:getNameSprite())", "cc.Sprite"},
        {"ann:getType()", "501"},
        {"me:getType()", "999"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, eval(c.code)) << c.code;
    // The table first coloured the avatar (10, 20, 30) and then called setColor without an
    // argument, so white here proves the default value and not an untouched sprite.
    EXPECT_EQ(cocos2d::Color3B::WHITE, ann->getDressSprite(0)->getColor());
    runFor(1.0f, 0.05f);
    // After another second of frames 'b' still runs, so its presence was not just a matter of
    // being new.
    EXPECT_EQ("true false", eval("tostring(ann:isEffect('b')) .. ' ' .. tostring(ann:isEffect('once'))"));

    // The own player's skill notice runs its override through either table:
    // only kind 22 plays there, so a kind-1 skill starts nothing.
    run("cc.PixesAvatar.handleNotifyUseSkill(ann, 1, 4, 4, 0, 5, 0)");
    // Same function and same table as the line above; only the object differs, so a different
    // result must come from the override.
    run("cc.PixesAvatar.handleNotifyUseSkill(me, 1, 11, 8, 0, 5, 0)");
    EXPECT_EQ(ACTION_ATTACK, ann->PAttr(PixesAvatar::PATTR_STATE));
    EXPECT_NE(ACTION_ATTACK, own->PAttr(PixesAvatar::PATTR_STATE));

    // A jump ends the own player's automatic walk.
    run("me:startAutoMoveToPos(20, 8)");
    EXPECT_TRUE(own->isAutoMoving());
    run("cc.PixesAvatar.handleNotifyJump(me, 1, 2)");
    EXPECT_FALSE(own->isAutoMoving());
    // No avatar here has id 77. The answer is then (10, 8), the cell the own player was placed on,
    // with the range left to its default.
    EXPECT_EQ("10,8", eval("cell(me:findAttackPosition(77))"));
}

// All 36 cells of a 6 by 6 map are blocked, so the search has nothing to return. The script gets
// the cell (-1, -1), not nil, and can read x and y without a test.
TEST_F(LuaGhostTest, NoFreeCellInReachGivesMinusOne)
{
    Cells all;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) all.push_back({x, y});
    installMapBlocking(6, 6, all);
    addRealOwn(2, 2);
    EXPECT_EQ("-1,-1", eval("cell(me:bfsFindOKPos({x = 2, y = 2}, 0))"));
}

// ------------------------------------------------------------- movement

TEST_F(LuaGhostTest, ScriptDrivenMovementReachesTheCellAndFacing)
{
    // Each row starts where the one before ended: (3, 3), (4, 3), (4, 5), then (4, 6). Directions
    // outside 0 to 7 are not stored: walking with 9 from (4, 5) to (4, 6) ends facing 4, the way
    // of that step, and turning to -1 keeps the 4.
    PixesAvatar* ann = addAvatar(12, GHOST_TYPE_MONSTER, 3, 3);
    pushObject("ann", ann);
    struct Case {
        const char* code;
        int x, y, dir;
    };
    const Case cases[] = {
        {"ann:handleNotifyWalk(2, 4, 3)", 4, 3, 2}, {"ann:handleNotifyRun(4, 4, 5)", 4, 5, 4},
        {"ann:handleNotifyTurn(6)", 4, 5, 6},       {"ann:handleNotifyWalk(9, 4, 6)", 4, 6, 4},
        {"ann:handleNotifyTurn(-1)", 4, 6, 4},
    };
    for (const Case& c : cases) {
        run(c.code);
        // 1.5 seconds let the movement finish, so that the next row does not start in the middle
        // of it.
        runFor(1.5f, 0.05f);
        EXPECT_EQ(c.x, ann->PAttr(PixesAvatar::PATTR_X)) << c.code;
        EXPECT_EQ(c.y, ann->PAttr(PixesAvatar::PATTR_Y)) << c.code;
        EXPECT_EQ(c.dir, ann->PAttr(PixesAvatar::PATTR_DIR)) << c.code;
    }
}

// Single steps are tried against a wall first, then an automatic walk runs to its end and its
// events are compared. From (10, 8) the run to the right becomes a walk to (11, 8), because (12,
// 8) is blocked; the run down then goes two cells to (11, 10), where the automatic walk starts.
TEST_F(LuaGhostTest, OwnStepsAndTheAutomaticWalkRaiseTheirEvents)
{
    installMapBlocking(32, 16, {{12, 8}, {13, 9}, {14, 9}});
    PixesMainAvatar* own = addRealOwn(10, 8);
    // Right: one free cell, then the wall; down: two free cells; down-right: blocked.
    EXPECT_EQ("1", eval("me:actionRun(2)"));
    // The step has to end first, so that the next request is judged from (11, 8), right beside the
    // wall.
    runFor(1.0f, 0.05f);
    EXPECT_EQ("0", eval("me:actionWalk(2)"));
    EXPECT_EQ("2", eval("me:actionRun(4)"));
    runFor(1.0f, 0.05f);
    EXPECT_EQ("0", eval("me:actionWalk(99)"));

    // Drops the calls recorded so far, so the lists below hold the automatic walk's events alone.
    scriptRecord().calls.clear();
    run("me:startAutoMoveToPos(20, 12)");
    // Event 33 marks both ends of the walk: (1, x, y) when it starts and (0, 0, 0) when it is
    // over.
    EXPECT_EQ((std::vector<std::vector<int>>{{1, 20, 12}}), numbersOf(33));
    EXPECT_EQ(1u, numbersOf(21).size());
    // Stops as soon as the walk is over; the limit of 20 seconds of game time keeps a walk that
    // never arrives from looping forever.
    for (float t = 0.0f; own->isAutoMoving() && t < 20.0f; t += 1.0f / 30.0f) frame(1.0f / 30.0f);
    EXPECT_EQ((std::vector<std::vector<int>>{{1, 20, 12}, {0, 0, 0}}), numbersOf(33));
    EXPECT_EQ((std::vector<std::vector<int>>{{20, 12, 0}}), numbersOf(22));
    EXPECT_EQ("20,12", eval("me:PAttr(3) .. ',' .. me:PAttr(4)"));
}

// ------------------------------------------------- attach and collection

TEST_F(LuaGhostTest, OwnAttachRaisesItsEventInsideTheCallAndStillReturnsTheAvatar)
{
    // The collector is forced to run from inside attach, the moment at which an avatar without
    // another reference could be lost. It is tried on the manager's avatar and then on one that
    // nothing but the call holds.
    addRealOwn(10, 8);
    // Called by the engine during attach. The full collection here comes before attach has pushed
    // its return value.
    run("function event23(o) seen = tolua.type(o) collectgarbage('collect') end");
    // The avatar is already attached, so it is detached first to make the next attach raise the
    // event again.
    EXPECT_EQ("true", eval("me:detach() == me"));
    EXPECT_EQ("true", eval("me:attach(layer) == me"));
    EXPECT_EQ("PixesMainAvatar", eval("seen"));

    // A script-made own avatar whose only reference is the call's self.
    const long long before = LuaBindingCatalog::liveObjects("PixesMainAvatar");
    // Clearing seen matters: the value left by the first attach would otherwise satisfy the check
    // below.
    run("rec = cc.NetGhost:new() rec:setNetValue(0, 5) rec:setNetValue(1, 999) seen = nil");
    // The new avatar is never stored in a variable, so during the event only the running call
    // keeps it alive.
    EXPECT_EQ("true", eval("tolua.type(cc.PixesMainAvatar:new(rec):attach(layer)) == 'PixesMainAvatar'"));
    EXPECT_EQ("PixesMainAvatar", eval("seen"));
    run("collectgarbage('collect') collectgarbage('collect')");
    // Back to the count from before: being attached to the layer does not keep a script-made
    // avatar alive.
    EXPECT_EQ(before, LuaBindingCatalog::liveObjects("PixesMainAvatar"));
    runFor(0.5f, 0.05f);
}

// Checks ownership when the script drops avatars it never detached. Counts of live objects and of
// the layer's children are taken before, during and after, and frames then run on to trigger
// whatever was still pending.
TEST_F(LuaGhostTest, ScriptMadeAvatarsCollectedWhileAttachedLeaveNothingBehind)
{
    const ssize_t children = layer->getChildrenCount();
    const long long ghosts = LuaBindingCatalog::liveObjects("PixesGhost");
    const long long avatars = LuaBindingCatalog::liveObjects("PixesAvatar");
    const long long mains = LuaBindingCatalog::liveObjects("PixesMainAvatar");
    // The three objects share one record and live in locals, so they become unreachable when the
    // chunk ends. The calls in the loop leave bars, labels, a death and a walk unfinished. Only
    // the body sprite stays referenced, through the global kept.
    run(R"(
        rec = cc.NetGhost:new() rec:setNetValue(0, 40) rec:setNetValue(1, 501)
        local g = cc.PixesGhost:new(rec)
        local a = cc.PixesAvatar:new(rec):attach(layer)
        local m = cc.PixesMainAvatar:new(rec):attach(layer)
        for _, o in ipairs({a, m}) do
            o:updateName(true) o:showBloodBar() o:showReliveTime() o:handleNotifyDie(500)
            o:handleNotifyWalk(2, 1, 0)
        end
        kept = a:getDressSprite(0)
    )");
    // Two more children for the two attached avatars; the plain ghost was not attached.
    EXPECT_EQ(children + 2, layer->getChildrenCount());
    // The counts go by exact class: the two avatars derive from PixesGhost, yet its count rises by
    // 1, not 3.
    EXPECT_EQ(ghosts + 1, LuaBindingCatalog::liveObjects("PixesGhost"));
    EXPECT_EQ(avatars + 1, LuaBindingCatalog::liveObjects("PixesAvatar"));
    EXPECT_EQ(mains + 1, LuaBindingCatalog::liveObjects("PixesMainAvatar"));
    run("collectgarbage('collect') collectgarbage('collect')");
    EXPECT_EQ(ghosts, LuaBindingCatalog::liveObjects("PixesGhost"));
    EXPECT_EQ(avatars, LuaBindingCatalog::liveObjects("PixesAvatar"));
    EXPECT_EQ(mains, LuaBindingCatalog::liveObjects("PixesMainAvatar"));
    // Collecting the avatars also took their nodes off the layer, although no script called
    // detach.
    EXPECT_EQ(children, layer->getChildrenCount());
    // Pending timers and the kept body sprite reach nothing freed (the
    // sanitizer build checks this).
    runFor(3.0f, 0.05f);
    // Whether the call succeeds or raises an error does not matter, so pcall accepts both; it only
    // must not touch freed memory.
    run("pcall(function() kept:setStop() end)");
    run("kept = nil");
}

// The record is a local of the helper, so after it returns only the object made from it can keep
// it alive. Reading attributes after two collections shows that it does.
TEST_F(LuaGhostTest, AnObjectKeepsTheRecordItWasMadeFor)
{
    run(R"(
        local function made(class)
            local rec = cc.NetGhost:new() rec:setNetValue(0, 41) rec:setNetValue(1, 502)
            return class:new(rec)
        end
        g, a, m = made(cc.PixesGhost), made(cc.PixesAvatar), made(cc.PixesMainAvatar)
        collectgarbage('collect') collectgarbage('collect')
    )");
    EXPECT_EQ("502 41 41", eval("g:NetAttr(1) .. ' ' .. a:NetAttr(0) .. ' ' .. m:PAttr(0)"));
    EXPECT_EQ("NetGhost", eval("tolua.type(a:getNetGhost())"));
    // The wrapped `new` raises the row's own texts.
    EXPECT_EQ("PixesAvatar:PixesAvatar has wrong number of arguments: 2, was expecting 1 \n",
              raised("cc.PixesAvatar:new(nil, 1)"));
    // Dropping the globals here lets the objects and their records be collected within the test.
    run("g, a, m = nil, nil, nil collectgarbage('collect') collectgarbage('collect')");
}

// A plain ghost can be made without a record and answers with neutral values, while both avatar
// classes refuse, return nil and log why. An empty record is enough for an avatar.
TEST_F(LuaGhostTest, NewWithoutARecord)
{
    // Must exist before the calls below, or their log lines would be missed.
    testsupport::LogCapture log;
    EXPECT_EQ("0 nil 0,0 nil", eval("(function() local g = cc.PixesGhost:new(nil) return g:getType() .. ' ' .. "
                                    "tostring(g:NetAttr(1)) .. ' ' .. cell(g:getLogicPosition()) .. ' ' .. "
                                    "tostring(g:getSprite()) end)()"));
    EXPECT_EQ("nil", eval("cc.PixesAvatar:new(nil)"));
    EXPECT_EQ("nil", eval("cc.PixesMainAvatar:new(nil)"));
    EXPECT_TRUE(log.contains("PixesAvatar::PixesAvatar: no NetGhost given, no avatar made"));
    EXPECT_TRUE(log.contains("PixesMainAvatar::PixesMainAvatar: no NetGhost given, no avatar made"));
    // A null parent attaches nothing.
    run("rec = cc.NetGhost:new() a = cc.PixesAvatar:new(rec)");
    // The call still returns the avatar for chaining, but no sprite has been made.
    EXPECT_EQ("true nil", eval("tostring(a:attach(nil) == a) .. ' ' .. tostring(a:getSprite())"));
}

} // namespace
