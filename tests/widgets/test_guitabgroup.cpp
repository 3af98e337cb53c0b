// The tab group headless, driven by touches through the view and the event
// dispatcher: which touches select a tab, the bright styles and title colours
// of the tabs, when the listener runs within the walk, and tabs that leave or
// outlive their group.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logcapture.h"
#include "ui/button.h"
#include "ui/guitabgroup.h"
#include "widgetfixture.h"

using namespace cocos2d;
using Style = ui::Widget::BrightStyle;

namespace {

const Color3B kNormal(115, 95, 85);
const Color3B kSelected(210, 180, 140);
const Color3B kInitial(1, 2, 3);

// Three button tabs at x = 100, 200, 300 (80 x 40 around y = 100), a label and
// a widget added with a z order at x = 400. The extra widget starts
// highlighted, so that its style tells whether a walk ran.
class TabGroupTest : public widgettest::WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        group = GuiTabGroup::create();
        ASSERT_NE(nullptr, group);
        scene->addChild(group);
        for (int i = 0; i < 3; ++i) {
            ui::Button* tab = ui::Button::create();
            place(tab, 100.0f * static_cast<float>(i + 1));
            tab->setTitleColor(kInitial);
            group->addChild(tab);
            tabs.push_back(tab);
        }
        label = Label::create("tab label", widgettest::kDejaVu, 12);
        group->addChild(label);
        extra = ui::Widget::create();
        place(extra, 400);
        extra->setTouchEnabled(true);
        extra->setBrightStyle(Style::HIGHLIGHT);
        group->addChild(extra, 1);
        group->addTabEventListener([this](Ref* chosen) { calls.push_back(indexOf(chosen) + " " + looks()); });
    }

    static void place(ui::Widget* widget, float x)
    {
        widget->ignoreContentAdaptWithSize(false);
        widget->setContentSize(Size(80, 40));
        widget->setPosition(x, 100);
    }

    std::string indexOf(Ref* widget) const
    {
        for (size_t i = 0; i < tabs.size(); ++i) {
            if (tabs[i] == widget) return std::to_string(i + 1);
        }
        return widget == extra ? "extra" : "?";
    }

    // The styles of the three tabs and the extra widget (H highlight, N
    // normal), then the tabs' title colours (s selected, n normal, - as set
    // up, w white, ? other).
    std::string looks() const
    {
        std::string out;
        for (ui::Button* tab : tabs) out += tab->getBrightStyle() == Style::HIGHLIGHT ? 'H' : 'N';
        out += extra->getBrightStyle() == Style::HIGHLIGHT ? 'H' : 'N';
        out += '|';
        for (ui::Button* tab : tabs) {
            const Color3B c = tab->getTitleColor();
            out += c == kSelected ? 's' : c == kNormal ? 'n' : c == kInitial ? '-' : c == Color3B::WHITE ? 'w' : '?';
        }
        return out;
    }

    // A touch on a tab (1..3; 4 the extra widget; 0 empty space).
    void on(Phase phase, int target, intptr_t id = 1)
    {
        const float x = target == 0 ? 700.0f : 100.0f * static_cast<float>(target);
        touch(phase, x, 100, id);
    }

    GuiTabGroup* group = nullptr;
    std::vector<ui::Button*> tabs;
    Label* label = nullptr;
    ui::Widget* extra = nullptr;
    std::vector<std::string> calls;
};

TEST_F(TabGroupTest, TouchSequencesSelectTabsOnlyWhenATouchEndsOnOne)
{
    struct Step {
        Phase phase;
        int target;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string looksAfter;
        std::vector<std::string> calls; // chosen tab and the looks the listener saw
    };
    const Case cases[] = {
        {"ended on tab 2", {{BEGIN, 2}, {END, 2}}, "NHNN|nsn", {"2 NHNH|n--"}},
        {"each tab in turn", {{BEGIN, 1}, {END, 1}, {BEGIN, 3}, {END, 3}}, "NNHN|nns", {"1 HNNH|---", "3 NNHN|nnn"}},
        {"the chosen tab again",
         {{BEGIN, 2}, {END, 2}, {BEGIN, 2}, {END, 2}},
         "NHNN|nsn",
         {"2 NHNH|n--", "2 NHNN|nsn"}},
        // The engine's own press look shows while a touch is down; the group
        // does nothing until a touch ends on a tab.
        {"began only", {{BEGIN, 1}, {END, 1}, {BEGIN, 2}}, "HHNN|snn", {"1 HNNH|---"}},
        {"moved off", {{BEGIN, 1}, {END, 1}, {BEGIN, 2}, {MOVE, 0}}, "HNNN|snn", {"1 HNNH|---"}},
        {"canceled", {{BEGIN, 1}, {END, 1}, {BEGIN, 2}, {CANCEL, 2}}, "HNNN|snn", {"1 HNNH|---"}},
        {"ended off the tab", {{BEGIN, 1}, {END, 1}, {BEGIN, 2}, {MOVE, 0}, {END, 0}}, "HNNN|snn", {"1 HNNH|---"}},
        // Added with a z order: its own touch selects nothing, restyles no tab.
        {"the extra widget", {{BEGIN, 4}, {END, 4}}, "NNNN|---", {}},
        {"a touch beside every tab", {{BEGIN, 0}, {END, 0}}, "NNNH|---", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        tabs.clear();
        calls.clear();
        SetUp();
        for (const Step& s : c.steps) on(s.phase, s.target);
        EXPECT_EQ(c.looksAfter, looks());
        EXPECT_EQ(c.calls, calls);
    }
}

TEST_F(TabGroupTest, TheListenerRunsMidWalkAfterTheHighlightAndBeforeTheTitleColour)
{
    for (ui::Button* tab : tabs) tab->setBrightStyle(Style::HIGHLIGHT);
    on(BEGIN, 2);
    on(END, 2);
    // Tab 1 already restyled, tab 2 highlighted with its old title, tab 3 and
    // the extra widget not yet.
    EXPECT_EQ((std::vector<std::string>{"2 NHHH|n--"}), calls);
    EXPECT_EQ("NHNN|nsn", looks());
}

TEST_F(TabGroupTest, WithoutAListenerATouchStillRestylesEveryTab)
{
    group->addTabEventListener(nullptr);
    on(BEGIN, 3);
    on(END, 3);
    EXPECT_EQ("NNHN|nns", looks());
    EXPECT_TRUE(calls.empty());
}

TEST_F(TabGroupTest, NewTextColoursApplyFromTheNextTouch)
{
    on(BEGIN, 1);
    on(END, 1);
    group->setTextColor("123456", "0x00ff00");
    EXPECT_EQ("HNNN|snn", looks()); // kept until the next touch
    on(BEGIN, 2);
    on(END, 2);
    EXPECT_EQ(Color3B::WHITE, tabs[0]->getTitleColor());
    EXPECT_EQ(Color3B(0, 255, 0), tabs[1]->getTitleColor());
    EXPECT_EQ(Color3B::WHITE, tabs[2]->getTitleColor());
}

TEST_F(TabGroupTest, OnlyTheOneArgumentFormMakesATab)
{
    ui::Button* byTag = ui::Button::create();
    place(byTag, 500);
    group->addChild(byTag, 0, 7);
    ui::Button* byName = ui::Button::create();
    place(byName, 600);
    group->addChild(byName, 0, "named");
    std::vector<std::string> own;
    byTag->addTouchEventListener([&own](Ref*, ui::Widget::TouchEventType) { own.push_back("tag"); });
    on(BEGIN, 1);
    on(END, 1);
    EXPECT_EQ(kNormal, byTag->getTitleColor()); // restyled as a tab not chosen
    touch(BEGIN, 500, 100);
    touch(END, 500, 100);
    touch(BEGIN, 600, 100);
    touch(END, 600, 100);
    EXPECT_EQ((std::vector<std::string>{"1 HNNH|---"}), calls);
    EXPECT_EQ((std::vector<std::string>{"tag", "tag"}), own); // its own listener kept
    EXPECT_EQ("HNNN|snn", looks());
}

TEST_F(TabGroupTest, ANullChildIsRefusedWithALogLine)
{
    testsupport::LogCapture log;
    const ssize_t before = group->getChildrenCount();
    group->addChild(nullptr);
    EXPECT_EQ(before, group->getChildrenCount());
    EXPECT_TRUE(log.contains("GuiTabGroup::addChild"));
}

TEST_F(TabGroupTest, AChildTheGroupCannotTakeGetsNoHandler)
{
    ui::Button* elsewhere = ui::Button::create();
    place(elsewhere, 500);
    scene->addChild(elsewhere);
    testsupport::LogCapture log;
    group->addChild(elsewhere); // refused: it has a parent
    EXPECT_EQ(scene, elsewhere->getParent());
    touch(BEGIN, 500, 100);
    touch(END, 500, 100);
    // Nor does the widget already in the group through the z-order form.
    group->addChild(extra);
    on(BEGIN, 4);
    on(END, 4);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ("NNNN|---", looks());
}

// Removed without cleanup, so that the tab keeps its engine touch listener
// and touches still reach it.
TEST_F(TabGroupTest, ARemovedTabNoLongerReachesTheGroup)
{
    ui::Button* leaving = tabs[2];
    leaving->retain();
    leaving->removeFromParentAndCleanup(false);
    scene->addChild(leaving);
    leaving->release();
    on(BEGIN, 3);
    EXPECT_TRUE(leaving->isHighlighted()); // the touch reaches it
    on(END, 3);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(kInitial, tabs[0]->getTitleColor());

    // The same for every tab at once.
    group->removeAllChildrenWithCleanup(false);
    scene->addChild(tabs[0]);
    on(BEGIN, 1);
    EXPECT_TRUE(tabs[0]->isHighlighted());
    on(END, 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(kInitial, tabs[0]->getTitleColor());
}

TEST_F(TabGroupTest, ATabThatOutlivesItsGroupCallsNothing)
{
    ui::Button* kept = tabs[1];
    kept->retain(); // as a script holding the button would
    int listenerCalls = 0;
    group->addTabEventListener([&listenerCalls](Ref*) { ++listenerCalls; });
    group->removeFromParentAndCleanup(false);
    frame();
    ASSERT_EQ(nullptr, kept->getParent()); // the group is gone
    scene->addChild(kept);
    kept->release();
    on(BEGIN, 2);
    EXPECT_TRUE(kept->isHighlighted()); // the touch reaches it
    on(END, 2);
    EXPECT_EQ(0, listenerCalls);
    EXPECT_EQ(Style::NORMAL, kept->getBrightStyle());
    EXPECT_EQ(kInitial, kept->getTitleColor());
}

TEST_F(TabGroupTest, TheListenerMayRemoveTabsOrTheGroupItself)
{
    tabs[0]->retain();
    tabs[1]->retain();
    group->addTabEventListener([this](Ref*) {
        tabs[2]->removeFromParent();
        group->removeFromParent();
    });
    on(BEGIN, 1);
    on(END, 1);
    // The walk finished on the tabs still in the group; the group is gone.
    EXPECT_EQ(kSelected, tabs[0]->getTitleColor());
    EXPECT_EQ(kNormal, tabs[1]->getTitleColor());
    EXPECT_EQ(0, scene->getChildrenCount());
    frame();
    tabs[0]->release();
    tabs[1]->release();
}

} // namespace
