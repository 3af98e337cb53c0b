// The ghost manager and effects from the scripts, on the world's effect set-up
// (effect files, a 20 x 20 map, the shared manager): the rows' edge cases as
// tables, effects handed to the manager and taken back by it, casts and the
// script code they run, script-made managers and items, and the ghosts a
// loopback game server announces as the scripts meet them.
#include <map>
#include <string>
#include <vector>

#include "../world/effectfixture.h"
#include "../world/sessionfixture.h"
#include "assets/animatesprite.h"
#include "bindings/luamoduleregister.h"
#include "logcapture.h"
#include "scripting/lua/bindingkit.h"
#include "scripting/lua/luabindingcatalog.h"
#include "world/pixesavatar.h"
#include "world/pixesitem.h"

namespace {

using cocos2d::LuaBindingCatalog;
using worldtest::EffectTest;

// The ghosts' ids. The scripts below write them as plain 1 and 2, so the numbers must change
// together.
constexpr int OWNER = 1;
constexpr int TARGET = 2;
// The effect the scripts play: ten ticks over ten frames, with a picture.
constexpr int EFFECT = 7;

// Puts the script modules on top of the effect fixture. A test starts with two globals, layer and
// gm, and with a shared manager that has no layer, so effects can be listed and skills cast only
// after the script calls gm:attach(layer).
class LuaGhostManagerTest : public EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        // The modules must be there before the script line below, which already uses
        // cc.GhostManager.
        registerLuaModules(L);
        // The fixture attached the shared manager; the scripts attach it themselves.
        GhostManager::getInstance()->detach();
        // The script borrows the layer; the fixture keeps it.
        cocos2d::pushNativeObject(L, "cc.Layer", layer);
        lua_setglobal(L, "layer");
        run("gm = cc.GhostManager:getInstance()");
        addEffect(EFFECT, 10, sequence(10));
    }

    // Two passes, because a finalizer run in the first can let go of further objects, which are
    // then collected in the second.
    void collectGarbage() { run("collectgarbage('collect'); collectgarbage('collect')"); }

    static GhostManager* manager() { return GhostManager::getInstance(); }

    // Gives the native effect behind a script global without taking it over. The pointer is good
    // as long as its owner, the script or the manager, keeps the effect.
    PixesEffect* effectOf(const char* global)
    {
        lua_getglobal(L, global);
        auto* effect = static_cast<PixesEffect*>(tolua_tousertype(L, -1, nullptr));
        lua_pop(L, 1);
        return effect;
    }
};

TEST_F(LuaGhostManagerTest, HideFlagsRoundTripExceptNameAndTitleWhichStayFalse)
{
    // The names are the rows' own, so the odd capital in HideAllPLayer has to stay.
    const std::vector<std::pair<std::string, std::string>> stored = {
        {"setHideAllPlayer", "HideAllPLayer"}, {"setHideGuildPlayer", "HideGuildPlayer"},
        {"setHideShadow", "HideShadow"},       {"setHideMonster", "HideMonster"},
        {"setHideSlave", "HideSlave"},         {"setHideWing", "HideWing"},
        {"setHideEffect", "HideEffect"},
    };
    for (const auto& [setter, getter] : stored) {
        SCOPED_TRACE(setter);
        // The flags must start off. They live in the shared manager, which is why the loop also
        // sets them back before it goes on.
        EXPECT_EQ("false", eval("gm:" + getter + "()"));
        EXPECT_EQ("true", eval("gm:" + setter + "(true) == gm"));
        EXPECT_EQ("true", eval("gm:" + getter + "()"));
        run("gm:" + setter + "(false)");
        EXPECT_EQ("false", eval("gm:" + getter + "()"));
    }
    // These setters can be called like the others, but the getters go on answering false.
    for (const char* flag : {"PlayerName", "PlayerTitle"}) {
        SCOPED_TRACE(flag);
        run(std::string("gm:setHide") + flag + "(true)");
        EXPECT_EQ("false", eval(std::string("gm:Hide") + flag + "()"));
    }
}

TEST_F(LuaGhostManagerTest, TheRowsEdgeCasesAsOneTable)
{
    // With a layer attached, the nil cases below are refused for the nil itself and not for want
    // of a layer.
    run("gm:attach(layer)");
    struct Case {
        const char* code;
        const char* expected; // the value, or the text raised when it starts with "!"
    };
    // In the dot form the first value takes the place of the class: new(7) counts 0 arguments and
    // new() counts -1. castSkill names its smallest count, 3, even when nine are given. The guild
    // flag refuses 5 and 'x' for their type, yet with the same text about the count. The last of
    // its accepted rows leaves the flag off.
    const Case cases[] = {
        // `new` in the dot form counts one argument less than the colon form.
        {"cc.PixesEffect.new(7)", "!PixesEffect:PixesEffect has wrong number of arguments: 0, was expecting 1 \n"},
        {"cc.GhostManager.new()", "!GhostManager:GhostManager has wrong number of arguments: -1, was expecting 0 \n"},
        {"cc.GhostManager:new() ~= gm", "true"},
        {"cc.GhostManager:getInstance() == gm", "true"},
        // castSkill takes 3 to 8 arguments.
        {"gm:castSkill(1, 3)", "!GhostManager:castSkill has wrong number of arguments: 2, was expecting 3 \n"},
        {"gm:castSkill(1, 3, 0, 0, 0, 0, 0, 0, 0)",
         "!GhostManager:castSkill has wrong number of arguments: 9, was expecting 3 \n"},
        // The guild flag: bool first (nil is false), then an avatar; neither takes 5 or "x".
        {"gm:setHideGuildPlayer(true) == gm and gm:HideGuildPlayer()", "true"},
        {"gm:setHideGuildPlayer(false):HideGuildPlayer()", "false"},
        {"gm:setHideGuildPlayer(true):setHideGuildPlayer(nil):HideGuildPlayer()", "false"},
        {"gm:setHideGuildPlayer(5)",
         "!GhostManager:setHideGuildPlayer has wrong number of arguments: 1, was expecting 1 \n"},
        {"gm:setHideGuildPlayer('x')",
         "!GhostManager:setHideGuildPlayer has wrong number of arguments: 1, was expecting 1 \n"},
        {"gm:setHideGuildPlayer()",
         "!GhostManager:setHideGuildPlayer has wrong number of arguments: 0, was expecting 1 \n"},
        // Nil objects and missing ghosts.
        {"gm:findEffect(nil)", "-1"},
        {"gm:remEffect(nil) == gm", "true"},
        {"gm:attach(nil) == gm", "true"},
        {"gm:addEffect(nil) == gm", "true"},
        {"gm:getPixesGhostByID(4242)", "nil"},
        {"gm:getPixesAvatarByID(4242)", "nil"},
        {"gm:getMainAvatar()", "nil"},
        {"gm:isTouchGhost({x = 5, y = 5})", "0"},
        {"#gm:isTouchGhosts({x = 5, y = 5}, 0)", "0"},
        {"gm:onRender(true) == gm and gm:onUpdate() == gm and gm:updatePlayerName() == gm", "true"},
        {"gm:switchEveryName(true) == gm and gm:switchEveryName(false, 3) == gm", "true"},
        {"gm:updateGhostBlock():remAllSkill():remAllPixesGhost():remPixesGhost(99) == gm", "true"},
        {"gm:foreachGhosts('nowhere') == gm", "true"},
        {"cc.PixesEffect:new(7):attach(nil):isEnd()", "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        if (c.expected[0] == '!') {
            // The leading ! is skipped. An expression is no statement in Lua, so the code is given
            // to a local to make it one.
            EXPECT_EQ(c.expected + 1, raised("local _ = " + std::string(c.code)));
        } else {
            EXPECT_EQ(c.expected, eval(c.code));
        }
    }
    EXPECT_EQ(layer, manager()->getLayer()) << "attach(nil) kept the layer";
    // Neither the nil nor the effect that was merely made by a script is in the manager's list.
    EXPECT_EQ(0u, manager()->effectCount());
}

TEST_F(LuaGhostManagerTest, AnEffectsDefaultsAndItsIgnoredFirstPlacementArgument)
{
    // a gives the id alone, b and c give four arguments. The fourth is the number of loops: c's 5
    // comes back below, and a gets 1 by default.
    run("a = cc.PixesEffect:new(7); b = cc.PixesEffect:new(7, 0, 4, 1); c = cc.PixesEffect:new(7, 3, 2, 5)");
    PixesEffect* a = effectOf("a");
    PixesEffect* b = effectOf("b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->getFileId(), a->getFileId());
    EXPECT_EQ(1, a->getLoops());
    EXPECT_EQ(5, effectOf("c")->getLoops());

    // Attached to the script's layer; the first argument of the placement is never read.
    EXPECT_EQ("true", eval("a:attach(layer) == a and b:attach(layer) == b"));
    // 4000000000 does not fit a signed 32-bit int, so it also shows that the row takes large
    // numbers for the argument it ignores.
    run("a:setMapPosition(0, 3, 5); b:setMapPosition(4000000000, 3, 5)");
    EXPECT_EQ(b->getSprite()->getPosition(), a->getSprite()->getPosition());
    // Equal positions alone could both be wrong, so one is also compared with the pixel of cell
    // (3, 5).
    EXPECT_EQ(cellPixel(3, 5), a->getSprite()->getPosition());
    EXPECT_EQ("true", eval("a:getSprite() ~= nil and a:isEnd() == false"));
    EXPECT_EQ("true", eval("a:setEffectRotate(90):setGhostRotate(45):setEffectOffset({x = 1, y = 2}) == a"));

    // attach(nil) is refused without touching the effect.
    testsupport::LogCapture log;
    // c was not attached above, so its sprite must still be without a parent after the refusal.
    run("c:attach(nil)");
    EXPECT_TRUE(log.contains("PixesEffect:attach: no layer, nothing attached"));
    EXPECT_EQ(nullptr, effectOf("c")->getSprite()->getParent());
    // Takes both sprites off the layer again while the script still holds their effects.
    run("a:detach(); b:detach()");
}

TEST_F(LuaGhostManagerTest, AnAddedEffectChangesHandsAndIsRenderedAfterTheScriptDropsIt)
{
    run("gm:attach(layer)");
    // The count covers effects the script owns. One handed to the manager leaves the count though
    // it still exists.
    const long long owned = LuaBindingCatalog::liveObjects("PixesEffect");
    run("e = cc.PixesEffect:new(7)");
    EXPECT_EQ(owned + 1, LuaBindingCatalog::liveObjects("PixesEffect"));
    // 0 is the effect's place in the manager's list, not a failure; a missing effect gives -1.
    EXPECT_EQ("true", eval("gm:addEffect(e) == gm and gm:findEffect(e) == 0"));
    EXPECT_EQ(owned, LuaBindingCatalog::liveObjects("PixesEffect"));
    // A second add lists it once.
    run("gm:addEffect(e); e:setMapPosition(0, 3, 5); e = nil");
    collectGarbage();
    ASSERT_EQ(1u, manager()->effectCount());
    gameFrame();
    frame(0.0f);
    // The effect is still drawn after the collection, which it could not be if the collector had
    // deleted it.
    EXPECT_EQ("0", worldtest::drawnEffects(director, EFFECT, 1));
    EXPECT_FALSE(manager()->getEffect(0)->isEnd());

    // Deleted by the manager: the script's userdata holds nothing any more.
    run("f = cc.PixesEffect:new(7); gm:addEffect(f)");
    ASSERT_EQ(2u, manager()->effectCount());
    // The removal also deletes the effect, although the global f still refers to it.
    run("assert(gm:remEffect(f) == gm)");
    EXPECT_EQ(1u, manager()->effectCount());
    EXPECT_EQ("invalid 'cobj' in function 'lua_cocos2dx_orvane_PixesEffect_isEnd'", raised("f:isEnd()"));
    // A dead object given as an argument is treated like nil and is not found, whereas a method
    // called on it raises.
    EXPECT_EQ("-1", eval("gm:findEffect(f)"));
    // The same must hold when the whole list is emptied: g is deleted and its script value goes
    // dead.
    run("g = cc.PixesEffect:new(7); gm:addEffect(g); gm:remAllEffect()");
    EXPECT_EQ(0u, manager()->effectCount());
    EXPECT_EQ("invalid 'cobj' in function 'lua_cocos2dx_orvane_PixesEffect_detach'", raised("g:detach()"));
    collectGarbage();
    // Back at the start: e, f and g left the count when they were handed over, and collecting
    // their dead values did not take them off again.
    EXPECT_EQ(owned, LuaBindingCatalog::liveObjects("PixesEffect"));
}

TEST_F(LuaGhostManagerTest, WithoutALayerTheEffectStaysTheScriptsAndIsCollected)
{
    const long long owned = LuaBindingCatalog::liveObjects("PixesEffect");
    // SetUp detached the manager, so it has no layer here. The row still returns gm, so a script
    // cannot tell from the result that the effect was not taken.
    run("e = cc.PixesEffect:new(7); assert(gm:addEffect(e) == gm)");
    EXPECT_EQ(0u, manager()->effectCount());
    EXPECT_EQ(owned + 1, LuaBindingCatalog::liveObjects("PixesEffect"));
    // Neither listed nor deleted by the removals.
    run("gm:remEffect(e):remAllEffect()");
    EXPECT_EQ("false", eval("e:isEnd()"));
    run("e = nil");
    collectGarbage();
    EXPECT_EQ(owned, LuaBindingCatalog::liveObjects("PixesEffect"));
}

TEST_F(LuaGhostManagerTest, CastWithThreeOrEightArgumentsRaisesTheSameEvent)
{
    // The returned name is the script function that records the event's arguments; callsTo looks
    // its calls up by that name.
    const std::string handler = recordEvent(GhostManager::EVENT_CAST_SKILL);
    // Without a layer nothing is cast.
    run("gm:castSkill(5, 3, 0)");
    EXPECT_TRUE(callsTo(handler).empty());
    run("gm:attach(layer)");
    // The kind is cut to 16 bits, so 65536 + 3 is cast as 3. The second call spells the left-out
    // arguments as zeros and must raise the same event.
    EXPECT_EQ("true", eval("gm:castSkill(5, 65536 + 3, 0) == gm"));
    EXPECT_EQ("true", eval("gm:castSkill(5, 3, 0, 0, 0, 0, 0, 0) == gm"));
    const std::vector<worldtest::ScriptCall> calls = callsTo(handler);
    ASSERT_EQ(2u, calls.size());
    for (const auto& call : calls) {
        // The event carries the caster, the kind and the third argument, but none of the five that
        // may be left out.
        ASSERT_EQ(3u, call.args.size());
        EXPECT_EQ(5.0, call.args[0].number);
        EXPECT_EQ(3.0, call.args[1].number);
        EXPECT_EQ(0.0, call.args[2].number);
    }
}

TEST_F(LuaGhostManagerTest, KindsWithoutAnEffectIdEndAfterOneUpdate)
{
    addPlaced(OWNER, 2, 5);
    addPlaced(TARGET, 5, 5);
    run("gm:attach(layer)");
    for (const char* kind : {"12", "15", "16", "17", "18"}) {
        SCOPED_TRACE(kind);
        // The third argument is the effect id, here 0, and the fourth is the target's id. With no
        // effect to wait for, a single update has to finish the skill.
        run(std::string("gm:castSkill(1, ") + kind + ", 0, 2, 0, 5, 5, 1)");
        run("gm:onRender(false)");
        EXPECT_EQ(0u, manager()->skillCount());
    }
    // No effect may be left behind by the five casts.
    EXPECT_EQ(0u, manager()->effectCount());
}

TEST_F(LuaGhostManagerTest, RemovingEveryEffectWhileAFlightRunsEndsItCleanly)
{
    addPlaced(OWNER, 2, 5);
    addPlaced(TARGET, 6, 5);
    run("gm:attach(layer); gm:castSkill(1, 12, 7, 2)");
    ASSERT_EQ(1u, manager()->skillCount());
    // Two frames put the skill in the middle of its run, so the effects are removed while it still
    // uses them.
    gameFrame();
    gameFrame();
    run("assert(gm:remAllEffect() == gm)");
    EXPECT_EQ(0u, manager()->effectCount());
    // The limit of 20 frames turns a skill that does not end into a failed check and not an
    // endless loop.
    for (int i = 0; i < 20 && manager()->skillCount() > 0; ++i) gameFrame();
    EXPECT_EQ(0u, manager()->skillCount());
    EXPECT_EQ(0u, manager()->effectCount());

    // Again, from the sound script of the playing cast effect.
    BinManager::getInstance()->loadSoundText("7,zap,0");
    run("function play_effect_sound() gm:remAllEffect() end");
    run("gm:castSkill(1, 12, 7, 2)");
    for (int i = 0; i < 20 && manager()->skillCount() > 0; ++i) gameFrame();
    EXPECT_EQ(0u, manager()->skillCount());
    EXPECT_EQ(0u, manager()->effectCount());
}

TEST_F(LuaGhostManagerTest, RowsThatRunScriptCodeStillReturnTheirResult)
{
    addPlaced(OWNER, 2, 5);
    addPlaced(TARGET, 6, 5);
    run("gm:attach(layer)");
    // Handlers that work the stack hard: calls, garbage, nested rows.
    run(R"(
        busy = 0
        local function churn(...)
            busy = busy + 1
            local t = {}
            for i = 1, 50 do t[i] = cc.PixesEffect:new(7) end
            collectgarbage('collect')
            return gm:HideEffect(), gm:findEffect(t[1]), ...
        end
        selected_handler = churn
        cast_handler = churn
        function walk(type, ghost) churn() end
    )");
    LuaEventListener::addLuaEventListener(GhostManager::EVENT_SELECT, "selected_handler");
    LuaEventListener::addLuaEventListener(GhostManager::EVENT_CAST_SKILL, "cast_handler");
    EXPECT_EQ("true", eval("gm:selectSomeOne(1) == gm"));
    EXPECT_EQ("true", eval("gm:castSkill(1, 3, 0, 0, 0, 0, 0, 0) == gm"));
    EXPECT_EQ("true", eval("gm:foreachGhosts('walk', 0) == gm"));
    // select('#') counts the results: one value and nothing left over from the handlers.
    EXPECT_EQ("true", eval("select('#', gm:onRender(true, 0.016)) == 1"));
    EXPECT_EQ("5", eval("busy")); // two ghosts selected, one cast, two walked
    // The listeners were added by static calls and do not end with this test's locals, so they are
    // taken out by hand.
    LuaEventListener::remLuaEventListener(GhostManager::EVENT_SELECT);
    LuaEventListener::remLuaEventListener(GhostManager::EVENT_CAST_SKILL);
}

TEST_F(LuaGhostManagerTest, ACollectedScriptManagerLeavesNoFrameListener)
{
    cocos2d::EventDispatcher* dispatcher = director->getEventDispatcher();
    // Whether the shared manager listens at this point is not assumed but noted, and compared
    // again at the end.
    const bool sharedListens = dispatcher->hasEventListener(cocos2d::Director::EVENT_BEFORE_UPDATE);
    const long long owned = LuaBindingCatalog::liveObjects("GhostManager");
    run("m = cc.GhostManager:new()");
    EXPECT_EQ(owned + 1, LuaBindingCatalog::liveObjects("GhostManager"));
    EXPECT_TRUE(dispatcher->hasEventListener(cocos2d::Director::EVENT_BEFORE_UPDATE));
    // One frame runs with the new manager listening, before it is dropped.
    frame();
    run("m = nil");
    collectGarbage();
    EXPECT_EQ(owned, LuaBindingCatalog::liveObjects("GhostManager"));
    // Equal to the first answer means that the collected manager took its own listener away and
    // left the shared one's as it was.
    EXPECT_EQ(sharedListens, dispatcher->hasEventListener(cocos2d::Director::EVENT_BEFORE_UPDATE));
    // Frames go on with nothing of it left to call.
    for (int i = 0; i < 3; ++i) frame();
}

} // namespace

namespace {

TEST_F(LuaGhostManagerTest, AnItemFromTheManagerAndOneMadeByTheScript)
{
    // Without a factory the manager picks the class by the ghost's type, and the class names
    // checked below depend on that.
    manager()->setGhostFactory(nullptr);
    // The ghost has id 77 and type 503 and stands on cell (3, 4); type 503 becomes a PixesItem.
    NetGhost* record = addGhost(77, 503, 3, 4);
    record->setNetAttr(43, 5);
    run("gm:attach(layer); it = gm:getPixesGhostByID(77)");
    EXPECT_EQ("PixesItem", eval("tolua.type(it)"));
    // The id exists, but an item is no avatar, so this lookup gives nil and not an object of the
    // wrong class.
    EXPECT_EQ("nil", eval("gm:getPixesAvatarByID(77)"));
    EXPECT_EQ("true", eval("it:setLogicPosition(6, 2) == it"));
    // Read on the native side, so the row is not checked by another row. Moving the logic position
    // moves the sprite at once.
    EXPECT_EQ(cellPixel(6, 2), manager()->getPixesGhostByID(77)->getSprite()->getPosition());
    EXPECT_EQ("true", eval("it:getSprite() ~= nil"));

    // The defaults of addEffect: the name is listed either way.
    EXPECT_EQ("true", eval("it:addEffect('glow', 7, 2) == it and it:isEffect('glow')"));
    run("it:addEffect('full', 7, 2, {x = 0, y = 0}, 4, 0, 4, false)");
    // The removal goes by name: glow goes and full, which plays the same effect id, stays. It
    // returns the item, so the question can be chained to it.
    EXPECT_EQ("false", eval("it:remEffect('glow'):isEffect('glow')"));
    EXPECT_EQ("true", eval("it:isEffect('full')"));

    // The name script runs inside the row, which still returns the item.
    run(R"(
        named = 0
        function set_item_name(id, label)
            named = named + id
            for i = 1, 20 do local _ = cc.PixesEffect:new(7) end
            collectgarbage('collect')
            return 0
        end
    )");
    EXPECT_EQ("true", eval("it:setItemName() == it"));
    // The function added the id once, so it ran exactly one time for one setItemName.
    EXPECT_EQ("77", eval("named"));

    // Made by the script: nil gives an item without a record; attach(nil) is refused.
    EXPECT_EQ("PixesItem:PixesItem has wrong number of arguments: 0, was expecting 1 \n",
              raised("local _ = cc.PixesItem.new(nil)"));
    // In the colon form nil counts as the one argument, unlike in the dot form above, where it
    // takes the place of the class.
    run("own = cc.PixesItem:new(nil)");
    // With no record behind it the item answers 0 for its cell.
    EXPECT_EQ("0", eval("own:getLogicX()"));
    EXPECT_EQ("true", eval("own:attach(nil) == own and own:getSprite():getParent() == nil"));
    // The item is detached again before it is collected, so its sprite is not on the layer when it
    // goes.
    EXPECT_EQ("true", eval("own:attach(layer):detach() == own"));
    run("own = nil");
    collectGarbage();
}

} // namespace

namespace {

TEST_F(LuaGhostManagerTest, TheGuildFlagTakesABoolOrAnAvatarOfTheOwnGuild)
{
    manager()->setGhostFactory(nullptr);
    run("gm:attach(layer)");
    // The own guild is that of the main player, so this ghost is needed before the mate on the
    // next line can count as a member.
    addGhost(9, GHOST_TYPE_MAIN_PLAYER, 2, 2)->setNetAttr(NetGhost::ATTR_GUILD, "Oak");
    addGhost(31, GHOST_TYPE_PLAYER, 4, 4)->setNetAttr(NetGhost::ATTR_GUILD, "Oak");
    auto* mate = manager()->getPixesAvatarByID(31);
    ASSERT_NE(nullptr, mate);
    // The lambda below reads this sprite without a check, so the test stops here if the avatar has
    // none.
    ASSERT_NE(nullptr, mate->getDressSprite(0));
    run("mate = gm:getPixesAvatarByID(31)");
    // Whether the mate is hidden is read from its first dress sprite and not from a flag, so the
    // check sees what is drawn.
    auto hidden = [&] { return !mate->getDressSprite(0)->isVisible(); };

    // One argument was given and one was expected: the text is the same for a wrong type once
    // neither form of the row takes the value.
    const std::string wrongCount =
        "GhostManager:setHideGuildPlayer has wrong number of arguments: 1, was expecting 1 \n";
    struct Case {
        const char* argument;
        bool flagBefore;
        bool mateHiddenBefore; // set on the mate alone, apart from the flag
        bool flagAfter;
        bool mateHiddenAfter;
        // True when the call must raise; the flag and the mate then have to stay as they were.
        bool refused;
    };
    // The two rows with mate start with the mate against the flag: hidden with the flag off, shown
    // with it on. Afterwards the mate follows the flag and the flag has not moved. nil counts as a
    // bool, false, and not as a missing avatar.
    const Case cases[] = {
        {"true", false, false, true, true, false},
        {"false", true, true, false, false, false},
        {"nil", true, true, false, false, false},
        // The avatar form shows or hides the mate by the stored flag and keeps it.
        {"mate", false, true, false, false, false},
        {"mate", true, false, true, true, false},
        {"5", true, false, true, false, true},
        {"'x'", false, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.argument) + (c.flagBefore ? " with the flag on" : " with the flag off"));
        // The flag goes first because setting it also shows or hides the mate. The other way
        // round, the state set on the mate would be lost.
        manager()->setHideGuildPlayer(c.flagBefore);
        run(std::string("mate:setHideAvatar(") + (c.mateHiddenBefore ? "true" : "false") + ")");
        const std::string call = std::string("gm:setHideGuildPlayer(") + c.argument + ")";
        if (c.refused) {
            EXPECT_EQ(wrongCount, raised(call));
        } else {
            EXPECT_EQ("true", eval(call + " == gm"));
        }
        // Checked after refused calls too, which may not change anything before they raise.
        EXPECT_EQ(c.flagAfter, manager()->HideGuildPlayer());
        EXPECT_EQ(c.mateHiddenAfter, hidden());
    }
}

// Everything drawn of the effects on an item's root over the frames, one line
// per frame: picture, shown rectangle, place and blend of each quad.
std::string drawnOn(const cocos2d::Director* director, const cocos2d::Node* root)
{
    std::string out;
    for (const auto& record : director->getRenderer()->getRecords()) {
        // Only what hangs directly on this root counts, so the items standing in the same place
        // are kept apart.
        if (!record.owner || record.owner->getParent() != root) continue;
        // Leaves out the item's own pictures, so the text holds effects alone.
        if (record.textureKey.find("effect/") == std::string::npos) continue;
        const auto& quad = record.quad;
        // Just the file name is kept of the texture key. The filter above makes sure that the key
        // has a slash to cut at.
        out += record.textureKey.substr(record.textureKey.rfind('/') + 1) + " uv " +
               std::to_string(quad.tl.texCoords.u) + "," + std::to_string(quad.tl.texCoords.v) + " at " +
               std::to_string(record.position.x) + "," + std::to_string(record.position.y) + " blend " +
               std::to_string(record.blendFunc.src) + "," + std::to_string(record.blendFunc.dst) + "; ";
    }
    // A frame without a drawing still gives an empty line. Frames therefore stay in step, and a
    // change of pace alone makes two texts differ.
    return out + "\n";
}

TEST_F(LuaGhostManagerTest, AnItemsEffectWithItsDefaultsDrawsAsTheFullForm)
{
    // Every item stands in the same place; each plays the effect in one form.
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"defaults", "'e', 7, 2"},
        {"full", "'e', 7, 2, {x = 0, y = 0}, 4, 0, 4, false"},
        // Each argument changed once, so a wrong default would show.
        {"pos", "'e', 7, 2, {x = 3, y = 0}, 4, 0, 4, false"},
        {"dir", "'e', 7, 2, {x = 0, y = 0}, 3, 0, 4, false"},
        {"loops", "'e', 7, 2, {x = 0, y = 0}, 4, 1, 4, false"},
        {"delay", "'e', 7, 2, {x = 0, y = 0}, 4, 0, 2, false"},
        {"additive", "'e', 7, 2, {x = 0, y = 0}, 4, 0, 4, true"},
    };
    run("items = {}");
    std::map<std::string, cocos2d::Node*> roots;
    for (const auto& [form, args] : forms) {
        // The item variable is local, so the table items is what keeps the item, and with it the
        // root noted below, from being collected.
        run("local it = cc.PixesItem:new(nil):attach(layer); it:addEffect(" + args + "); items['" + form + "'] = it");
        lua_getglobal(L, "items");
        lua_getfield(L, -1, form.c_str());
        roots[form] = static_cast<PixesItem*>(tolua_tousertype(L, -1, nullptr))->getSprite();
        // Takes off both the item and the table. The node pointer stays good while the table holds
        // the item.
        lua_pop(L, 2);
    }
    // Three seconds: more than two rounds of the ten pictures at the default pace.
    std::map<std::string, std::string> drawn;
    for (int i = 0; i < 30; ++i) {
        frame(0.1f);
        // The forms are read in the same frame, so equal texts mean equal drawings at equal times.
        for (const auto& [form, root] : roots) drawn[form] += drawnOn(director, root);
    }
    // Two empty texts would be equal as well, so it is first made sure that something was drawn.
    EXPECT_NE(std::string::npos, drawn["defaults"].find("700.png")) << "the effect was never drawn";
    EXPECT_EQ(drawn["full"], drawn["defaults"]);
    for (const auto& [form, args] : forms) {
        // These two are equal by the check above; the rest must each draw differently, or the test
        // could not notice a wrong default.
        if (form == "defaults" || form == "full") continue;
        EXPECT_NE(drawn["full"], drawn[form]) << form << " drew as the defaults";
    }
    // The sprites are taken off the layer before the items lose their last holder.
    run("for _, it in pairs(items) do it:detach() end; items = nil");
}

TEST_F(LuaGhostManagerTest, AScriptMadeItemKeepsItsRecordAfterTheScriptDropsIt)
{
    const long long records = LuaBindingCatalog::liveObjects("NetGhost");
    // rec is a local of this piece of script. When it ends, the item is the one thing left that
    // keeps the record alive.
    run(R"(
        named = {}
        function set_item_name(id, label) named[#named + 1] = id; return 0 end
        local rec = cc.NetGhost:new():setNetValue(0, 41):setNetValue(1, 503):setNetValue(43, 1)
        it = cc.PixesItem:new(rec)
    )");
    collectGarbage();
    // The record has lived through the collection and is still counted as the script's.
    EXPECT_EQ(records + 1, LuaBindingCatalog::liveObjects("NetGhost"));
    // Value 0 is read back as the ghost's id and value 1 as its type, so the item works on the
    // very record made above.
    EXPECT_EQ("41 503", eval("it:NetAttr(0) .. ' ' .. it:getType()"));
    EXPECT_EQ("true", eval("it:setItemName() == it and #named == 1 and named[1] == 41"));
    EXPECT_EQ("41", eval("tostring(it:getNetGhost():NetAttr(0))"));
    // The wrapped `new` raises the row's own texts.
    EXPECT_EQ("PixesItem:PixesItem has wrong number of arguments: 2, was expecting 1 \n",
              raised("cc.PixesItem:new(nil, 1)"));

    // The record goes with the item, one collection after it.
    run("it = nil");
    // The item has to go first, as it holds the record; only then can the record be collected.
    collectGarbage();
    collectGarbage();
    EXPECT_EQ(records, LuaBindingCatalog::liveObjects("NetGhost"));
}

// ------------------------------------------------------------ session

class LuaGhostManagerSessionTest : public LuaGhostManagerTest, protected worldtest::SessionPeers {
protected:
    void SetUp() override
    {
        // The base comes first: it makes the Lua state and the global gm used below.
        LuaGhostManagerTest::SetUp();
        GhostManager::getInstance()->setGhostFactory(nullptr);
        run("gm:attach(layer)");
        makeManager();
        // The server has to be listening before the client connects, and its port is asked for
        // after the start.
        ASSERT_TRUE(game.start());
        // The class name is needed because the other base has a function called manager too, and
        // the bare name would be ambiguous.
        ASSERT_TRUE(SessionPeers::manager->startSocket("127.0.0.1", game.port()));
    }
    void TearDown() override
    {
        // The connection ends before the Lua state and the ghosts it could still reach are taken
        // down.
        stopSession();
        LuaGhostManagerTest::TearDown();
    }
};

TEST_F(LuaGhostManagerSessionTest, AnnouncedGhostsReachTheScriptsUnderTheirRunTimeClass)
{
    using worldtest::announce;
    using worldtest::message;
    GhostManager* ghosts = GhostManager::getInstance();
    // The ids are chosen to look like types: the player has id 503, which is also the type of
    // items, and the monster has id 501, the type of players. A row that mixed up id and type
    // would give a wrong answer below. The player is sent before the monster, so the order of
    // arrival differs from that of the ids.
    game.sendFrame(
        worldtest::joined({message(0x7003, {{0, "Me"}, {2, 77}, {3, 6}, {4, 5}, {6, 10}}),
                           announce(503, GHOST_TYPE_PLAYER, 3, 1), announce(501, GHOST_TYPE_MONSTER, 2, 5, 30001),
                           announce(504, GHOST_TYPE_ITEM, 4, 1), announce(505, GHOST_TYPE_TRAP, 5, 1)}));
    // The frames run until the own avatar and the trap, the last ghost sent, are both there. After
    // 30 seconds without them the test stops, as the cases below need the full set.
    ASSERT_TRUE(testsupport::stepUntil([&] { frame(0.02f); },
                                       [&] { return ghosts->getMainAvatar() && ghosts->getPixesGhostByID(505); },
                                       std::chrono::seconds(30)));

    // Each call: the type asked for, then the ghost as the script meets it.
    run(R"(
        met = {}
        function walk(type, ghost)
            met[#met + 1] = type .. ' ' .. tolua.type(ghost) .. ' ' .. ghost:getType() .. ' ' .. ghost:NetAttr(0)
        end
        function met_text() local t = table.concat(met, ', '); met = {}; return t end
    )");
    struct Case {
        const char* code;
        const char* expected;
    };
    // Lua works out the left side of the and first, so the walk has filled the list when met_text
    // reads it. Without a type the walk passes 0 and meets the ghosts by rising id: 77, 501, 503,
    // 504, 505. Type 503 finds the item with id 504 and not the player with id 503. A type that no
    // ghost has gives an empty text.
    const Case cases[] = {
        {"gm:foreachGhosts('walk') == gm and met_text()",
         "0 PixesMainAvatar 999 77, 0 PixesAvatar 502 501, 0 PixesAvatar 501 503, 0 PixesItem 503 504, "
         "0 PixesGhost 509 505"},
        {"gm:foreachGhosts('walk', 503) == gm and met_text()", "503 PixesItem 503 504"},
        {"gm:foreachGhosts('walk', 509) == gm and met_text()", "509 PixesGhost 509 505"},
        {"gm:foreachGhosts('walk', 4242) == gm and met_text()", ""},
        {"tolua.type(gm:getPixesGhostByID(77)) .. ' ' .. tolua.type(gm:getPixesGhostByID(503)) .. ' ' .. "
         "tolua.type(gm:getPixesGhostByID(501)) .. ' ' .. tolua.type(gm:getPixesGhostByID(504)) .. ' ' .. "
         "tolua.type(gm:getPixesGhostByID(505))",
         "PixesMainAvatar PixesAvatar PixesAvatar PixesItem PixesGhost"},
        {"tolua.type(gm:getPixesAvatarByID(77)) .. ' ' .. tolua.type(gm:getPixesAvatarByID(503))",
         "PixesMainAvatar PixesAvatar"},
        {"tostring(gm:getPixesAvatarByID(504)) .. ' ' .. tostring(gm:getPixesAvatarByID(505))", "nil nil"},
        {"gm:getMainAvatar() == gm:getPixesGhostByID(77)", "true"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, eval(c.code)) << c.code;

    // The selection event pushes every ghost too, the trap included.
    run(R"(
        function selected(flag, ghost) met[#met + 1] = flag .. ' ' .. tolua.type(ghost) end
    )");
    LuaEventListener::addLuaEventListener(GhostManager::EVENT_SELECT, "selected");
    // Selecting 77 calls the handler for the other ghosts as well, with flag 1 for the chosen one
    // and 0 for the rest.
    EXPECT_EQ("1 PixesMainAvatar, 0 PixesAvatar, 0 PixesAvatar, 0 PixesItem, 0 PixesGhost",
              eval("gm:selectSomeOne(77) == gm and met_text()"));
    // Taken out by hand, since the listener was added by a static call under a name this script
    // state defines.
    LuaEventListener::remLuaEventListener(GhostManager::EVENT_SELECT);
}

} // namespace
