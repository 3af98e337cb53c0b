// What a script may do to the engine objects it is handed, with frames drawn
// in between: keep an action or an event and ask for its node after the node
// went, remove a listener's node or release the event inside the listener,
// and release (or hand the collector) references it never took. Each row runs its steps with a frame
// after each, then reads one expression; the getters give nil or a live node,
// and a release the script has no reference for raises its error.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "worldbindingsfixture.h"

namespace {

struct HeldPointerCase {
    const char* name;
    // Script code, each followed by a frame; "wait:" and an expression steps
    // frames until the expression holds.
    std::vector<const char*> steps;
    const char* check;
    const char* expected;
    // Run after the check: gives back what the script kept.
    const char* cleanup = "";
};

// The error text of a refused release, without the chunk position and the address.
const char* const kRefusal = "(err:match('cc%.Ref.*'):gsub('0x%x+', 'ADDR'))";

const HeldPointerCase kCases[] = {
    {"KeptActionForgetsItsRemovedNode",
     {"n = cc.Sprite:create(); scene:addChild(n)\n"
      "act = cc.DelayTime:create(10); act:retain(); n:runAction(act)",
      "n:removeFromParent(); n = nil"},
     "act:getOriginalTarget()",
     "nil",
     "act:release()"},
    {"KeptInnerActionForgetsItsRemovedNode",
     {"n = cc.Sprite:create(); scene:addChild(n)\n"
      "rep = cc.RepeatForever:create(cc.DelayTime:create(1)); rep:retain(); n:runAction(rep)",
      "n:removeFromParent(); n = nil"},
     "rep:getInnerAction():getOriginalTarget()",
     "nil",
     "rep:release()"},
    {"KeptEventForgetsTheNodeOfItsLastListener",
     {"n = cc.Node:create(); scene:addChild(n)\n"
      "ev = cc.EventCustom:new('probe'); ev:retain()\n"
      "cc.Director:getInstance():getEventDispatcher():addEventListenerWithSceneGraphPriority(\n"
      "  cc.EventListenerCustom:create('probe', function(e) heard = e:getCurrentTarget() == n end), n)",
      "cc.Director:getInstance():getEventDispatcher():dispatchEvent(ev)\n"
      "n:removeFromParent(); n = nil"},
     "tostring(heard) .. ' ' .. tostring(ev:getCurrentTarget())",
     "true nil",
     "ev:release()"},
    {"ListenerRemovingItsNodeStillReadsItsTarget",
     {"n = cc.Node:create(); scene:addChild(n)\n"
      "cc.Director:getInstance():getEventDispatcher():addEventListenerWithSceneGraphPriority(\n"
      "  cc.EventListenerCustom:create('probe', function(e)\n"
      "    n:removeFromParent(); n = nil\n"
      "    local t = e:getCurrentTarget()\n"
      "    seen = tostring(tolua.isnull(t)) .. ' ' .. tostring(t:getParent())\n"
      "  end), n)",
      "cc.Director:getInstance():getEventDispatcher():dispatchCustomEvent('probe')"},
     "seen",
     "false nil"},
    {"ListenerReleasingTheEventItHears",
     {"ev = cc.EventCustom:new('probe'); ev:retain()\n"
      "local d = cc.Director:getInstance():getEventDispatcher()\n"
      "d:addEventListenerWithFixedPriority(cc.EventListenerCustom:create('probe', function(e) ev:release() end), 1)\n"
      "d:addEventListenerWithFixedPriority(cc.EventListenerCustom:create('probe', function(e) later = true end), 2)",
      "cc.Director:getInstance():getEventDispatcher():dispatchEvent(ev)"},
     "tostring(later) .. ' ' .. tostring(tolua.isnull(ev))",
     "true true"},
    {"ReleaseOfTheParentsReferenceIsRefused",
     {"sp = cc.Sprite:create(); scene:addChild(sp)", "ok, err = pcall(function() sp:release() end)"},
     kRefusal,
     "cc.Ref:release refused: cc.Sprite ADDR (reference count 1) has no reference left that the script took with "
     "retain"},
    {"AutoreleaseOfTheParentsReferenceIsRefused",
     {"sp = cc.Sprite:create(); scene:addChild(sp)", "ok, err = pcall(function() sp:autorelease() end)"},
     kRefusal,
     "cc.Ref:autorelease refused: cc.Sprite ADDR (reference count 1) has no reference left that the script took "
     "with retain"},
    {"ReleaseOfARunningActionIsRefused",
     {"n = cc.Sprite:create(); scene:addChild(n)\n"
      "act = n:runAction(cc.MoveBy:create(10, {x = 10, y = 0}))",
      "ok, err = pcall(function() act:release() end)"},
     kRefusal,
     "cc.Ref:release refused: cc.MoveBy ADDR (reference count 1) has no reference left that the script took with "
     "retain"},
    {"ReleaseOfARegisteredListenerIsRefused",
     {"l = cc.EventListenerCustom:create('probe', function() end)\n"
      "cc.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(l, 1)",
      "ok, err = pcall(function() l:release() end)",
      "cc.Director:getInstance():getEventDispatcher():dispatchCustomEvent('probe')"},
     kRefusal,
     "cc.Ref:release refused: cc.EventListenerCustom ADDR (reference count 1) has no reference left that the "
     "script took with retain"},
    {"RequestHandlerReleasingItsRequestIsRefused",
     {"xhr = cc.XMLHttpRequest:new()\n"
      "xhr:registerScriptHandler(function() ok, err = pcall(function() xhr:release() end) end)\n"
      "xhr:open('GET', url .. 'held.txt'); xhr:send()",
      "wait:ok ~= nil"},
     // The count depends on whether the reply came before the pool's drain.
     "tostring(ok) .. ' ' .. tostring(err:match('release refused: cc%.XMLHttpRequest 0x%x+ %(reference count') ~= nil)",
     "false true"},
    {"TakingOwnershipOfANodeIsRefused",
     {"n = cc.Node:create(); scene:addChild(n)\n"
      "ok, err = pcall(tolua.takeownership, n); n = nil",
      "collectgarbage('collect'); collectgarbage('collect')"},
     "(err:match('tolua.*'):gsub('0x%x+', 'ADDR'))",
     "tolua.takeownership refused: cc.Node ADDR is not the script's to collect (engine objects live by retain and "
     "release)"},
};

class HeldPointerFixture : public WorldBindingsTest {
protected:
    void SetUp() override
    {
        WorldBindingsTest::SetUp();
        server.route("/held.txt", loopback::HttpReply::text("held"));
        stack->pushObject(director->getRunningScene(), "cc.Scene");
        lua_setglobal(L, "scene");
        lua_pushstring(L, server.url("/").c_str());
        lua_setglobal(L, "url");
    }
};

class HeldPointerTest : public HeldPointerFixture, public ::testing::WithParamInterface<HeldPointerCase> {};

TEST_P(HeldPointerTest, RunsCleanAndGivesWhatIsStillThere)
{
    const HeldPointerCase& c = GetParam();
    for (const std::string step : c.steps) {
        if (step.rfind("wait:", 0) == 0) {
            const std::string condition = step.substr(5);
            ASSERT_TRUE(stepUntil([&] { return eval(condition) == "true"; })) << condition;
            continue;
        }
        run(step);
        frame();
    }
    EXPECT_EQ(c.expected, eval(c.check));
    run(c.cleanup);
    frame();
}

// A request keeps itself while in flight: the script may drop and collect
// its last reference to it while the server holds the reply back.
TEST_F(HeldPointerFixture, DroppedRequestStillEndsInItsHandler)
{
    auto go = std::make_shared<std::atomic<bool>>(false);
    server.route("/slow.txt", loopback::HttpReply::held("slow reply", 4, go));
    run("local xhr = cc.XMLHttpRequest:new()\n"
        "xhr:registerScriptHandler(function() answered = true end)\n"
        "xhr:open('GET', url .. 'slow.txt'); xhr:send()");
    for (int i = 0; i < 3; ++i) {
        collectGarbage();
        frame();
    }
    EXPECT_EQ("nil", eval("answered"));
    *go = true;
    ASSERT_TRUE(stepUntil([&] { return eval("answered") == "true"; }));
}

INSTANTIATE_TEST_SUITE_P(Scripts, HeldPointerTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HeldPointerCase>& info) { return info.param.name; });

} // namespace
