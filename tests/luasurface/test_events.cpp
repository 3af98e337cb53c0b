// Listeners and events through Lua: script handlers of every listener kind,
// custom events made by the script, synthetic touches through the view, and
// handlers released with their listener.

#include <cstdint>

#include "logcapture.h"
#include "surfacefixture.h"

using namespace cocos2d;

namespace {

// Registers Lua functions on event listeners, sends events from the script, from native code or as
// touches through the view, and compares what the functions recorded in global tables. touch()
// feeds the view one phase of a touch, and handlerOf() finds the number under which a global
// object's function is stored. Lifetime tests read that number while the listener is alive, let
// the listener die during a frame, and then ask whether the handler still exists.
class EventSurfaceTest : public SurfaceFixture {
protected:
    // The phase is a pointer to a member function, so one helper serves begin, move and end. The
    // id is fixed, which ties successive calls into one touch. The y is passed on as given,
    // counted from the top, so callers convert it when the position matters.
    void touch(void (GLView::*phase)(int, intptr_t[], float[], float[]), float x, float y)
    {
        intptr_t ids[] = {1};
        float xs[] = {x};
        float ys[] = {y};
        (view->*phase)(1, ids, xs, ys);
    }

    // Looks the object up by its native pointer and pops the global again, so the Lua stack is
    // left as it was. The result is 0 when no handler of that type is registered.
    int handlerOf(const char* global, ScriptHandlerMgr::HandlerType type)
    {
        lua_getglobal(L, global);
        void* object = tolua_tousertype(L, -1, nullptr);
        lua_pop(L, 1);
        return ScriptHandlerMgr::getInstance()->getObjectHandler(object, type);
    }
};

TEST_F(EventSurfaceTest, CustomEventsReachScriptListeners)
{
    // The first event carries the field the script set on it, so it records 42. The second is made
    // by the dispatcher and has no such field, so it records nil. The third has another name and
    // does not reach this listener.
    run("got = {}\n"
        "d = cc.Director:getInstance():getEventDispatcher()\n"
        "l = cc.EventListenerCustom:create('game_ready', function(e)\n"
        "    got[#got + 1] = e:getEventName() .. ':' .. tostring(e._usedata)\n"
        "end)\n"
        "d:addEventListenerWithFixedPriority(l, 1)\n"
        "local e = cc.EventCustom:new('game_ready')\n"
        "e._usedata = 42\n"
        "d:dispatchEvent(e)\n"
        "d:dispatchCustomEvent('game_ready')\n"
        "d:dispatchCustomEvent('other')");
    EXPECT_EQ("game_ready:42 game_ready:nil", eval("table.concat(got, ' ')"));

    // Here the listener is made and added in one call, and it is returned so that a script can
    // remove it later.
    run("added = 0\n"
        "a = d:addCustomEventListener('ping', function() added = added + 1 end)\n"
        "d:dispatchCustomEvent('ping')");
    EXPECT_EQ("1", eval("added"));
    EXPECT_EQ("cc.EventListenerCustom", eval("tolua.type(a)"));
}

TEST_F(EventSurfaceTest, ListenerHandlerIsReleasedWithItsListener)
{
    run("d = cc.Director:getInstance():getEventDispatcher()\n"
        "l = cc.EventListenerCustom:create('x', function() end)\n"
        "d:addEventListenerWithFixedPriority(l, 1)");
    // The number has to be read now, because after the removal the listener can no longer be used
    // for a lookup.
    int handler = handlerOf("l", ScriptHandlerMgr::HandlerType::EVENT_CUSTOM);
    ASSERT_NE(0, handler);
    EXPECT_TRUE(handlerAlive(handler));
    run("d:removeEventListener(l)");
    // The frame lets the last references to the listener go. Its Lua object then counts as null
    // and its handler is gone.
    frame();
    EXPECT_EQ("true", eval("tolua.isnull(l)"));
    EXPECT_FALSE(handlerAlive(handler));
}

TEST_F(EventSurfaceTest, ReRegisteringAHandlerTypeReleasesThePreviousOne)
{
    run("k = cc.EventListenerKeyboard:create()\n"
        "k:registerScriptHandler(function() end, cc.Handler.EVENT_KEYBOARD_PRESSED)");
    // The first number is taken before the second registration, which replaces it in the lookup.
    int first = handlerOf("k", ScriptHandlerMgr::HandlerType::EVENT_KEYBOARD_PRESSED);
    run("k:registerScriptHandler(function() end, cc.Handler.EVENT_KEYBOARD_PRESSED)");
    EXPECT_FALSE(handlerAlive(first));
    EXPECT_TRUE(handlerAlive(handlerOf("k", ScriptHandlerMgr::HandlerType::EVENT_KEYBOARD_PRESSED)));

    // The capture has to exist before the call whose message it collects. A handler type that this
    // listener does not support is logged and not stored, and the script goes on; a value that is
    // not a function raises an error instead, as the last check shows.
    testsupport::LogCapture log;
    run("k:registerScriptHandler(function() end, cc.Handler.EVENT_TOUCH_BEGAN)");
    EXPECT_TRUE(log.contains("EventListenerKeyboard:registerScriptHandler: handler type"));
    EXPECT_EQ(0, handlerOf("k", ScriptHandlerMgr::HandlerType::EVENT_TOUCH_BEGAN));
    EXPECT_EQ("invalid arguments in function 'lua_cocos2dx_EventListenerKeyboard_registerScriptHandler'",
              raised("k:registerScriptHandler(5, cc.Handler.EVENT_KEYBOARD_PRESSED)"));
}

TEST_F(EventSurfaceTest, TouchOneByOneGetsSyntheticTouchesFromTheView)
{
    // Returning true from the began function claims the touch; without it the moved and ended
    // functions would not be called. The node has to be in the running scene because the listener
    // takes its priority from the scene graph.
    run("phases = {}\n"
        "local l = cc.EventListenerTouchOneByOne:create()\n"
        "l:setSwallowTouches(true)\n"
        "l:registerScriptHandler(function(touch, event)\n"
        "    local p = touch:getLocation()\n"
        "    phases[#phases + 1] = 'began@' .. p.x .. ',' .. p.y\n"
        "    return true\n"
        "end, cc.Handler.EVENT_TOUCH_BEGAN)\n"
        "l:registerScriptHandler(function(touch) phases[#phases + 1] = 'moved' end, cc.Handler.EVENT_TOUCH_MOVED)\n"
        "l:registerScriptHandler(function(touch, event)\n"
        "    phases[#phases + 1] = 'ended:' .. tolua.type(event) .. ':' .. event:getEventCode()\n"
        "end, cc.Handler.EVENT_TOUCH_ENDED)\n"
        "local n = cc.Node:create()\n"
        "cc.Director:getInstance():getRunningScene():addChild(n)\n"
        "n:getEventDispatcher():addEventListenerWithSceneGraphPriority(l, n)");
    frame();
    // The view counts y from the top, so height - 20 arrives in the script as 20. With a height of
    // 320 the value sent is 300.
    const float height = view->getFrameSize().height;
    touch(&GLView::handleTouchesBegin, 10.0f, height - 20.0f);
    touch(&GLView::handleTouchesMove, 12.0f, height - 20.0f);
    touch(&GLView::handleTouchesEnd, 12.0f, height - 20.0f);
    // The trailing 2 is the event code for ended, the same value as cc.EventCode.ENDED.
    EXPECT_EQ("began@10,20 moved ended:cc.EventTouch:2", eval("table.concat(phases, ' ')"));
}

TEST_F(EventSurfaceTest, TouchesAllAtOnceGetATableOfTouches)
{
    // The touches arrive as a Lua array, so the first one is at index 1. `first` starts as nil,
    // which cannot be mistaken for a touch id of 0.
    run("count, first = 0, nil\n"
        "local l = cc.EventListenerTouchAllAtOnce:create()\n"
        "l:registerScriptHandler(function(touches, event)\n"
        "    count = #touches; first = touches[1]:getId()\n"
        "end, cc.Handler.EVENT_TOUCHES_BEGAN)\n"
        "cc.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(l, 1)");
    touch(&GLView::handleTouchesBegin, 5.0f, 5.0f);
    EXPECT_EQ("1", eval("count"));
    // The view was given id 1 but the touch reports 0: the view hands out its own ids, starting
    // from 0, and does not pass on the caller's.
    EXPECT_EQ("0", eval("first"));
}

TEST_F(EventSurfaceTest, KeyboardAndMouseHandlers)
{
    // The listeners are local to the chunk, so after it ends the dispatcher is what keeps them
    // alive for the events sent from native code below.
    run("keys, mouse = {}, {}\n"
        "local d = cc.Director:getInstance():getEventDispatcher()\n"
        "local k = cc.EventListenerKeyboard:create()\n"
        "k:registerScriptHandler(function(code, e) keys[#keys + 1] = 'down' .. code end, cc.Handler.EVENT_KEYBOARD_PRESSED)\n"
        "k:registerScriptHandler(function(code, e) keys[#keys + 1] = 'up' .. code end, cc.Handler.EVENT_KEYBOARD_RELEASED)\n"
        "d:addEventListenerWithFixedPriority(k, 1)\n"
        "local m = cc.EventListenerMouse:create()\n"
        "m:registerScriptHandler(function(e)\n"
        "    mouse[#mouse + 1] = e:getCursorX() .. ',' .. e:getCursorY() .. ',' .. e:getMouseButton()\n"
        "end, cc.Handler.EVENT_MOUSE_DOWN)\n"
        "m:registerScriptHandler(function(e) mouse[#mouse + 1] = 'scroll' .. e:getScrollY() end,\n"
        "    cc.Handler.EVENT_MOUSE_SCROLL)\n"
        "d:addEventListenerWithFixedPriority(m, 1)");
    EventDispatcher* dispatcher = director->getEventDispatcher();
    // These events live on the stack. That works because dispatchEvent() calls the listeners
    // before it returns.
    EventKeyboard pressed(EventKeyboard::KeyCode::KEY_A, true);
    EventKeyboard released(EventKeyboard::KeyCode::KEY_A, false);
    dispatcher->dispatchEvent(&pressed);
    dispatcher->dispatchEvent(&released);
    EventMouse down(EventMouse::MouseEventType::MOUSE_DOWN);
    // The cursor position and the right button, whose value is 1, appear in the script as 3,4,1.
    // The scroll event further down gives scroll-1.
    down.setCursorPosition(3.0f, 4.0f);
    down.setMouseButton(EventMouse::MouseButton::BUTTON_RIGHT);
    dispatcher->dispatchEvent(&down);
    EventMouse scroll(EventMouse::MouseEventType::MOUSE_SCROLL);
    scroll.setScrollData(0.0f, -1.0f);
    dispatcher->dispatchEvent(&scroll);

    // The expected text is built from the native key value, so it holds whatever number the enum
    // assigns. The last check compares the script's constant with the same number.
    const std::string a = std::to_string(static_cast<int>(EventKeyboard::KeyCode::KEY_A));
    EXPECT_EQ("down" + a + " up" + a, eval("table.concat(keys, ' ')"));
    EXPECT_EQ("3,4,1 scroll-1", eval("table.concat(mouse, ' ')"));
    EXPECT_EQ("true", eval("cc.KeyCode.KEY_A == " + a));
}

TEST_F(EventSurfaceTest, EventsPushedToScriptsDieWithTheirFrame)
{
    run("kept = nil\n"
        "l = cc.EventListenerCustom:create('keep', function(e) kept = e end)\n"
        "cc.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(l, 1)");
    // The event exists only during this call, and the script keeps its Lua object in `kept`. No
    // frame is run: the object is already null when the call returns.
    director->getEventDispatcher()->dispatchCustomEvent("keep");
    EXPECT_EQ("true", eval("tolua.isnull(kept)"));
    // Using the kept event raises a Lua error and does not reach the event that is gone.
    EXPECT_EQ("invalid 'cobj' in function 'lua_cocos2dx_EventCustom_getEventName'", raised("kept:getEventName()"));
}

// A clone keeps hearing with the original's functions after the original
// dies, and holds its own handlers, released with the clone.
TEST_F(EventSurfaceTest, ClonedListenersKeepTheirHandlersAfterTheOriginalDies)
{
    // One listener of each of three kinds is cloned, and only the clones are added to the
    // dispatcher. Whatever is heard later must therefore come through the clones.
    run("heard = {}\n"
        "d = cc.Director:getInstance():getEventDispatcher()\n"
        "c1 = cc.EventListenerCustom:create('ping', function() heard[#heard + 1] = 'custom' end)\n"
        "k1 = cc.EventListenerKeyboard:create()\n"
        "k1:registerScriptHandler(function() heard[#heard + 1] = 'key' end, cc.Handler.EVENT_KEYBOARD_PRESSED)\n"
        "m1 = cc.EventListenerMouse:create()\n"
        "m1:registerScriptHandler(function() heard[#heard + 1] = 'mouse' end, cc.Handler.EVENT_MOUSE_DOWN)\n"
        "c2, k2, m2 = c1:clone(), k1:clone(), m1:clone()\n"
        "for _, l in ipairs({c2, k2, m2}) do d:addEventListenerWithFixedPriority(l, 1) end");
    using HT = ScriptHandlerMgr::HandlerType;
    // Both numbers are read while both listeners are alive. They have to differ: with a shared
    // number, the death of the original would take the clone's function away too.
    const int original = handlerOf("c1", HT::EVENT_CUSTOM);
    const int cloned = handlerOf("c2", HT::EVENT_CUSTOM);
    EXPECT_NE(0, cloned);
    EXPECT_NE(original, cloned);
    EXPECT_NE(0, handlerOf("k2", HT::EVENT_KEYBOARD_PRESSED));
    EXPECT_NE(0, handlerOf("m2", HT::EVENT_MOUSE_DOWN));

    frame();  // the originals were never added: the pool drops them
    EXPECT_EQ("true true true", eval("tostring(tolua.isnull(c1)) .. ' ' .. tostring(tolua.isnull(k1)) .. ' ' .. "
                                     "tostring(tolua.isnull(m1))"));
    // The original's number is gone although the clone still holds the same Lua function under a
    // number of its own.
    EXPECT_FALSE(handlerAlive(original));

    EventDispatcher* dispatcher = director->getEventDispatcher();
    // The events are sent in the order custom, key, mouse, and the list heard by the script has to
    // match it.
    dispatcher->dispatchCustomEvent("ping");
    EventKeyboard pressed(EventKeyboard::KeyCode::KEY_A, true);
    dispatcher->dispatchEvent(&pressed);
    EventMouse down(EventMouse::MouseEventType::MOUSE_DOWN);
    dispatcher->dispatchEvent(&down);
    EXPECT_EQ("custom key mouse", eval("table.concat(heard, ' ')"));

    // Removing the clone and passing a frame ends its life, and its number has to go as well.
    run("d:removeEventListener(c2)");
    frame();
    EXPECT_FALSE(handlerAlive(cloned));
}

} // namespace
