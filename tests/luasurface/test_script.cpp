// An unmodified script in this family's idiom runs in the headless view and
// its touch listener gets a synthetic touch from the view.

#include <cstdint>
#include <string>

#include "surfacefixture.h"

using namespace cocos2d;

namespace {

class ScriptSurfaceTest : public SurfaceFixture {};

TEST_F(ScriptSurfaceTest, SixtyLineScriptRunsAndHearsATouch)
{
    FileUtils::getInstance()->addSearchPath(QUENMAR_TEST_DATA);
    ASSERT_EQ(0, engine->executeScriptFile("main60.lua"));
    EXPECT_EQ("0", eval("#GameLog"));
    frame(0.0f);
    ASSERT_EQ("Hello", eval("cc.Director:getInstance():getRunningScene():getChildren()[1]:getChildByTag(100):getString()"));

    // A touch at (100, 80) in GL points: the view takes frame pixels, y down.
    const Size frameSize = view->getFrameSize();
    const float scaleX = view->getScaleX();
    const float scaleY = view->getScaleY();
    const Rect& port = view->getViewPortRect();
    intptr_t ids[] = {7};
    float xs[] = {port.origin.x + 100.0f * scaleX};
    float ys[] = {frameSize.height - (port.origin.y + 80.0f * scaleY)};
    view->handleTouchesBegin(1, ids, xs, ys);
    view->handleTouchesEnd(1, ids, xs, ys);
    EXPECT_EQ("touch 100,80", eval("GameLog[1]"));

    frames(6, 0.125f);
    EXPECT_EQ("touch 100,80|tick 3|arrived|event 100", eval("table.concat(GameLog, '|')"));
    EXPECT_EQ("Arrived", eval("cc.Director:getInstance():getRunningScene():getChildren()[1]:getChildByTag(100):getString()"));
    frames(10, 0.125f);
    EXPECT_EQ("4", eval("#GameLog")) << "the entry unscheduled itself; the move ran once";
}

} // namespace
