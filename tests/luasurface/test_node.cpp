// cc.Node, cc.Scene and cc.Layer through Lua: the rows, their error texts,
// the node's script handler and its per-frame script function.

#include <vector>

#include "logcapture.h"
#include "surfacefixture.h"

using namespace cocos2d;

namespace {

// Exercises nodes, scenes and layers from Lua: property rows, error texts, reference counting,
// life events and the per-frame function. Most results are read through eval(), while handler
// numbers come from the native handler manager, keyed by the node's pointer. A created node starts
// with one reference owed to the autorelease pool, and draining the pool, normally by a frame,
// takes it away. The lifetime tests depend on that, so where a frame stands in a test decides
// which nodes are still alive.
struct Case {
    const char* code;
    const char* expression;
    const char* expected;
};

class NodeSurfaceTest : public SurfaceFixture {};

TEST_F(NodeSurfaceTest, RowsActOnTheNode)
{
    // Each row runs its code and then compares one expression. In the row with tag 99, `and` gives
    // the order 5 only if the lookup found the same child, and false otherwise. In the chained row
    // the last tag wins, so tag 2 and name a join to "2a". In the conversion row, the point 1 in a
    // node at 100 becomes 101.
    const Case cases[] = {
        {"n:setPosition(3, 4)", "n:getPositionX() .. ',' .. n:getPositionY()", "3,4"},
        {"n:setPosition(cc.p(5, 6))", "n:getPositionX() .. ',' .. n:getPositionY()", "5,6"},
        {"n:setPosition(7, 8); x, y = n:getPosition()", "x .. ',' .. y", "7,8"},
        {"n:setPosition(7, 8)", "cc.p(n:getPosition()).y", "8"},
        {"n:setAnchorPoint(cc.p(0.5, 0.25))", "n:getAnchorPoint().y", "0.25"},
        {"n:setContentSize(10, 20)", "n:getContentSize().height", "20"},
        {"n:setContentSize(cc.size(30, 40))", "n:getContentSize().width", "30"},
        {"n:setScale(2)", "n:getScaleX() .. ',' .. n:getScaleY()", "2,2"},
        {"n:setScale(2, 3)", "n:getScaleX() .. ',' .. n:getScaleY()", "2,3"},
        {"n:setRotation(45)", "n:getRotation()", "45"},
        {"n:setVisible(false)", "n:isVisible()", "false"},
        {"n:setOpacity(128)", "n:getOpacity()", "128"},
        {"n:setColor(cc.c3b(1, 2, 3))", "n:getColor().b", "3"},
        {"n:setTag(12)", "n:getTag()", "12"},
        {"n:setName('hero')", "n:getName()", "hero"},
        {"n:setLocalZOrder(-3)", "n:getLocalZOrder()", "-3"},
        // a function without a result returns its object: calls chain
        {"n:setTag(1):setName('a'):setTag(2)", "n:getTag() .. n:getName()", "2a"},
        {"c = cc.Node:create(); n:addChild(c, 5, 99)", "n:getChildByTag(99) == c and c:getLocalZOrder()", "5"},
        {"c = cc.Node:create(); n:addChild(c, 1, 'kid')", "n:getChildByName('kid') == c", "true"},
        {"n:addChild(cc.Node:create()); n:addChild(cc.Node:create(), 2)", "#n:getChildren()", "2"},
        {"c = cc.Node:create(); n:addChild(c)", "n:getChildren()[1] == c and c:getParent() == n", "true"},
        {"c = cc.Node:create(); n:addChild(c); c:removeFromParent()", "n:getChildrenCount()", "0"},
        {"c = cc.Node:create(); n:addChild(c, 0, 4); n:removeChildByTag(4)", "n:getChildrenCount()", "0"},
        {"n:setContentSize(10, 10); n:setPosition(100, 0)", "n:convertToWorldSpace(cc.p(1, 1)).x", "101"},
        {"n:setContentSize(10, 20); n:setPosition(5, 5)", "n:getBoundingBox().height", "20"},
        {"s = cc.Scene:create()", "tolua.type(s) .. ' ' .. tostring(s:getContentSize().width > 0)", "cc.Scene true"},
        {"l = cc.Layer:create()", "tolua.type(l)", "cc.Layer"},
    };
    for (const auto& c : cases) {
        // A new node for every row keeps settings from leaking into the next one. Other globals
        // that a row sets, such as `c`, do stay.
        run("n = cc.Node:create()");
        run(c.code);
        EXPECT_EQ(c.expected, eval(c.expression)) << c.code;
    }
}

TEST_F(NodeSurfaceTest, ErrorTextsFollowTheConventions)
{
    run("n = cc.Node:create()");
    // Three kinds of misuse give three kinds of text: a nil object, a wrong number of arguments,
    // and an argument of the wrong type, where 1 is not accepted as a boolean.
    EXPECT_EQ("invalid 'cobj' in function 'lua_cocos2dx_Node_setTag'", raised("cc.Node.setTag(nil, 1)"));
    EXPECT_EQ("cc.Node:setTag has wrong number of arguments: 2, was expecting 1 \n", raised("n:setTag(1, 2)"));
    EXPECT_EQ("invalid arguments in function 'lua_cocos2dx_Node_setVisible'", raised("n:setVisible(1)"));
    // The text says 1 was expected although setPosition() also takes two numbers, as the rows
    // above use it. The message is compared exactly as it is.
    EXPECT_EQ("cc.Node:setPosition has wrong number of arguments: 3, was expecting 1 \n",
              raised("n:setPosition(1, 2, 3)"));
    // A plain table as the object is rejected too; only the name of the function is looked for in
    // the message.
    EXPECT_NE(std::string::npos, raised("cc.Node.setTag({}, 1)").find("lua_cocos2dx_Node_setTag"));
    // For static functions the line break stands before the final space, while the methods above
    // have it after.
    EXPECT_EQ("cc.Node:create has wrong number of arguments: 1, was expecting 0\n ", raised("cc.Node:create(1)"));
    // A static called on an object fails the class test.
    EXPECT_NE(std::string::npos, raised("n:create()").find("in function 'lua_cocos2dx_Node_create'"));
}

TEST_F(NodeSurfaceTest, DeadNodeRaisesInsteadOfTouchingFreedMemory)
{
    // The count goes from 1 to 2 with retain() and back to 1 with release(). The one left belongs
    // to the pool.
    run("n = cc.Node:create(); n:retain()");
    run("n:release()");
    // Clearing the pool directly drops that last reference without running a frame.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ("true", eval("tolua.isnull(n)"));
    EXPECT_EQ("invalid 'cobj' in function 'lua_cocos2dx_Node_getTag'", raised("n:getTag()"));
}

// A script cannot take away the reference the autorelease pool still owes:
// the pool would release freed memory when it drains.
TEST_F(NodeSurfaceTest, ScriptReleaseNeverDropsTheReferenceThePoolOwes)
{
    // pcall() keeps the errors inside Lua, so the flags and messages can be checked one by one.
    // Both calls have to be refused while the node's only reference is the pool's.
    run("n = cc.Node:create()\n"
        "ok, err = pcall(function() n:release() end)\n"
        "okAuto, errAuto = pcall(function() n:autorelease() end)");
    EXPECT_EQ("false", eval("ok"));
    // The search stops at 0x, since the address after it changes from run to run.
    EXPECT_NE(std::string::npos, eval("err").find("cc.Ref:release refused: cc.Node 0x")) << eval("err");
    EXPECT_NE(std::string::npos, eval("err").find("held only by the autorelease pool"));
    EXPECT_EQ("false", eval("okAuto"));
    EXPECT_NE(std::string::npos, eval("errAuto").find("cc.Ref:autorelease refused: cc.Node"));
    // The refused calls must leave the count untouched, at the one reference the pool will take.
    EXPECT_EQ("1", eval("n:getReferenceCount()"));

    // References of the script's own come and go as before.
    run("n:retain(); n:release()\n"
        "kept = cc.Node:create(); kept:retain()");
    // The frame drains the pool. `n` falls from 1 to 0 and dies, while `kept` falls from 2 to 1
    // and lives on the script's own reference.
    frame();
    EXPECT_EQ("true", eval("tolua.isnull(n)"));
    // This gives up the last reference, so the node dies at once and a second release() finds a
    // null object.
    run("kept:release()");
    EXPECT_EQ("true", eval("tolua.isnull(kept)"));
    EXPECT_EQ("invalid 'cobj' in function 'lua_cocos2dx_Ref_release'", raised("kept:release()"));
}

TEST_F(NodeSurfaceTest, ScriptHandlerHearsLifeEventsAndGoesWithTheNode)
{
    run("events = {}\n"
        "n = cc.Node:create()\n"
        "n:registerScriptHandler(function(e) events[#events + 1] = e end)\n"
        "cc.Director:getInstance():getRunningScene():addChild(n)");
    // The node is taken as the scene's first child, so the scene must have no other children
    // before it.
    auto* node = dynamic_cast<Node*>(scene->getChildren().at(0));
    ASSERT_NE(nullptr, node);
    // The number is fetched while the node is alive, because the pointer must not be used after
    // the frame below.
    int handler = ScriptHandlerMgr::getInstance()->getObjectHandler(node, ScriptHandlerMgr::HandlerType::NODE);
    ASSERT_NE(0, handler);
    EXPECT_TRUE(handlerAlive(handler));
    // The exit and cleanup events arrive during the removal itself, so the list is complete before
    // a frame passes. The frame is needed only for the node's death.
    run("n:removeFromParent()");
    EXPECT_EQ("enter enterTransitionFinish exitTransitionStart exit cleanup", eval("table.concat(events, ' ')"));
    frame();
    EXPECT_FALSE(handlerAlive(handler));

    // Registering again releases the previous function.
    auto* other = Node::create();
    stack->pushObject(other, "cc.Node");
    lua_setglobal(L, "m");
    run("m:registerScriptHandler(function() end)");
    // No frame runs from here on, so the node created above stays alive in the pool while its
    // pointer is used.
    int before = ScriptHandlerMgr::getInstance()->getObjectHandler(other, ScriptHandlerMgr::HandlerType::NODE);
    run("m:registerScriptHandler(function() end)");
    EXPECT_FALSE(handlerAlive(before));
    EXPECT_NE(before, ScriptHandlerMgr::getInstance()->getObjectHandler(other, ScriptHandlerMgr::HandlerType::NODE));
}

// The script hears enter and exit once the node and its children have
// settled; the native hooks still run first, before anything changed.
TEST_F(NodeSurfaceTest, ScriptEnterAndExitComeAfterTheNodeAndItsChildren)
{
    // The parent's function also records whether parent and child are running at that moment,
    // which shows how far the change has gone when the script is told.
    run("seen = {}\n"
        "p = cc.Node:create(); c = cc.Node:create(); p:addChild(c)\n"
        "c:registerScriptHandler(function(e) seen[#seen + 1] = 'child ' .. e end)\n"
        "p:registerScriptHandler(function(e)\n"
        "  seen[#seen + 1] = 'parent ' .. e .. ' ' .. tostring(p:isRunning()) .. ' ' .. tostring(c:isRunning())\n"
        "end)");
    lua_getglobal(L, "p");
    auto* parent = static_cast<Node*>(tolua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(nullptr, parent);
    std::vector<bool> nativeSawRunning;
    // The native callbacks capture locals by reference, which is valid because they fire in the
    // run() below, before this function returns.
    parent->setOnEnterCallback([&] { nativeSawRunning.push_back(parent->isRunning()); });
    parent->setOnExitCallback([&] { nativeSawRunning.push_back(parent->isRunning()); });

    run("cc.Director:getInstance():getRunningScene():addChild(p)\n"
        "p:removeFromParent()");
    // On enter and exit the child is reported before the parent, and the parent's line shows both
    // nodes already changed: true true after enter, false false after exit. Cleanup goes the other
    // way, parent first.
    EXPECT_EQ("child enter|parent enter true true"
              "|child enterTransitionFinish|parent enterTransitionFinish true true"
              "|child exitTransitionStart|parent exitTransitionStart true true"
              "|child exit|parent exit false false"
              "|parent cleanup false false|child cleanup",
              eval("table.concat(seen, '|')"));
    // The native hooks see the old state: not yet running on enter, still running on exit. Two
    // entries also show that each hook fired once.
    EXPECT_EQ((std::vector<bool>{false, true}), nativeSawRunning);
}

TEST_F(NodeSurfaceTest, PerFrameScriptFunctionRunsWhileTheNodeRuns)
{
    // The extra retain() keeps the node alive through the two frames it spends without a parent.
    // It is given back once the scene holds the node.
    run("ticks, total = 0, 0\n"
        "n = cc.Node:create(); n:retain()\n"
        "n:scheduleUpdateWithPriorityLua(function(dt) ticks = ticks + 1; total = total + dt end, 0)");
    frames(2);
    EXPECT_EQ("0", eval("ticks")) << "paused while the node is not in the running scene";
    run("cc.Director:getInstance():getRunningScene():addChild(n); n:release()");
    // Three frames of 0.5 give three calls and a total of 1.5, so the frames spent waiting added
    // neither calls nor time.
    frames(3, 0.5f);
    EXPECT_EQ("3", eval("ticks"));
    EXPECT_EQ("1.5", eval("total"));
    run("n:unscheduleUpdate()");
    frames(2);
    EXPECT_EQ("3", eval("ticks"));

    // A function can be scheduled again after unscheduleUpdate(). One frame adds 10 to the 3
    // ticks, which gives 13; 14 would mean that the old function still ran.
    run("n:scheduleUpdateWithPriorityLua(function() ticks = ticks + 10 end, 1)");
    frame();
    EXPECT_EQ("13", eval("ticks"));
    auto* node = scene->getChildren().at(0);
    // As with the other handlers, the number is read before the removal, since the node pointer is
    // no longer usable after the frame.
    int handler = ScriptHandlerMgr::getInstance()->getObjectHandler(node, ScriptHandlerMgr::HandlerType::SCHEDULE);
    run("n:removeFromParent()");
    frame();
    EXPECT_FALSE(handlerAlive(handler)) << "released with the node";
}

} // namespace
