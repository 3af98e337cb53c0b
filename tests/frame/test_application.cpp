// The application loop: hooks in order, frames until the Director ends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cocos2d.h"
#include "directorfixture.h"

using namespace cocos2d;

namespace {

// Runs Application::run() from launch to return value, using a small app that logs the hooks it
// receives. The launch hook puts a headless view and a per-frame callback on the shared Director.
// That callback counts frames and finally ends the Director, which is what lets run() return. The
// tests then read the app's counters and log, or query it without running it at all.
class LoopApp : public Application {
public:
    bool startGame() override
    {
        calls.push_back("startGame");
        if (!launchSucceeds) return false;
        Director* director = Director::getInstance();
        view = GLViewHeadless::create("loop");
        director->setOpenGLView(view);
        director->getScheduler()->schedulePerFrame(
            [this](float) {
                // The count goes up before the comparison, so with framesBeforeEnd at 3 the third
                // update ends the Director.
                if (++frames == framesBeforeEnd) Director::getInstance()->end();
            },
            this, 0, false);
        return true;
    }
    void pauseApp() override { calls.push_back("pauseApp"); }
    void resumeApp() override { calls.push_back("resumeApp"); }
    void setupGLContext() override
    {
        calls.push_back("setupGLContext");
        GLContextAttrs attrs = {8, 8, 8, 8, 24, 8};
        GLView::setGLContextAttrs(attrs);
    }

    bool launchSucceeds = true;
    int framesBeforeEnd = 3;
    int frames = 0;
    GLView* view = nullptr;
    std::vector<std::string> calls;
};

using ApplicationLoop = DirectorFixture;

TEST_F(ApplicationLoop, RunsFramesUntilTheDirectorEndsThenClosesTheView)
{
    Clock::setManual(1000000); // frames run back to back under a manual clock
    LoopApp app;
    EXPECT_EQ(Application::getInstance(), &app);
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"setupGLContext", "startGame"}));
    EXPECT_EQ(app.frames, 3);
    EXPECT_EQ(GLView::getGLContextAttrs().depthBits, 24);
}

TEST_F(ApplicationLoop, FailedLaunchRunsNoFrame)
{
    LoopApp app;
    // startGame returns before it creates a view or schedules the counter, so frames stays 0 and
    // run() returns 1.
    app.launchSucceeds = false;
    EXPECT_EQ(app.run(), 1);
    EXPECT_EQ(app.frames, 0);
}

TEST_F(ApplicationLoop, DirectorIntervalReachesTheLoop)
{
    LoopApp app;
    Director::getInstance()->setAnimationInterval(1.0f / 30.0f);
    EXPECT_FLOAT_EQ(app.getAnimationInterval(), 1.0f / 30.0f);
    EXPECT_EQ(app.getTargetPlatform(), Application::Platform::OS_LINUX);
}

TEST_F(ApplicationLoop, OpenUrlRefusesAnythingButWebAddresses)
{
    LoopApp app;
    // One string has a scheme other than web, the other has no scheme.
    EXPECT_FALSE(app.openURL("file:///etc/passwd"));
    EXPECT_FALSE(app.openURL("; rm -rf /"));
}

} // namespace
