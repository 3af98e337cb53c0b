// The script class AnimateSprite: its own texts, its calls and the listener
// bridge to a script handler.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animfixture.h"
#include "assets/animatesprite.h"
#include "bindings/manual/lua_animatesprite.h"
#include "logcapture.h"
#include "luatestsupport.h"
#include "scripting/lua/bindings/luaenginebindings.h"
#include "scripting/lua/cclua.h"

namespace {

// Drives the AnimateSprite binding with short script snippets and checks the outcome from both
// sides: eval gives a script value as text, raised gives the text of a script error, and
// globalSprite fetches the native object behind a script global. Each test begins with a new
// sprite in the global s. The animation fixture is set up before the Lua state is attached, and
// script references are dropped before either goes away. The tests move from refused calls to
// accepted ones and then to the event handler, where frame() moves time on and the script collects
// the events in a table.
class AnimateSpriteBindingTest : public animtest::AnimTest, protected testsupport::LuaTestState {
protected:
    void SetUp() override
    {
        AnimTest::SetUp();
        attach();
        // The engine classes are registered before AnimateSprite because its base functions, such
        // as getPosition, come from them. A fatal assertion here also keeps the test body from
        // running.
        ASSERT_EQ(1, cocos2d::lua_module_register(L));
        ASSERT_EQ(1, register_client_AnimateSprite(L));
        run("s = AnimateSprite:create()");
    }

    void TearDown() override
    {
        // The script reference is cleared while the Lua state is still attached; after detach no
        // script could do it.
        run("s = nil");
        AnimTest::TearDown();
        detach();
    }

    // The pointer is borrowed. Popping the stack does no harm, since the global still refers to
    // the object, but the pointer must not be used after the sprite itself is destroyed.
    AnimateSprite* globalSprite(const char* name)
    {
        lua_getglobal(L, name);
        auto* sprite = static_cast<AnimateSprite*>(tolua_tousertype(L, -1, nullptr));
        lua_pop(L, 1);
        return sprite;
    }
};

} // namespace

TEST_F(AnimateSpriteBindingTest, WrongSelfRaisesTheBindingsOwnTexts)
{
    const std::string argument1 = "\n     argument #1 is ";
    struct Case {
        const char* code;
        std::string text;
    };
    // The calls are written with a dot, so the first value in the brackets takes the place of
    // self. A wrong type there gives the "invalid" text, nil gives the "null" text, and create
    // names its missing class as '[no object]'. The last case uses a colon: s is argument 1, so 12
    // is reported as argument 2.
    const std::vector<Case> cases = {
        {"AnimateSprite.getCurrFrame({})",
         "invalid 'cobj' in function 'lua_client_AnimateSprite_getCurrFrame'" + argument1 +
             "'table'; 'AnimateSprite' expected.\n"},
        {"AnimateSprite.setLoops(1, 2)",
         "invalid 'cobj' in function 'lua_client_AnimateSprite_setLoops'" + argument1 +
             "'number'; 'AnimateSprite' expected.\n"},
        {"AnimateSprite.getCurrFrame(nil)", "null 'cobj' in function 'lua_client_AnimateSprite_getCurrFrame'"},
        {"AnimateSprite.setAnimate(nil)", "null 'cobj' in function 'lua_client_AnimateSprite_setAnimate'"},
        {"AnimateSprite.create()",
         "error in function 'lua_client_AnimateSprite_create'." + argument1 + "'[no object]'; 'AnimateSprite' expected.\n"},
        {"s:addEventListener(12)",
         "error in function 'lua_client_AnimateSprite_addEventListener'.\n     argument #2 is 'number'; 'function' "
         "expected.\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, raised(c.code)) << c.code;
}

TEST_F(AnimateSpriteBindingTest, WrongCountsAndArgumentsLogAndReturnNothing)
{
    testsupport::LogCapture log;
    // select('#', ...) counts the returned values, which tells returning nothing (0) from
    // returning a nil (1). The joined statements need no separators, because in Lua a name after a
    // closing bracket starts a new statement.
    run("a = select('#', s:setLoops())"
        "b = select('#', AnimateSprite:new(1))"
        "c = select('#', AnimateSprite:create(1, 2))"
        "d = select('#', s:addEventListener())"
        "e = select('#', s:setAnimate('x'))"
        "f = select('#', AnimateSprite:create('p', 'k', 1, {}, false, 0, 1, 4))"
        "g = select('#', s:setIsFlipX(1))"
        "h = select('#', s:setLoops(3))");
    // h is the accepted call. A setter returns nothing either, so a count of 0 alone does not show
    // a refusal; the log texts and the getters below do.
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"}) EXPECT_EQ("0", eval(name)) << name;
    // The reported counts leave out self: s:setLoops() passes the sprite and is still logged as 0
    // arguments.
    EXPECT_TRUE(log.contains("setLoops has wrong number of arguments: 0, was expecting 1 \n"));
    EXPECT_TRUE(log.contains("AnimateSprite has wrong number of arguments: 1, was expecting 0 \n"));
    EXPECT_TRUE(log.contains("create has wrong number of arguments: 2, was expecting 0"));
    // Call f passes a table in fourth place, where other calls have a number. The logged text
    // speaks of the count all the same.
    EXPECT_TRUE(log.contains("create has wrong number of arguments: 8, was expecting 0"));
    EXPECT_TRUE(log.contains("'addEventListener' function of AnimateSprite has wrong number of arguments: 0, was expecting 1\n"));
    EXPECT_TRUE(log.contains("setAnimate has wrong number of arguments: 1, was expecting 8 \n"));
    EXPECT_FALSE(globalSprite("s")->isFlipX());  // 1 is not a boolean
    EXPECT_EQ(globalSprite("s")->getLoops(), 3);
}

TEST_F(AnimateSpriteBindingTest, CallsReachTheSprite)
{
    EXPECT_EQ("AnimateSprite", eval("tolua.type(s)"));
    EXPECT_EQ("true", eval("s:getPosition() ~= nil"));  // cc.Sprite functions through the base
    // The two calls refuse in different ways: create gives nil and setAnimate gives false. They
    // carry a 0 in fourth and in third place, where the accepted call of the next test has 0.2 and
    // 1.
    EXPECT_EQ("nil", eval("AnimateSprite:create('anim/1500.png', 'k', 1, 0, false, 0, 1500, 4)"));
    EXPECT_EQ("false", eval("s:setAnimate('anim/1500.png', 'k', 0, 0.2, false, 0, 1500, 4)"));
    EXPECT_EQ("false", eval("s:isClick(0, 0)"));
    EXPECT_EQ("0", eval("s:getHeight()"));
    run("s:setFrameInterval(0.5) s:setIsPauseLastFrame(true) s:setIsUpdateCallback(true) s:setIsFlipX(true)"
        "s:setViewRect({x = 1, y = 2, width = 3, height = 4}) s:setTexture(nil)");
    AnimateSprite* sprite = globalSprite("s");
    EXPECT_FLOAT_EQ(sprite->getFrameInterval(), 0.5f);
    EXPECT_TRUE(sprite->isPauseLastFrame());
    EXPECT_TRUE(sprite->isUpdateCallback());
    EXPECT_TRUE(sprite->isFlipX());
    // The view rect is held as a pointer that is null while none is set, so it is asserted before
    // being dereferenced. cancelUseViewRect brings it back to null below.
    ASSERT_NE(sprite->getViewRect(), nullptr);
    EXPECT_EQ(*sprite->getViewRect(), cocos2d::Rect(1, 2, 3, 4));
    // 0.5 has an exact binary form, so it prints as 0.5 even after passing through a float.
    EXPECT_EQ("0.5 true true true", eval("s:getFrameInterval() .. ' ' .. tostring(s:isPauseLastFrame()) .. ' ' .."
                                         "tostring(s:isUpdateCallback()) .. ' ' .. tostring(s:isFlipX())"));
    run("s:cancelUseViewRect()");
    EXPECT_EQ(sprite->getViewRect(), nullptr);
    EXPECT_EQ("AnimateSprite", eval("tolua.type(AnimateSprite:new())"));
}

TEST_F(AnimateSpriteBindingTest, HandlerGetsStartFramesAndStopAndTheStackStaysAsFound)
{
    // The handler records every call as "event:frame" and compares the sprite it is given with s,
    // so the bridge has to pass the same script object.
    run("events = {}"
        "s:addEventListener(function(sprite, e, f) events[#events + 1] = e .. ':' .. f;"
        "  if sprite ~= s then error('not the sprite') end end)"
        "scene = cc.Director:getInstance():getRunningScene() scene:addChild(s)"
        "ok = s:setAnimate('anim/1500.png', 'k', 1, 0.2, false, 0, 1500, 2)");
    EXPECT_EQ("true", eval("ok"));
    lua_pushinteger(L, 7);  // something of the caller's on the stack
    const int top = lua_gettop(L);
    frame(0.0f);  // loaded and started
    frame(0.1f);
    frame(0.2f);
    frame(0.8f);  // 1.1 s: one play done
    EXPECT_EQ(top, lua_gettop(L));
    lua_settop(L, top - 1);
    // Event 0 reports the start with frame -1, event 1 comes once for each of the two frames, 0
    // and 1, and event 2 reports the stop with the last frame shown.
    EXPECT_EQ("0:-1 1:0 1:1 2:1", eval("table.concat(events, ' ')"));

    // A second handler replaces the first; a failing handler keeps the stack too.
    run("events = {} s:addEventListener(function(sprite, e, f) events[#events + 1] = 'second' .. e; error('boom') end)"
        "s:setStart()");
    // setStart calls the handler at once, so no frame is needed in between. The first handler
    // would have added "0:-1" here.
    EXPECT_EQ("second0", eval("table.concat(events, ' ')"));
    const int before = lua_gettop(L);
    // The stop comes from native code, so there is no script call around it to catch the handler's
    // error. The new entry shows that the handler ran, and the equal depth shows that the error
    // value was taken off the stack.
    globalSprite("s")->setStop();
    EXPECT_EQ(before, lua_gettop(L));
    EXPECT_EQ("second0 second2", eval("table.concat(events, ' ')"));
    // The handler stays registered under type 10000 after failing; 0 would mean that the sprite
    // has none.
    EXPECT_NE(0, cocos2d::ScriptHandlerMgr::getInstance()->getObjectHandler(
                     globalSprite("s"), static_cast<cocos2d::ScriptHandlerMgr::HandlerType>(10000)));
}

TEST_F(AnimateSpriteBindingTest, AHandlerMayStopItsSpriteAndARemovedSpriteReleasesItsHandler)
{
    // Counts are compared with this starting value, since other functions may already be retained
    // in the state.
    const int handlersBefore = cocos2d::LuaStack::retainedFunctionCount(L);
    run("events = {}"
        "s:addEventListener(function(sprite, e, f) events[#events + 1] = e .. ':' .. f;"
        "  if e == 1 and f == 0 then sprite:setStop() end end)"
        "scene = cc.Director:getInstance():getRunningScene() scene:addChild(s)"
        "assert(s:setAnimate('anim/1500.png', 'k', 5, 0.2, false, 0, 1500, 2))");
    EXPECT_EQ(handlersBefore + 1, cocos2d::LuaStack::retainedFunctionCount(L));
    for (int i = 0; i < 6; ++i) frame(0.1f);
    // The handler records before it calls setStop, so 1:0 stands before 2:0 although the stop
    // event arrives while the first call is still running. Nothing may follow it, even with 5
    // asked for in setAnimate.
    EXPECT_EQ("0:-1 1:0 2:0", eval("table.concat(events, ' ')")) << "stopped from inside its own handler";
    EXPECT_EQ("false", eval("s:isStart()"));

    // Another sprite that stays keeps its handler.
    run("other = AnimateSprite:create() scene:addChild(other) other:addEventListener(function() end)");
    frame(0.0f);
    EXPECT_EQ(handlersBefore + 2, cocos2d::LuaStack::retainedFunctionCount(L));
    // The global removed still holds the script object after s is cleared, but that does not keep
    // the native sprite alive. Once the scene lets go of it, a call through removed raises the
    // "null" text.
    run("removed = s s:removeFromParent() s = nil");
    frame(0.0f);
    EXPECT_EQ(handlersBefore + 1, cocos2d::LuaStack::retainedFunctionCount(L)) << "the removed sprite's id is released";
    EXPECT_EQ("null 'cobj' in function 'lua_client_AnimateSprite_getCurrFrame'", raised("removed:getCurrFrame()"));
    EXPECT_EQ("number", eval("type(other:getCurrFrame())"));
}
