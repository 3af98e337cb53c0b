// The typewriter text widget, stepped frame by frame: which characters show
// at which tick, the cases that type nothing, two typings at once, a new text
// during a typing, the height it reports, a typer used before init, a typer
// that leaves the scene and one that goes mid-typing.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/systemutil.h"
#include "logcapture.h"
#include "ui/guitexttyper.h"
#include "widgetfixture.h"

using namespace cocos2d;

namespace {

const std::string kText = "你好ab";
// Frames of 1/32 s: exact in binary, and no tick boundary (multiples of the
// single-precision 0.1 s) falls on a frame.
constexpr float kFrame = 1.0f / 32.0f;

class TextTyperTest : public widgettest::WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        savedFont = SystemUtil::defaultFont;
        SystemUtil::defaultFont = widgettest::kMicroHei;
        typer = GuiTextTyper::create(0, 0, 20);
        ASSERT_NE(nullptr, typer);
        typer->setPosition(100, 500);
        scene->addChild(typer);
    }
    void TearDown() override
    {
        SystemUtil::defaultFont = savedFont;
        WidgetTest::TearDown();
    }

    std::string shown() { return typer->getContent()->getString(); }

    // Steps frames for `seconds`, recording each change of the shown text
    // with the time of the frame that made it (the first frame is at 0).
    std::vector<std::pair<float, std::string>> typeFor(float seconds)
    {
        std::vector<std::pair<float, std::string>> changes;
        std::string last = shown();
        float now = 0.0f;
        for (bool first = true; now <= seconds; first = false) {
            if (!first) now += kFrame;
            frame(first ? 0.0f : kFrame);
            if (shown() != last) {
                last = shown();
                changes.emplace_back(now, last);
            }
        }
        return changes;
    }

    GuiTextTyper* typer = nullptr;
    std::string savedFont;
};

TEST_F(TextTyperTest, CreateMakesALabelAtTheTopLeftInTheDefaultFont)
{
    Label* label = typer->getContent();
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(typer, label->getParent());
    EXPECT_EQ(Vec2(0, 1), label->getAnchorPoint());
    EXPECT_EQ(widgettest::kMicroHei, label->getTTFConfig().fontFilePath);
    EXPECT_FLOAT_EQ(20.0f, label->getSystemFontSize());
    EXPECT_EQ(TextHAlignment::LEFT, label->getHorizontalAlignment());
    EXPECT_EQ(TextVAlignment::TOP, label->getVerticalAlignment());
    EXPECT_EQ(Size::ZERO, label->getDimensions()); // no width: no dimensions

    GuiTextTyper* defaults = GuiTextTyper::create();
    EXPECT_FLOAT_EQ(24.0f, defaults->getContent()->getSystemFontSize());
    GuiTextTyper* boxed = GuiTextTyper::create(100, 60, 20);
    EXPECT_EQ(Size(100, 60), boxed->getContent()->getDimensions());
}

TEST_F(TextTyperTest, TypesWholeUtf8CharactersAtEachTick)
{
    EXPECT_GT(typer->setTextTyper(kText), 0);
    EXPECT_EQ(kText, shown());
    typer->runScheduler(400);
    EXPECT_EQ("", shown());
    // 4 characters over 400 ms: the first with the action's first step, then
    // one every 0.1 s; the last tick completes the text, nothing after it.
    const std::vector<std::pair<float, std::string>> expected = {
        {0.0f, "你"}, {0.125f, "你好"}, {0.21875f, "你好a"}, {0.3125f, "你好ab"}};
    EXPECT_EQ(expected, typeFor(1.0f));
    EXPECT_EQ(0, typer->getContent()->getNumberOfRunningActions());
}

TEST_F(TextTyperTest, NothingTypesForANonPositiveDurationOrAnEmptyText)
{
    struct Case {
        const char* text;
        int durationMs;
    };
    for (const Case c : {Case{"你好ab", 0}, Case{"你好ab", -1}, Case{"", 400}}) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.durationMs));
        typer->setTextTyper(c.text);
        typer->runScheduler(c.durationMs);
        EXPECT_EQ("", shown());
        EXPECT_EQ(0, typer->getContent()->getNumberOfRunningActions());
        EXPECT_TRUE(typeFor(0.5f).empty());
    }
}

TEST_F(TextTyperTest, ASecondRunTypesAlongAndFinishesSooner)
{
    typer->setTextTyper(kText);
    typer->runScheduler(400);
    typer->runScheduler(400);
    const std::vector<std::pair<float, std::string>> expected = {{0.0f, "你好"}, {0.125f, "你好ab"}};
    EXPECT_EQ(expected, typeFor(1.0f));
}

TEST_F(TextTyperTest, SetTextTyperReportsTheWrappedHeightWhateverTheFontSize)
{
    GuiTextTyper* boxed = GuiTextTyper::create(100, 0, 20);
    scene->addChild(boxed);
    const std::string text = "a few words that need more than one line at this width";
    const int height = boxed->setTextTyper(text, 20, Color3B(10, 20, 30));
    Label* label = boxed->getContent();
    EXPECT_EQ(static_cast<int>(label->getContentSize().height), height);
    EXPECT_GT(label->getStringNumLines(), 1);
    EXPECT_EQ(Color3B(10, 20, 30), label->getColor());
    EXPECT_EQ(text, label->getString());
    EXPECT_EQ(height, boxed->setTextTyper(text, 60)); // the font size is not used
    EXPECT_EQ(Color3B::WHITE, label->getColor());
}

TEST_F(TextTyperTest, SetTextTyperDuringATypingShowsTheNewTextUntilTheNextTick)
{
    typer->setTextTyper("abcd");
    typer->runScheduler(400);
    frame(0); // "a"
    typer->setTextTyper("wxyz");
    EXPECT_EQ("wxyz", shown());
    frame(0.11f);
    EXPECT_EQ("wx", shown());
}

TEST_F(TextTyperTest, BeforeInitEveryOperationIsRefusedWithALogLine)
{
    auto* bare = new GuiTextTyper();
    bare->autorelease();
    scene->addChild(bare);
    testsupport::LogCapture log;
    EXPECT_EQ(0, bare->setTextTyper(kText));
    bare->runScheduler(400);
    EXPECT_EQ(nullptr, bare->getContent());
    EXPECT_TRUE(log.contains("GuiTextTyper::setTextTyper"));
    EXPECT_TRUE(log.contains("GuiTextTyper::runScheduler"));
    frame(0.1f);
    EXPECT_TRUE(bare->init(100, 0, 20));
    EXPECT_NE(nullptr, bare->getContent());
    EXPECT_FALSE(bare->init(100, 0, 20)); // once only
}

TEST_F(TextTyperTest, LeavingTheScenePausesTheTypingUntilTheTyperReturns)
{
    typer->setTextTyper(kText);
    typer->runScheduler(400);
    frame(0);
    ASSERT_EQ("你", shown());
    typer->retain();
    typer->removeFromParentAndCleanup(false);
    for (int i = 0; i < 10; ++i) frame(0.1f);
    EXPECT_EQ("你", shown());
    EXPECT_EQ(1, typer->getContent()->getNumberOfRunningActions());
    scene->addChild(typer);
    typer->release();
    // Picks up where it stopped: the three characters left, one a tick.
    const std::vector<std::pair<float, std::string>> expected = {
        {0.125f, "你好"}, {0.21875f, "你好a"}, {0.3125f, "你好ab"}};
    EXPECT_EQ(expected, typeFor(1.0f));
}

TEST_F(TextTyperTest, ALongerTextSetDuringATypingTypesOutToItsEnd)
{
    typer->setTextTyper("ab");
    typer->runScheduler(200);
    frame(0);
    ASSERT_EQ("a", shown());
    typer->setTextTyper("hello world");
    EXPECT_EQ("hello world", shown());
    std::vector<std::string> texts;
    for (const auto& change : typeFor(1.5f)) texts.push_back(change.second);
    // From the count the typing had reached, one more character a tick, at
    // the typing's pace, to the whole text.
    const std::vector<std::string> expected = {"he",      "hel",      "hell",      "hello",      "hello ",
                                               "hello w", "hello wo", "hello wor", "hello worl", "hello world"};
    EXPECT_EQ(expected, texts);
    EXPECT_EQ(0, typer->getContent()->getNumberOfRunningActions());

    // A shorter text shows whole at the next tick and the typing ends there.
    typer->setTextTyper("abcdef");
    typer->runScheduler(600);
    frame(0);
    typer->setTextTyper("xy");
    for (int i = 0; i < 20; ++i) frame(0.1f);
    EXPECT_EQ("xy", shown());
    EXPECT_EQ(0, typer->getContent()->getNumberOfRunningActions());
}

TEST_F(TextTyperTest, ATyperThatGoesMidTypingFreesCleanly)
{
    // Removed with cleanup: its label's typing goes with it.
    typer->setTextTyper(kText);
    typer->runScheduler(400);
    frame(0);
    typer->removeFromParent();
    for (int i = 0; i < 8; ++i) frame(0.1f);

    // Removed without cleanup while a holder keeps the label: the label's
    // typing must not tick into the typer that is gone.
    GuiTextTyper* other = GuiTextTyper::create();
    scene->addChild(other);
    other->setTextTyper(kText);
    other->runScheduler(400);
    frame(0);
    Label* label = other->getContent();
    label->retain();
    other->removeFromParentAndCleanup(false);
    frame(0);
    scene->addChild(label);
    label->release();
    frame(0.2f);
    frame(0.2f);
    EXPECT_EQ("你", label->getString());
}

} // namespace
