// The actions through Lua: composites in both forms, the script CallFunc and
// its handler's life, the interval and instant actions.

#include "logcapture.h"
#include "surfacefixture.h"

using namespace cocos2d;

namespace {

class ActionSurfaceTest : public SurfaceFixture {
protected:
    void SetUp() override
    {
        SurfaceFixture::SetUp();
        // n is the node the tests act on. It has to be in the running scene, as the actions of a
        // node outside it do not advance.
        run("n = cc.Node:create(); cc.Director:getInstance():getRunningScene():addChild(n)");
    }
};

// An action as Lua source, the number of quarter-second frames to run, and an expression with the
// text it should then give.
struct Case {
    const char* action;
    int frames;
    const char* expression;
    const char* expected;
};

TEST_F(ActionSurfaceTest, ActionsChangeTheirNode)
{
    // Frame counts mostly run past the end of the action to test its final value; others stop
    // midway. MoveBy by 8 over 1 second has covered 0.5 seconds after 2 frames, so x is 4. With a
    // delay of 1 second those 2 frames have not yet reached the Place, and x is still 0.
    const Case cases[] = {
        {"cc.MoveTo:create(1, cc.p(40, 20))", 5, "n:getPositionX() .. ',' .. n:getPositionY()", "40,20"},
        {"cc.MoveBy:create(1, cc.p(10, -10))", 5, "n:getPositionX() .. ',' .. n:getPositionY()", "10,-10"},
        {"cc.MoveBy:create(1, cc.p(8, 0))", 2, "n:getPositionX()", "4"},
        {"cc.ScaleTo:create(0.5, 3)", 3, "n:getScaleX() .. ',' .. n:getScaleY()", "3,3"},
        {"cc.ScaleTo:create(0.5, 2, 4)", 3, "n:getScaleX() .. ',' .. n:getScaleY()", "2,4"},
        {"cc.FadeTo:create(0.5, 100)", 3, "n:getOpacity()", "100"},
        {"cc.FadeOut:create(0.5)", 3, "n:getOpacity()", "0"},
        {"cc.Sequence:create(cc.FadeOut:create(0.25), cc.FadeIn:create(0.25))", 4, "n:getOpacity()", "255"},
        {"cc.Hide:create()", 1, "n:isVisible()", "false"},
        {"cc.Sequence:create(cc.Hide:create(), cc.Show:create())", 2, "n:isVisible()", "true"},
        {"cc.Place:create(cc.p(7, 9))", 1, "n:getPositionY()", "9"},
        {"cc.Sequence:create(cc.DelayTime:create(1), cc.Place:create(cc.p(1, 1)))", 2, "n:getPositionX()", "0"},
        {"cc.Sequence:create(cc.DelayTime:create(0.5), cc.Place:create(cc.p(1, 1)))", 4, "n:getPositionX()", "1"},
        {"cc.Spawn:create(cc.MoveBy:create(0.5, cc.p(4, 0)), cc.FadeTo:create(0.5, 0))", 3,
         "n:getPositionX() .. ',' .. n:getOpacity()", "4,0"},
        {"cc.Spawn:create({cc.MoveBy:create(0.5, cc.p(0, 4)), cc.ScaleTo:create(0.5, 2)})", 3,
         "n:getPositionY() .. ',' .. n:getScale()", "4,2"},
        {"cc.Repeat:create(cc.MoveBy:create(0.25, cc.p(1, 0)), 3)", 8, "n:getPositionX()", "3"},
        {"cc.RepeatForever:create(cc.MoveBy:create(0.25, cc.p(1, 0)))", 5, "n:getNumberOfRunningActions()", "1"},
        {"cc.EaseSineOut:create(cc.MoveTo:create(0.5, cc.p(6, 0)))", 3, "n:getPositionX()", "6"},
        {"cc.EaseQuarticActionIn:create(cc.MoveTo:create(0.5, cc.p(6, 0)))", 3, "n:getPositionX()", "6"},
        {"cc.EaseQuarticActionOut:create(cc.MoveTo:create(0.5, cc.p(0, 6)))", 3, "n:getPositionY()", "6"},
    };
    for (const auto& c : cases) {
        // The cases share one node, so actions and properties are reset first. Otherwise
        // RepeatForever would run on into the next case and MoveBy would start from the wrong
        // place.
        run("n:stopAllActions(); n:setPosition(0, 0); n:setScale(1); n:setOpacity(255); n:setVisible(true)");
        run(std::string("a = n:runAction(") + c.action + ")");
        EXPECT_EQ("false", eval("a == nil")) << c.action;
        // A frame of no length lets the action start, so the frames after it count in full.
        frame(0.0f);
        frames(c.frames, 0.25f);
        EXPECT_EQ(c.expected, eval(c.expression)) << c.action;
    }
}

TEST_F(ActionSurfaceTest, SequenceTakesArgumentsOrOneTable)
{
    // Three accepted forms: several arguments, one table, and a single action.
    run("log = {}\n"
        "local function mark(s) return cc.CallFunc:create(function() log[#log + 1] = s end) end\n"
        "n:runAction(cc.Sequence:create(mark('a'), mark('b'), mark('c')))\n"
        "n:runAction(cc.Sequence:create({mark('d'), mark('e')}))\n"
        "n:runAction(cc.Sequence:create(mark('f')))");
    frames(2);
    // The order shows that a sequence runs through its instant actions before the next sequence on
    // the node gets its turn.
    EXPECT_EQ("abcdef", eval("table.concat(log)"));
    EXPECT_EQ("cc.Sequence", eval("tolua.type(cc.Sequence:create(cc.DelayTime:create(1), cc.DelayTime:create(1)))"));

    // No argument at all is a wrong count; an empty table is one argument of the wrong content and
    // gives the other message.
    EXPECT_EQ("cc.Sequence:create has wrong number of arguments: 0, was expecting 1\n ", raised("cc.Sequence:create()"));
    EXPECT_EQ("invalid arguments in function 'lua_cocos2dx_Sequence_create'",
              raised("cc.Sequence:create(cc.DelayTime:create(1), 5)"));
    EXPECT_EQ("invalid arguments in function 'lua_cocos2dx_Spawn_create'", raised("cc.Spawn:create({})"));
    // A node is a valid engine object but not an action, so the class of the table's entries is
    // checked too.
    EXPECT_EQ("invalid arguments in function 'lua_cocos2dx_Sequence_create'",
              raised("cc.Sequence:create({cc.DelayTime:create(1), cc.Node:create()})"));
}

TEST_F(ActionSurfaceTest, CallFuncReceivesItsNodeAndMayStopIt)
{
    // The first call stops the sequence it is running in. The last call, due after 0.25 seconds,
    // must then stay out through the 4 frames, which cover 1 second.
    run("seen, after = nil, false\n"
        "n:runAction(cc.Sequence:create(\n"
        "    cc.CallFunc:create(function(sender) seen = sender; sender:stopAllActions() end),\n"
        "    cc.DelayTime:create(0.25),\n"
        "    cc.CallFunc:create(function() after = true end)))");
    frames(4);
    EXPECT_EQ("true", eval("seen == n"));
    EXPECT_EQ("false", eval("after"));
    EXPECT_EQ("0", eval("n:getNumberOfRunningActions()"));

    // Removing its own node from the scene from inside the call is safe too.
    run("gone = false\n"
        "n:runAction(cc.CallFunc:create(function(sender) sender:removeFromParent(); gone = true end))\n"
        "n = nil");
    frames(2);
    EXPECT_EQ("true", eval("gone"));
    // With n set to nil and the node out of the scene, neither the script nor the scene refers to
    // it.
    EXPECT_TRUE(scene->getChildren().empty());
}

TEST_F(ActionSurfaceTest, CallFuncHandlerGoesWithTheAction)
{
    // The retain keeps f alive across frames although no node runs it.
    run("calls = 0\n"
        "f = cc.CallFunc:create(function() calls = calls + 1 end)\n"
        "f:retain()");
    // Fetches the native pointer behind f, because the handler id can be looked up only by object
    // and has to be known before the release.
    lua_getglobal(L, "f");
    auto* action = static_cast<Action*>(tolua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(nullptr, action);
    int handler = ScriptHandlerMgr::getInstance()->getObjectHandler(action, ScriptHandlerMgr::HandlerType::CALLFUNC);
    ASSERT_NE(0, handler);

    // A clone runs on its own reference of the function.
    run("n:runAction(f:clone())");
    frame();
    EXPECT_EQ("1", eval("calls"));

    // Gives back the script's retain. After one more frame the handler id finds no function, and f
    // is a dead userdata.
    run("f:release()");
    frame();
    EXPECT_FALSE(handlerAlive(handler));
    EXPECT_EQ("invalid 'cobj' in function 'lua_cocos2dx_Action_clone'", raised("f:clone()"));
    EXPECT_EQ("invalid arguments in function 'lua_cocos2dx_CallFunc_create'", raised("cc.CallFunc:create(1)"));
}

TEST_F(ActionSurfaceTest, RemoveSelfAndTaggedActions)
{
    // c removes itself after 0.25 seconds, well within the 3 frames. The tagged action repeats
    // forever, so it ends by stopActionByTag and not by running out.
    run("c = cc.Node:create(); n:addChild(c)\n"
        "c:runAction(cc.Sequence:create(cc.DelayTime:create(0.25), cc.RemoveSelf:create()))\n"
        "t = cc.RepeatForever:create(cc.MoveBy:create(1, cc.p(1, 0))); t:setTag(7); n:runAction(t)");
    // The lookup gives the same userdata the script created, so == holds.
    EXPECT_EQ("true", eval("n:getActionByTag(7) == t"));
    frames(3);
    EXPECT_EQ("0", eval("n:getChildrenCount()"));
    run("n:stopActionByTag(7)");
    EXPECT_EQ("0", eval("n:getNumberOfRunningActions()"));
    // The manager counts over all nodes, so this also shows that c left no action behind.
    EXPECT_EQ("true", eval("cc.Director:getInstance():getActionManager():getNumberOfRunningActions() == 0"));
}

} // namespace
