// The ghost manager and effects from the scripts, on the world's effect set-up
// (effect files, a 20 x 20 map, the shared manager): the rows' edge cases as
// tables, effects handed to the manager and taken back by it, casts and the
// script code they run, and script-made managers.
#include <string>
#include <vector>

#include "../world/effectfixture.h"
#include "bindings/luamoduleregister.h"
#include "logcapture.h"
#include "scripting/lua/bindingkit.h"
#include "scripting/lua/luabindingcatalog.h"

namespace {

using cocos2d::LuaBindingCatalog;
using worldtest::EffectTest;

constexpr int OWNER = 1;
constexpr int TARGET = 2;
// The effect the scripts play: ten ticks over ten frames, with a picture.
constexpr int EFFECT = 7;

class LuaGhostManagerTest : public EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        registerLuaModules(L);
        // The fixture attached the shared manager; the scripts attach it themselves.
        GhostManager::getInstance()->detach();
        cocos2d::pushNativeObject(L, "cc.Layer", layer);
        lua_setglobal(L, "layer");
        run("gm = cc.GhostManager:getInstance()");
        addEffect(EFFECT, 10, sequence(10));
    }

    void collectGarbage() { run("collectgarbage('collect'); collectgarbage('collect')"); }

    static GhostManager* manager() { return GhostManager::getInstance(); }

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
    const std::vector<std::pair<std::string, std::string>> stored = {
        {"setHideAllPlayer", "HideAllPLayer"}, {"setHideGuildPlayer", "HideGuildPlayer"},
        {"setHideShadow", "HideShadow"},       {"setHideMonster", "HideMonster"},
        {"setHideSlave", "HideSlave"},         {"setHideWing", "HideWing"},
        {"setHideEffect", "HideEffect"},
    };
    for (const auto& [setter, getter] : stored) {
        SCOPED_TRACE(setter);
        EXPECT_EQ("false", eval("gm:" + getter + "()"));
        EXPECT_EQ("true", eval("gm:" + setter + "(true) == gm"));
        EXPECT_EQ("true", eval("gm:" + getter + "()"));
        run("gm:" + setter + "(false)");
        EXPECT_EQ("false", eval("gm:" + getter + "()"));
    }
    for (const char* flag : {"PlayerName", "PlayerTitle"}) {
        SCOPED_TRACE(flag);
        run(std::string("gm:setHide") + flag + "(true)");
        EXPECT_EQ("false", eval(std::string("gm:Hide") + flag + "()"));
    }
}

TEST_F(LuaGhostManagerTest, TheRowsEdgeCasesAsOneTable)
{
    run("gm:attach(layer)");
    struct Case {
        const char* code;
        const char* expected; // the value, or the text raised when it starts with "!"
    };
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
            EXPECT_EQ(c.expected + 1, raised("local _ = " + std::string(c.code)));
        } else {
            EXPECT_EQ(c.expected, eval(c.code));
        }
    }
    EXPECT_EQ(layer, manager()->getLayer()) << "attach(nil) kept the layer";
    EXPECT_EQ(0u, manager()->effectCount());
}

TEST_F(LuaGhostManagerTest, AnEffectsDefaultsAndItsIgnoredFirstPlacementArgument)
{
    run("a = cc.PixesEffect:new(7); b = cc.PixesEffect:new(7, 0, 4, 1); c = cc.PixesEffect:new(7, 3, 2, 5)");
    PixesEffect* a = effectOf("a");
    PixesEffect* b = effectOf("b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->getFileId(), a->getFileId());
    EXPECT_EQ(1, a->getLoops());
    EXPECT_EQ(5, effectOf("c")->getLoops());

    // Attached to the script's layer; the first argument of the placement is never read.
    EXPECT_EQ("true", eval("a:attach(layer) == a and b:attach(layer) == b"));
    run("a:setMapPosition(0, 3, 5); b:setMapPosition(4000000000, 3, 5)");
    EXPECT_EQ(b->getSprite()->getPosition(), a->getSprite()->getPosition());
    EXPECT_EQ(cellPixel(3, 5), a->getSprite()->getPosition());
    EXPECT_EQ("true", eval("a:getSprite() ~= nil and a:isEnd() == false"));
    EXPECT_EQ("true", eval("a:setEffectRotate(90):setGhostRotate(45):setEffectOffset({x = 1, y = 2}) == a"));

    // attach(nil) is refused without touching the effect.
    testsupport::LogCapture log;
    run("c:attach(nil)");
    EXPECT_TRUE(log.contains("PixesEffect:attach: no layer, nothing attached"));
    EXPECT_EQ(nullptr, effectOf("c")->getSprite()->getParent());
    run("a:detach(); b:detach()");
}

TEST_F(LuaGhostManagerTest, AnAddedEffectChangesHandsAndIsRenderedAfterTheScriptDropsIt)
{
    run("gm:attach(layer)");
    const long long owned = LuaBindingCatalog::liveObjects("PixesEffect");
    run("e = cc.PixesEffect:new(7)");
    EXPECT_EQ(owned + 1, LuaBindingCatalog::liveObjects("PixesEffect"));
    EXPECT_EQ("true", eval("gm:addEffect(e) == gm and gm:findEffect(e) == 0"));
    EXPECT_EQ(owned, LuaBindingCatalog::liveObjects("PixesEffect"));
    // A second add lists it once.
    run("gm:addEffect(e); e:setMapPosition(0, 3, 5); e = nil");
    collectGarbage();
    ASSERT_EQ(1u, manager()->effectCount());
    gameFrame();
    frame(0.0f);
    EXPECT_EQ("0", worldtest::drawnEffects(director, EFFECT, 1));
    EXPECT_FALSE(manager()->getEffect(0)->isEnd());

    // Deleted by the manager: the script's userdata holds nothing any more.
    run("f = cc.PixesEffect:new(7); gm:addEffect(f)");
    ASSERT_EQ(2u, manager()->effectCount());
    run("assert(gm:remEffect(f) == gm)");
    EXPECT_EQ(1u, manager()->effectCount());
    EXPECT_EQ("invalid 'cobj' in function 'lua_cocos2dx_orvane_PixesEffect_isEnd'", raised("f:isEnd()"));
    EXPECT_EQ("-1", eval("gm:findEffect(f)"));
    run("g = cc.PixesEffect:new(7); gm:addEffect(g); gm:remAllEffect()");
    EXPECT_EQ(0u, manager()->effectCount());
    EXPECT_EQ("invalid 'cobj' in function 'lua_cocos2dx_orvane_PixesEffect_detach'", raised("g:detach()"));
    collectGarbage();
    EXPECT_EQ(owned, LuaBindingCatalog::liveObjects("PixesEffect"));
}

TEST_F(LuaGhostManagerTest, WithoutALayerTheEffectStaysTheScriptsAndIsCollected)
{
    const long long owned = LuaBindingCatalog::liveObjects("PixesEffect");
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
    const std::string handler = recordEvent(GhostManager::EVENT_CAST_SKILL);
    // Without a layer nothing is cast.
    run("gm:castSkill(5, 3, 0)");
    EXPECT_TRUE(callsTo(handler).empty());
    run("gm:attach(layer)");
    EXPECT_EQ("true", eval("gm:castSkill(5, 65536 + 3, 0) == gm"));
    EXPECT_EQ("true", eval("gm:castSkill(5, 3, 0, 0, 0, 0, 0, 0) == gm"));
    const std::vector<worldtest::ScriptCall> calls = callsTo(handler);
    ASSERT_EQ(2u, calls.size());
    for (const auto& call : calls) {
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
        run(std::string("gm:castSkill(1, ") + kind + ", 0, 2, 0, 5, 5, 1)");
        run("gm:onRender(false)");
        EXPECT_EQ(0u, manager()->skillCount());
    }
    EXPECT_EQ(0u, manager()->effectCount());
}

TEST_F(LuaGhostManagerTest, RemovingEveryEffectWhileAFlightRunsEndsItCleanly)
{
    addPlaced(OWNER, 2, 5);
    addPlaced(TARGET, 6, 5);
    run("gm:attach(layer); gm:castSkill(1, 12, 7, 2)");
    ASSERT_EQ(1u, manager()->skillCount());
    gameFrame();
    gameFrame();
    run("assert(gm:remAllEffect() == gm)");
    EXPECT_EQ(0u, manager()->effectCount());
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
    EXPECT_EQ("true", eval("select('#', gm:onRender(true, 0.016)) == 1"));
    EXPECT_EQ("5", eval("busy")); // two ghosts selected, one cast, two walked
    LuaEventListener::remLuaEventListener(GhostManager::EVENT_SELECT);
    LuaEventListener::remLuaEventListener(GhostManager::EVENT_CAST_SKILL);
}

TEST_F(LuaGhostManagerTest, ACollectedScriptManagerLeavesNoFrameListener)
{
    cocos2d::EventDispatcher* dispatcher = director->getEventDispatcher();
    const bool sharedListens = dispatcher->hasEventListener(cocos2d::Director::EVENT_BEFORE_UPDATE);
    const long long owned = LuaBindingCatalog::liveObjects("GhostManager");
    run("m = cc.GhostManager:new()");
    EXPECT_EQ(owned + 1, LuaBindingCatalog::liveObjects("GhostManager"));
    EXPECT_TRUE(dispatcher->hasEventListener(cocos2d::Director::EVENT_BEFORE_UPDATE));
    frame();
    run("m = nil");
    collectGarbage();
    EXPECT_EQ(owned, LuaBindingCatalog::liveObjects("GhostManager"));
    EXPECT_EQ(sharedListens, dispatcher->hasEventListener(cocos2d::Director::EVENT_BEFORE_UPDATE));
    // Frames go on with nothing of it left to call.
    for (int i = 0; i < 3; ++i) frame();
}

} // namespace

namespace {

TEST_F(LuaGhostManagerTest, AnItemFromTheManagerAndOneMadeByTheScript)
{
    manager()->setGhostFactory(nullptr);
    NetGhost* record = addGhost(77, 503, 3, 4);
    record->setNetAttr(43, 5);
    run("gm:attach(layer); it = gm:getPixesGhostByID(77)");
    EXPECT_EQ("PixesItem", eval("tolua.type(it)"));
    EXPECT_EQ("nil", eval("gm:getPixesAvatarByID(77)"));
    EXPECT_EQ("true", eval("it:setLogicPosition(6, 2) == it"));
    EXPECT_EQ(cellPixel(6, 2), manager()->getPixesGhostByID(77)->getSprite()->getPosition());
    EXPECT_EQ("true", eval("it:getSprite() ~= nil"));

    // The defaults of addEffect: the name is listed either way.
    EXPECT_EQ("true", eval("it:addEffect('glow', 7, 2) == it and it:isEffect('glow')"));
    run("it:addEffect('full', 7, 2, {x = 0, y = 0}, 4, 0, 4, false)");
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
    EXPECT_EQ("77", eval("named"));

    // Made by the script: nil gives an item without a record; attach(nil) is refused.
    EXPECT_EQ("PixesItem:PixesItem has wrong number of arguments: 0, was expecting 1 \n",
              raised("local _ = cc.PixesItem.new(nil)"));
    run("own = cc.PixesItem:new(nil)");
    EXPECT_EQ("0", eval("own:getLogicX()"));
    EXPECT_EQ("true", eval("own:attach(nil) == own and own:getSprite():getParent() == nil"));
    EXPECT_EQ("true", eval("own:attach(layer):detach() == own"));
    run("own = nil");
    collectGarbage();
}

} // namespace
