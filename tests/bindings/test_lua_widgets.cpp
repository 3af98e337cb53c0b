// GuiTabGroup and GuiTextTyper as the scripts use them, with a headless view
// so that touches come in through the event dispatcher: what the tab handler
// receives, its replacement and release, the extra method's errors, and the
// typer's defaults and its state before init.
#include <string>

#include "bindingsfixture.h"
#include "cocos2d.h"
#include "core/systemutil.h"
#include "logcapture.h"
#include "ui/guitabgroup.h"
#include "ui/widget.h"

using namespace cocos2d;

namespace {

// Drives GuiTabGroup and GuiTextTyper from Lua snippets, while C++ supplies the window, the scene
// and the touches. SetUp makes a fresh Director with a headless view and a running scene, which
// Lua sees as the global `scene`, and defines makeTab for the scripts. A test then builds its
// group in Lua, sends touches through tap(), and reads back the globals its handlers have set.
// TearDown goes the other way: the script lets go of the scene first, then the Director and the
// autoreleased objects go, and the base fixture ends last.
class LuaWidgetsTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        Director::destroyInstance();
        director = Director::getInstance();
        view = GLViewHeadless::createWithRect("lua widgets", Rect(0, 0, 960, 640));
        director->setOpenGLView(view);
        view->setDesignResolutionSize(960, 640, ResolutionPolicy::SHOW_ALL);
        scene = Scene::create();
        director->runWithScene(scene);
        // runWithScene only queues the scene. The first frame makes it the running one, so that
        // nodes added by the tests are entered and can receive touches.
        director->stepFrame(0);
        pushNativeObject(L, "cc.Scene", scene);
        lua_setglobal(L, "scene");
        // A button tab at (x, 100), 80 x 40.
        run(R"(
            function makeTab(x)
                local b = ccui.Button:create()
                b:ignoreContentAdaptWithSize(false)
                b:setContentSize(80, 40)
                b:setPosition(x, 100)
                return b
            end
        )");
    }

    void TearDown() override
    {
        // The script's reference goes while the Director still holds the scene, so no Lua global
        // refers to a node of the destroyed Director.
        run("scene = nil; collectgarbage('collect')");
        Director::destroyInstance();
        PoolManager::getInstance()->getCurrentPool()->clear();
        BindingsTest::TearDown();
    }

    // A released touch at (x, 100) of the scene.
    void tap(float x)
    {
        intptr_t ids[] = {1};
        float xs[] = {x};
        // Touches count y from the top of the window, nodes from the bottom: 640 - 540 = 100, the
        // height at which makeTab puts its buttons. A tab is 80 wide around its centre, so
        // tap(200) hits the one covering 160 to 240 and misses the one covering 60 to 140.
        float ys[] = {540};
        // Begin and end carry the same id and the same point, which a widget takes as a click and
        // not as a drag or a cancelled touch.
        view->handleTouchesBegin(1, ids, xs, ys);
        view->handleTouchesEnd(1, ids, xs, ys);
    }

    // These pointers are borrowed: the Director holds the view and the scene, so they must not be
    // used after TearDown has destroyed it.
    Director* director = nullptr;
    GLViewHeadless* view = nullptr;
    Scene* scene = nullptr;
};

TEST_F(LuaWidgetsTest, AGroupReachesWidgetAndNodeFunctionsThroughItsBase)
{
    // Comparing with `g` shows that addChild and setTextColor return the group itself, so that
    // scripts can chain calls.
    run(R"(
        local g = cc.GuiTabGroup:create()
        assert(tolua.type(g) == 'GuiTabGroup')
        g:setTouchEnabled(true)
        assert(g:isTouchEnabled())
        g:setPosition(5, 6)
        local p = g:getPosition()
        assert(g:getPositionX() == 5 and g:getPositionY() == 6)
        assert(g:addChild(makeTab(100)) == g and g:getChildrenCount() == 1)
        assert(g:setTextColor('0x102030', '0x405060') == g)
        assert(g:getDescription() ~= nil)
    )");
}

TEST_F(LuaWidgetsTest, TheHandlerGetsTheScriptsOwnButtonUnderItsClassName)
{
    // The count from select is 0 only if the call returns no value at all; a returned nil would
    // count as 1.
    run(R"(
        g = cc.GuiTabGroup:create()
        scene:addChild(g)
        b1, b2 = makeTab(100), makeTab(200)
        g:addChild(b1)
        g:addChild(b2)
        assert(select('#', g:addTabEventListener(function(tab, extra)
            chosen, chosenType, extraArg = tab, tolua.type(tab), extra
        end)) == 0)
    )");
    tap(200);
    // rawequal bypasses metamethods, so this holds only if the handler got the very userdata the
    // script made and not a second wrapper of the same button.
    EXPECT_EQ("true", eval("rawequal(chosen, b2)"));
    EXPECT_EQ("ccui.Button", globalString("chosenType"));
    EXPECT_EQ("nil", eval("extraArg"));
    EXPECT_EQ("true", eval("b2:isHighlighted() == false and rawequal(b2:getParent(), g)"));
}

// A widget class with no script name arrives as cc.Ref.
struct UnnamedTab : ui::Widget {
    static UnnamedTab* create()
    {
        auto* tab = new UnnamedTab();
        tab->init();
        // Until a parent takes the tab only the autorelease pool holds it, so it has to be added
        // to a group before the pool is next cleared.
        tab->autorelease();
        return tab;
    }
};

TEST_F(LuaWidgetsTest, AWidgetWithoutAScriptNameArrivesAsARef)
{
    run("g = cc.GuiTabGroup:create(); scene:addChild(g); g:addTabEventListener(function(t) chosenType = tolua.type(t) "
        "end)");
    UnnamedTab* tab = UnnamedTab::create();
    // A widget follows its own content size by default; without this call the 80 x 40 set next
    // would not be its touch area.
    tab->ignoreContentAdaptWithSize(false);
    tab->setContentSize(Size(80, 40));
    tab->setPosition(300, 100);
    // A plain Widget starts with touch disabled, unlike the buttons from makeTab.
    tab->setTouchEnabled(true);
    lua_getglobal(L, "g");
    // The pointer stays good after the pop, because the global `g` and the scene still hold the
    // group.
    auto* group = static_cast<GuiTabGroup*>(tolua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(nullptr, group);
    group->addChild(tab);
    tap(300);
    EXPECT_EQ("cc.Ref", globalString("chosenType"));
}

TEST_F(LuaWidgetsTest, ASecondHandlerReplacesTheFirstWhichIsReleased)
{
    // The table has weak values, so it shows whether a handler is still alive without keeping it
    // alive. Both locals are set to nil before collecting, which leaves a reference held by the
    // native side as the only thing that can save a function.
    run(R"(
        weak = setmetatable({}, {__mode = 'v'})
        g = cc.GuiTabGroup:create()
        scene:addChild(g)
        g:addChild(makeTab(100))
        local first = function() firstCalls = (firstCalls or 0) + 1 end
        local second = function() secondCalls = (secondCalls or 0) + 1 end
        weak.first, weak.second = first, second
        g:addTabEventListener(first)
        g:addTabEventListener(second)
        first, second = nil, nil
        collectgarbage('collect'); collectgarbage('collect')
    )");
    tap(100);
    EXPECT_EQ("nil", eval("firstCalls"));
    // Exactly one call for one tap: the second handler was not registered twice.
    EXPECT_EQ("1", eval("secondCalls"));
    EXPECT_EQ("nil", eval("weak.first")) << "the replaced handler is still held";
    EXPECT_EQ("function", eval("type(weak.second)"));

    // The group's death releases the handler it has.
    run("g:removeFromParent(); g = nil");
    // The collection comes after this frame, as the function can be freed only once the dying
    // group has dropped its reference to it.
    director->stepFrame(0);
    run("collectgarbage('collect'); collectgarbage('collect')");
    EXPECT_EQ("nil", eval("weak.second")) << "the dead group's handler is still held";
}

TEST_F(LuaWidgetsTest, AButtonTheScriptKeepsCallsNothingOnceItsGroupIsGone)
{
    // The button's own reference lets it outlive the group, and its listener stays registered. It
    // is the case in which a late touch could still try to reach the group.
    run(R"(
        g = cc.GuiTabGroup:create()
        scene:addChild(g)
        b = makeTab(100)
        b:retain() -- the script keeps it
        g:addChild(b)
        g:addTabEventListener(function() calls = (calls or 0) + 1 end)
        -- without cleanup: the button keeps its engine touch listener
        g:removeFromParentAndCleanup(false)
        g = nil
    )");
    director->stepFrame(0);
    // The scene takes the button before the script gives up its retain; in the other order the
    // button could be destroyed in between.
    run("assert(b:getParent() == nil); scene:addChild(b); b:release()");
    tap(100);
    EXPECT_EQ("nil", eval("calls"));
}

TEST_F(LuaWidgetsTest, AddTabEventListenerRaisesItsOwnTexts)
{
    // `g` survives the clearing of the pool because the scene holds it. `dead` is left as a Lua
    // value whose native object is gone, which the invalid 'self' case needs.
    run("g = cc.GuiTabGroup:create(); scene:addChild(g); dead = cc.GuiTabGroup:new(); other = cc.ByteArray:new()");
    PoolManager::getInstance()->getCurrentPool()->clear(); // `dead` was never kept
    struct Case {
        const char* code;
        const char* text;
    };
    // Argument numbers include self, the wrong-number texts do not: in g:addTabEventListener(5)
    // the 5 is argument #2, while a call with two functions is reported as 2 arguments.
    const Case cases[] = {
        {"cc.GuiTabGroup.addTabEventListener(other, print)",
         "error in function 'addTabEventListener'.\n     argument #1 is 'ByteArray'; 'GuiTabGroup' expected.\n"},
        {"g:addTabEventListener(5)",
         "error in function 'addTabEventListener'.\n     argument #2 is 'number'; 'function' expected.\n"},
        {"dead:addTabEventListener(print)",
         "invalid 'self' in function 'lua_cocos2dx_GuiTabGroup_addTabEventListener'\n"},
        {"g:addTabEventListener()",
         "'addTabEventListener' function of GuiTabGroup has wrong number of arguments: 0, was expecting 1\n"},
        {"g:addTabEventListener(print, print)",
         "'addTabEventListener' function of GuiTabGroup has wrong number of arguments: 2, was expecting 1\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, raised(c.code)) << c.code;
}

TEST_F(LuaWidgetsTest, AddChildOfNilAddsNothing)
{
    // The capture has to exist before the script runs, since the refusal of nil shows only in the
    // log; the call itself still returns the group.
    testsupport::LogCapture log;
    run(R"(
        local g = cc.GuiTabGroup:create()
        g:addChild(makeTab(100))
        assert(g:addChild(nil) == g)
        assert(g:getChildrenCount() == 1)
    )");
    EXPECT_TRUE(log.contains("GuiTabGroup::addChild"));
}

TEST_F(LuaWidgetsTest, TyperDefaultsAndATyperBeforeInit)
{
    // The default font is a static shared by the whole process, so it is saved here and put back
    // at the end for the tests that follow.
    const std::string savedFont = SystemUtil::defaultFont;
    SystemUtil::defaultFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    testsupport::LogCapture log;
    // The colour is changed first so that the later 255, 255, 255 proves setTextTyper resets it.
    // `bare` comes from new, not create, and so has no label: its calls return 0 or the typer
    // itself and write to the log, until init makes the label.
    run(R"(
        local t = cc.GuiTextTyper:create()
        local label = t:getContent()
        assert(tolua.type(label) == 'cc.Label')
        assert(label:getSystemFontSize() == 24)
        label:setColor({r = 1, g = 2, b = 3})
        assert(t:setTextTyper('abc') > 0)
        local c = label:getColor()
        assert(c.r == 255 and c.g == 255 and c.b == 255 and label:getString() == 'abc')
        assert(t:runScheduler(400) == t and label:getString() == '')

        local bare = cc.GuiTextTyper:new()
        assert(tolua.type(bare) == 'GuiTextTyper')
        assert(bare:setTextTyper('abc') == 0)
        assert(bare:runScheduler(400) == bare)
        assert(bare:getContent() == nil)
        assert(bare:init(100, 0, 20) == true)
        assert(tolua.type(bare:getContent()) == 'cc.Label')
    )");
    EXPECT_TRUE(log.contains("GuiTextTyper::setTextTyper"));
    EXPECT_TRUE(log.contains("GuiTextTyper::runScheduler"));
    SystemUtil::defaultFont = savedFont;
}

} // namespace
