// The family's script helpers and constants.

#include "surfacefixture.h"

using namespace cocos2d;

namespace {

// Checks the table-building helpers and the constants a script relies on, one Lua expression per
// table row. The helper tests look at single fields and then pass the tables to native setters, so
// both the shape and its use are covered. The constant tests compare script values with native
// enums, or with plain numbers where a fixed value is expected. The last test follows a constant
// from the script into the view.
struct Case {
    const char* expression;
    const char* expected;
};

class HelpersTest : public SurfaceFixture {};

TEST_F(HelpersTest, ValueHelpersBuildTheTablesTheConversionsRead)
{
    // cc.p also accepts a table and copies only x and y, so a z of 5 comes back as nil. In the
    // rectangle row, x 1 and height 4 add up to 5, which checks the first and last arguments
    // together.
    const Case cases[] = {
        {"cc.p(1, 2).x", "1"},
        {"cc.p(1, 2).y", "2"},
        {"cc.p({x = 3, y = 4}).y", "4"},
        {"cc.p({x = 3, y = 4, z = 5}).z", "nil"},
        {"cc.size(5, 6).width", "5"},
        {"cc.size(5, 6).height", "6"},
        {"cc.rect(1, 2, 3, 4).x + cc.rect(1, 2, 3, 4).height", "5"},
        {"cc.c3b(1, 2, 3).b", "3"},
        {"cc.c4b(1, 2, 3, 4).a", "4"},
        {"cc.c4f(0.5, 0, 0, 1).r", "0.5"},
    };
    // The expression is added to the failure message, so a failing row can be told from the
    // others.
    for (const auto& c : cases) EXPECT_EQ(c.expected, eval(c.expression)) << c.expression;

    // The tables are what the argument words take.
    run("n = cc.Node:create(); n:setContentSize(cc.size(7, 8)); n:setColor(cc.c3b(9, 10, 11))");
    EXPECT_EQ("8", eval("n:getContentSize().height"));
    EXPECT_EQ("10", eval("n:getColor().g"));
}

TEST_F(HelpersTest, ConstantsMirrorTheNativeEnums)
{
    using HT = ScriptHandlerMgr::HandlerType;
    using KC = EventKeyboard::KeyCode;
    // Values are kept as integers, so enum members and plain numbers fit one table. Some names
    // share a value on purpose of the check: EVENT_CUSTIOM has to equal EVENT_CUSTOM, and KEY_BACK
    // has to equal KEY_ESCAPE.
    const struct {
        const char* expression;
        int expected;
    } cases[] = {
        {"cc.Handler.NODE", static_cast<int>(HT::NODE)},
        {"cc.Handler.CALLFUNC", static_cast<int>(HT::CALLFUNC)},
        {"cc.Handler.EVENT_TOUCH_BEGAN", static_cast<int>(HT::EVENT_TOUCH_BEGAN)},
        {"cc.Handler.EVENT_TOUCHES_CANCELLED", static_cast<int>(HT::EVENT_TOUCHES_CANCELLED)},
        {"cc.Handler.EVENT_MOUSE_SCROLL", static_cast<int>(HT::EVENT_MOUSE_SCROLL)},
        {"cc.Handler.EVENT_KEYBOARD_RELEASED", static_cast<int>(HT::EVENT_KEYBOARD_RELEASED)},
        {"cc.Handler.EVENT_CUSTOM", static_cast<int>(HT::EVENT_CUSTOM)},
        {"cc.Handler.EVENT_CUSTIOM", static_cast<int>(HT::EVENT_CUSTOM)},
        {"cc.KeyCode.KEY_NONE", 0},
        {"cc.KeyCode.KEY_ESCAPE", static_cast<int>(KC::KEY_ESCAPE)},
        {"cc.KeyCode.KEY_BACK", static_cast<int>(KC::KEY_ESCAPE)},
        {"cc.KeyCode.KEY_A", static_cast<int>(KC::KEY_A)},
        {"cc.KeyCode.KEY_PLAY", static_cast<int>(KC::KEY_PLAY)},
        {"cc.ResolutionPolicy.EXACT_FIT", 0},
        {"cc.ResolutionPolicy.SHOW_ALL", 2},
        {"cc.ResolutionPolicy.FIXED_WIDTH", 4},
        {"cc.EventCode.ENDED", 2},
        {"cc.EVENT_CUSTOM", static_cast<int>(EventListener::Type::CUSTOM)},
        {"cc.TEXT_ALIGNMENT_LEFT", 0},
        {"cc.TEXT_ALIGNMENT_CENTER", 1},
        {"cc.TEXT_ALIGNMENT_RIGHT", 2},
        {"cc.VERTICAL_TEXT_ALIGNMENT_TOP", 0},
        {"cc.VERTICAL_TEXT_ALIGNMENT_BOTTOM", 2},
        {"ccui.TouchEventType.began", 0},
        {"ccui.TouchEventType.moved", 1},
        {"ccui.TouchEventType.ended", 2},
        {"ccui.TouchEventType.canceled", 3},
    };
    // eval() gives text, so each number is turned into text before the comparison; the enum value
    // 2, for example, is expected as "2".
    for (const auto& c : cases) EXPECT_EQ(std::to_string(c.expected), eval(c.expression)) << c.expression;
}

TEST_F(HelpersTest, ResolutionPolicyReachesTheView)
{
    // The `view` in the chunk is a Lua local, separate from the fixture's native `view`. The
    // checks pass only if both refer to the same view.
    run("local view = cc.Director:getInstance():getOpenGLView()\n"
        "view:setDesignResolutionSize(480, 320, cc.ResolutionPolicy.SHOW_ALL)");
    EXPECT_EQ(ResolutionPolicy::SHOW_ALL, view->getResolutionPolicy());
    EXPECT_EQ(480.0f, view->getDesignResolutionSize().width);
    // SHOW_ALL keeps the design size as given, so the director reports a width of 480 whatever the
    // frame's shape.
    EXPECT_EQ("480", eval("cc.Director:getInstance():getWinSize().width"));
}

} // namespace
