// Widgets headless: touch routing through the view, bright styles, the
// button's pictures and title, the loading bar's drawn part, image views,
// text widgets and the UTF-8 substring helper.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "widgetfixture.h"

using namespace cocos2d;
using TouchType = ui::Widget::TouchEventType;
using Style = ui::Widget::BrightStyle;

namespace {

// Drives UI widgets without a window and compares what they report and draw with fixed values. The
// fixture gives each widget test a new Director and running scene; touch() sends a touch through
// the view and frame() steps the Director. State is then read from the widget's getters, or from
// the renderer's records, which need a frame() after a change before they show it. TouchTest
// shares one widget whose listeners append to a common list, so the order of callbacks can be
// checked too. The UTF-8 test at the end works on plain strings and needs no fixture.
const char* name(TouchType t)
{
    switch (t) {
    case TouchType::BEGAN: return "began";
    case TouchType::MOVED: return "moved";
    case TouchType::ENDED: return "ended";
    case TouchType::CANCELED: return "canceled";
    }
    // Reached only by a value outside the four enumerators, since each of those returns from the
    // switch.
    return "?";
}

class TouchTest : public widgettest::WidgetTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first: it creates the scene that the widget is added to
        // below.
        WidgetTest::SetUp();
        // 100 x 50 centred on (200, 200): x 150..250, y 175..225.
        widget = ui::Widget::create();
        widget->setContentSize(Size(100, 50));
        widget->setPosition(200, 200);
        widget->setTouchEnabled(true);
        // A widget holds one touch listener, so a test that adds its own replaces this one. The
        // click listener is separate and stays.
        widget->addTouchEventListener([this](Ref* sender, TouchType type) {
            EXPECT_EQ(sender, widget);
            events.push_back(name(type));
        });
        widget->addClickEventListener([this](Ref*) { events.push_back("click"); });
        // Order 1 leaves room for a node below at 0, which the swallowing test uses.
        scene->addChild(widget, 1);
    }

    ui::Widget* widget = nullptr;
    std::vector<std::string> events;
};

TEST_F(TouchTest, TouchInsideEndsInAClick)
{
    touch(BEGIN, 200, 200);
    EXPECT_TRUE(widget->isHighlighted());
    EXPECT_EQ(widget->getBrightStyle(), Style::HIGHLIGHT);
    EXPECT_EQ(widget->getTouchBeganPosition(), Vec2(200, 200));
    touch(MOVE, 300, 200);  // out: the highlight goes
    EXPECT_FALSE(widget->isHighlighted());
    touch(MOVE, 240, 220);  // back in
    EXPECT_TRUE(widget->isHighlighted());
    touch(END, 240, 220);
    EXPECT_FALSE(widget->isHighlighted());
    EXPECT_EQ(widget->getBrightStyle(), Style::NORMAL);
    EXPECT_EQ(widget->getTouchEndPosition(), Vec2(240, 220));
    // Both moves are reported, the one outside the widget as well, and the click follows the ended
    // event.
    EXPECT_EQ(events, (std::vector<std::string>{"began", "moved", "moved", "ended", "click"}));
}

TEST_F(TouchTest, EndingOutsideOrCancellingIsCanceled)
{
    touch(BEGIN, 160, 180);
    touch(MOVE, 100, 100);
    touch(END, 100, 100);
    // A second touch id, cancelled on the very point where it began: being inside does not turn a
    // cancel into an ended event or a click.
    touch(BEGIN, 160, 180, 2);
    touch(CANCEL, 160, 180, 2);
    EXPECT_EQ(events, (std::vector<std::string>{"began", "moved", "canceled", "began", "canceled"}));
    EXPECT_FALSE(widget->isHighlighted());
}

TEST_F(TouchTest, OwnHighlightIsClearedBeforeTheListenerRuns)
{
    // A tab group marks the chosen tab from the ENDED callback; that look must stay.
    bool highlightedInCallback = true;
    // Both start values differ from the expected ones, so the checks also fail if the callback
    // does not run for ENDED.
    Style styleInCallback = Style::NONE;
    widget->addTouchEventListener([&](Ref*, TouchType type) {
        if (type != TouchType::ENDED) return;
        highlightedInCallback = widget->isHighlighted();
        styleInCallback = widget->getBrightStyle();
        // If the widget reset its look after the callback instead of before it, the last check
        // would find NORMAL here.
        widget->setBrightStyle(Style::HIGHLIGHT);
    });
    touch(BEGIN, 200, 200);
    touch(END, 200, 200);
    EXPECT_FALSE(highlightedInCallback);
    EXPECT_EQ(styleInCallback, Style::NORMAL);
    EXPECT_EQ(widget->getBrightStyle(), Style::HIGHLIGHT);
}

TEST_F(TouchTest, OnlyTouchesOnTheContentRectangleAreTaken)
{
    struct Case {
        float x, y;
        bool taken;
    };
    // The edges belong to the widget: both corners (150, 175) and (250, 225) are taken, while 149
    // is one point too far left and 226 one too high.
    const Case cases[] = {
        {150, 175, true}, {250, 225, true}, {149, 200, false}, {200, 226, false}, {400, 400, false},
    };
    for (const Case& c : cases) {
        events.clear();
        touch(BEGIN, c.x, c.y);
        touch(END, c.x, c.y);
        EXPECT_EQ(!events.empty(), c.taken) << c.x << "," << c.y;
    }
    // The rectangle follows the node's transform.
    widget->setScale(2.0f);
    // Scaling by 2 about the centre gives x 100..300 and y 150..250, so (120, 160), outside the
    // unscaled rectangle, now hits.
    events.clear();
    touch(BEGIN, 120, 160);
    EXPECT_EQ(events, std::vector<std::string>{"began"});
    touch(END, 120, 160);
}

TEST_F(TouchTest, DisabledHiddenOrUntouchableWidgetsTakeNothing)
{
    struct Case {
        const char* what;
        std::function<void()> apply;
        // Puts back what apply changed, so the next case has a single reason to refuse the touch.
        std::function<void()> undo;
    };
    // The parent stays at the origin, so the widget keeps its place at (200, 200) when it moves
    // under it and the same touch still aims at it.
    Node* parent = Node::create();
    scene->addChild(parent, 2);
    const Case cases[] = {
        {"disabled", [&] { widget->setEnabled(false); }, [&] { widget->setEnabled(true); }},
        {"invisible", [&] { widget->setVisible(false); }, [&] { widget->setVisible(true); }},
        {"touch off", [&] { widget->setTouchEnabled(false); }, [&] { widget->setTouchEnabled(true); }},
        {"hidden parent",
         [&] {
             // Holds the widget while it is between parents, since removing it gives up the old
             // parent's reference.
             widget->retain();
             widget->removeFromParent();
             parent->addChild(widget);
             widget->release();
             parent->setVisible(false);
         },
         [&] { parent->setVisible(true); }},
        {"off the scene", [&] { widget->removeFromParentAndCleanup(false); }, [] {}},
    };
    for (const Case& c : cases) {
        // Keeps the widget alive through a case that takes it out of the tree. The last case does
        // not put it back, so the pointer must not be relied on after the loop.
        widget->retain();
        c.apply();
        events.clear();
        touch(BEGIN, 200, 200);
        touch(END, 200, 200);
        EXPECT_TRUE(events.empty()) << c.what;
        c.undo();
        widget->release();
    }
}

TEST_F(TouchTest, ASwallowingWidgetKeepsTheTouchFromNodesBelow)
{
    std::vector<std::string> below;
    Node* back = Node::create();
    scene->addChild(back, 0);
    auto* listener = EventListenerTouchOneByOne::create();
    // Claims a touch at any position, without a hit test, so whether it runs depends only on the
    // widget above letting the touch through.
    listener->onTouchBegan = [&](Touch*, Event*) {
        below.push_back("began");
        return true;
    };
    // Scene graph priority asks the node drawn on top first, here the widget at order 1 before
    // this node at 0.
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, back);

    EXPECT_TRUE(widget->isSwallowTouches());
    touch(BEGIN, 200, 200);
    touch(END, 200, 200);
    EXPECT_TRUE(below.empty());
    // A touch that misses the widget reaches the node below.
    touch(BEGIN, 500, 500);
    touch(END, 500, 500);
    EXPECT_EQ(below.size(), 1u);

    widget->setSwallowTouches(false);
    touch(BEGIN, 200, 200);
    touch(END, 200, 200);
    EXPECT_EQ(below.size(), 2u);
    // Two touches on the widget give six entries; the one at (500, 500) adds none.
    EXPECT_EQ(events, (std::vector<std::string>{"began", "ended", "click", "began", "ended", "click"}));
}

TEST_F(TouchTest, ACallbackMayRemoveItsWidget)
{
    widget->addTouchEventListener([this](Ref*, TouchType type) {
        events.push_back(name(type));
        if (type == TouchType::ENDED) widget->removeFromParent();
    });
    touch(BEGIN, 200, 200);
    touch(END, 200, 200);
    // The click still arrives although the ENDED callback has already taken the widget out of the
    // scene.
    EXPECT_EQ(events, (std::vector<std::string>{"began", "ended", "click"}));
    // Read before the next frame, because the scene no longer holds a reference to the widget.
    EXPECT_EQ(widget->getParent(), nullptr);
    frame();
}

TEST_F(TouchTest, OneArgumentAddChildIsTheNodeForm)
{
    // Subclasses override the one-argument form; the other forms stay callable.
    auto* child = ui::Widget::create();
    // Set before adding, so the check for 3 shows that the one-argument form keeps the child's own
    // order instead of resetting it to 0.
    child->setLocalZOrder(3);
    widget->addChild(child);
    EXPECT_EQ(child->getParent(), widget);
    EXPECT_EQ(child->getLocalZOrder(), 3);
    widget->addChild(ui::Widget::create(), 1, "named");
    EXPECT_NE(widget->getChildByName("named"), nullptr);
    EXPECT_TRUE(child->isRunning());
}

// --- button ------------------------------------------------------------------------------

class ButtonTest : public widgettest::WidgetTest {};

TEST_F(ButtonTest, ShowsThePressedPictureWhileHighlighted)
{
    ui::Button* button = ui::Button::create("button_normal.png", "button_pressed.png");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isTouchEnabled());
    EXPECT_EQ(button->getContentSize(), Size(40, 20));
    button->setPosition(100, 100);
    scene->addChild(button);

    // Gives the file name of the last button picture drawn, which is the topmost. The folder is
    // cut off after the last slash; with no slash, npos + 1 wraps to 0 and the whole key is kept,
    // and with no match the result is "".
    auto drawnPicture = [this]() {
        std::string key;
        for (const auto& r : records()) {
            if (r.textureKey.find("button_") != std::string::npos) key = r.textureKey;
        }
        return key.substr(key.find_last_of('/') + 1);
    };
    frame();
    EXPECT_EQ(drawnPicture(), "button_normal.png");
    touch(BEGIN, 100, 100);
    frame();
    EXPECT_EQ(drawnPicture(), "button_pressed.png");
    touch(END, 100, 100);
    frame();
    EXPECT_EQ(drawnPicture(), "button_normal.png");
    // A tab group's HIGHLIGHT style shows the pressed picture until reset.
    button->setBrightStyle(Style::HIGHLIGHT);
    frame();
    EXPECT_EQ(drawnPicture(), "button_pressed.png");
    button->setBrightStyle(Style::NORMAL);
    frame();
    EXPECT_EQ(drawnPicture(), "button_normal.png");
}

TEST_F(ButtonTest, TitleIsALabelCentredOverThePicture)
{
    ui::Button* button = ui::Button::create("button_normal.png");
    ASSERT_NE(button, nullptr);
    // The label does not exist until a title setter is called, so callers have to expect null
    // here.
    EXPECT_EQ(button->getTitleRenderer(), nullptr);
    button->setTitleText("OK");
    button->setTitleColor(Color3B(210, 180, 140));
    button->setTitleFontSize(12);
    Label* title = button->getTitleRenderer();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(button->getTitleText(), "OK");
    EXPECT_EQ(button->getTitleColor(), Color3B(210, 180, 140));
    EXPECT_EQ(title->getTextColor(), Color4B(210, 180, 140, 255));
    EXPECT_EQ(button->getTitleFontSize(), 12.0f);
    // Half of the 40 x 20 picture, in the button's own coordinates.
    EXPECT_EQ(title->getPosition(), Vec2(20, 10));
    EXPECT_TRUE(button->getChildren().empty()) << "pictures and title are the button's own parts";

    button->setPosition(300, 300);
    scene->addChild(button);
    frame();
    // Picture first, title over it.
    std::vector<const Node*> owners;
    for (const auto& r : records()) owners.push_back(r.owner);
    // Stops the test here if a record is missing, as owners[1] would otherwise read past the end.
    ASSERT_EQ(owners.size(), 2u);
    EXPECT_EQ(owners[1], title);
}

TEST_F(ButtonTest, MissingPicturesAreLoggedAndLeftOut)
{
    ui::Button* button = ui::Button::create("nothere.png");
    ASSERT_NE(button, nullptr);
    // A missing file still yields a button, but one with no size and nothing to draw.
    EXPECT_EQ(button->getContentSize(), Size::ZERO);
    scene->addChild(button);
    frame();
    EXPECT_TRUE(records().empty());
}

// --- loading bar ---------------------------------------------------------------------------

class LoadingBarTest : public widgettest::WidgetTest {};

TEST_F(LoadingBarTest, PercentIsClampedAndCutsThePicture)
{
    ui::LoadingBar* bar = ui::LoadingBar::create("bar.png", 100);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getContentSize(), Size(100, 10));
    // With the anchor at the corner the full bar covers x 10..110, which the position checks below
    // build on. The picture is 100 wide, so a percent is also a width in points.
    bar->setAnchorPoint(Vec2::ZERO);
    bar->setPosition(10, 20);
    scene->addChild(bar);

    struct Case {
        float set;
        float kept;
    };
    // One bar goes through the cases in turn, so the 100 and 30 after NaN also show that it
    // recovers from an empty state.
    const Case cases[] = {
        {37.5f, 37.5f}, {-5.0f, 0.0f}, {150.0f, 100.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {100.0f, 100.0f}, {30.0f, 30.0f},
    };
    for (const Case& c : cases) {
        for (auto direction : {ui::LoadingBar::Direction::LEFT, ui::LoadingBar::Direction::RIGHT}) {
            const bool left = direction == ui::LoadingBar::Direction::LEFT;
            bar->setDirection(direction);
            bar->setPercent(c.set);
            EXPECT_EQ(bar->getPercent(), c.kept);
            frame();
            const auto drawn = records();
            // At zero no quad is recorded at all, not one of zero width, so there is nothing to
            // measure.
            if (c.kept == 0.0f) {
                EXPECT_TRUE(drawn.empty()) << c.set;
                continue;
            }
            ASSERT_EQ(drawn.size(), 1u) << c.set;
            const auto& r = drawn[0];
            EXPECT_FLOAT_EQ(r.size.width, c.kept);
            EXPECT_FLOAT_EQ(r.size.height, 10.0f);
            // LEFT keeps the left part of the picture at the left edge, RIGHT the right part at the right edge.
            EXPECT_FLOAT_EQ(r.position.x, left ? 10.0f : 110.0f - c.kept) << c.set;
            // At 30 percent LEFT draws at x 10 with u from 0 to 0.3, and RIGHT at x 80 with u from
            // 0.7 to 1. The picture is cut, not squeezed.
            EXPECT_FLOAT_EQ(r.quad.tl.texCoords.u, left ? 0.0f : 1.0f - c.kept / 100.0f) << c.set;
            EXPECT_FLOAT_EQ(r.quad.tr.texCoords.u, left ? c.kept / 100.0f : 1.0f) << c.set;
        }
    }
}

TEST_F(LoadingBarTest, MissingPictureLeavesAnEmptyBar)
{
    ui::LoadingBar* bar = ui::LoadingBar::create("nothere.png", 50);
    ASSERT_NE(bar, nullptr);
    // The percent is kept even without a picture to cut.
    EXPECT_EQ(bar->getPercent(), 50.0f);
    scene->addChild(bar);
    frame();
    EXPECT_TRUE(records().empty());
}

// --- image view and text ----------------------------------------------------------------------

TEST_F(LoadingBarTest, ImageViewTakesThePictureSizeUnlessStretched)
{
    ui::ImageView* image = ui::ImageView::create("button_normal.png");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getContentSize(), Size(40, 20));
    image->setContentSize(Size(80, 80));
    EXPECT_EQ(image->getContentSize(), Size(40, 20)) << "the picture's size while adapting";
    // The size set above was remembered while adapting, and takes effect once adapting is off.
    image->ignoreContentAdaptWithSize(false);
    EXPECT_EQ(image->getContentSize(), Size(80, 80));
    image->setAnchorPoint(Vec2::ZERO);
    image->setPosition(0, 0);
    scene->addChild(image);
    frame();
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0].size, Size(80, 80));

    image->loadTexture("bar.png");
    EXPECT_EQ(image->getTextureFile(), "bar.png");
    // Adapting again drops the stretched 80 x 80 for the size of the picture loaded last.
    image->ignoreContentAdaptWithSize(true);
    EXPECT_EQ(image->getContentSize(), Size(100, 10));
}

TEST_F(LoadingBarTest, TextWidgetFollowsItsLabel)
{
    ui::Text* text = ui::Text::create("abc", widgettest::kDejaVu, 20);
    ASSERT_NE(text, nullptr);
    auto* label = static_cast<Label*>(text->getVirtualRenderer());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(text->getContentSize(), label->getContentSize());
    const float oneLine = text->getContentSize().height;
    const float oneWord = text->getContentSize().width;
    // Wide enough for one "abc" but not for two, so three words wrap into three lines. The height
    // of 0 sets no limit, and the widget grows with the text.
    text->setTextAreaSize(Size(oneWord + 4, 0));
    text->setString("abc abc abc");
    EXPECT_EQ(text->getString(), "abc abc abc");
    EXPECT_EQ(text->getContentSize().width, oneWord + 4);
    EXPECT_EQ(text->getContentSize().height, 3 * oneLine);
    text->setTextColor(Color4B(1, 2, 3, 4));
    EXPECT_EQ(label->getTextColor(), Color4B(1, 2, 3, 4));
    EXPECT_FALSE(text->isTouchEnabled());
}

// --- UTF-8 substring -----------------------------------------------------------------------

TEST(UiHelper, SubstringCountsWholeUtf8Characters)
{
    struct Case {
        std::string text;
        size_t start, length;
        std::string expect;
    };
    // Start and length count characters, not bytes: the mixed text has 5 characters in 9 bytes, so
    // start 5 is already past the end and gives "". A length beyond the end is cut to what is
    // left.
    const Case cases[] = {
        {"你好abc", 0, 2, "你好"},
        {"你好abc", 1, 2, "好a"},
        {"你好abc", 0, 99, "你好abc"},
        {"你好abc", 5, 1, ""},
        {"你好abc", 9, 1, ""},
        {"", 0, 3, ""},
        {"a\xff" "b", 0, 2, "a\xff"},      // a bad byte is one character
        {"\xe4\xbd" "x", 0, 1, "\xe4"},    // so is each byte of a cut sequence
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::Helper::getSubStringOfUTF8String(c.text, c.start, c.length), c.expect)
            << c.text << " " << c.start << " " << c.length;
    }
    // Prefixes of every length of a Chinese text are whole characters.
    const std::string text = "打字机效果";
    const long count = StringUtils::getCharacterCountInUTF8String(text);
    ASSERT_EQ(count, 5);
    // Includes 0 and the full count, so the empty prefix and the whole text are covered. Each of
    // these characters takes 3 bytes, so n = 2 must give 6 bytes.
    for (long n = 0; n <= count; ++n) {
        const std::string prefix = ui::Helper::getSubStringOfUTF8String(text, 0, static_cast<size_t>(n));
        EXPECT_EQ(prefix.size(), static_cast<size_t>(3 * n));
        EXPECT_EQ(StringUtils::getCharacterCountInUTF8String(prefix), n);
    }
}

} // namespace
