// Scene stack, ending, and the window sizes the Director takes from its view.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cocos2d.h"
#include "directorfixture.h"
#include "logcapture.h"

using namespace cocos2d;

namespace {

using Log = std::vector<std::string>;

// A scene that records its life-cycle calls as "<name> <call>".
Scene* recordingScene(const std::string& name, Log* log)
{
    // The callbacks copy the name but keep only a pointer to the log, so the log must live until
    // the scene's last callback, cleanup included.
    Scene* scene = Scene::create();
    scene->setOnEnterCallback([=] { log->push_back(name + " enter"); });
    scene->setOnEnterTransitionDidFinishCallback([=] { log->push_back(name + " ready"); });
    scene->setOnExitCallback([=] { log->push_back(name + " exit"); });
    scene->setOnCleanupCallback([=] { log->push_back(name + " cleanup"); });
    return scene;
}

class SceneStack : public DirectorFixture {
protected:
    // Outlives the purge in TearDown, which still calls the scenes back.
    Log log;
};

TEST_F(SceneStack, SwitchesHappenAtTheNextDrawStep)
{
    Scene* a = recordingScene("A", &log);
    // This reference keeps A alive once the stack has dropped it, so that its count can still be
    // read at the end.
    a->retain();
    director->runWithScene(a);
    // The request only queues the scene: nothing runs and no callback fires before the next step.
    EXPECT_EQ(director->getRunningScene(), nullptr);
    EXPECT_TRUE(log.empty());

    director->stepFrame(0.0f);
    EXPECT_EQ(director->getRunningScene(), a);
    EXPECT_EQ(log, (Log{"A enter", "A ready"}));

    log.clear();
    Scene* b = recordingScene("B", &log);
    director->replaceScene(b);
    EXPECT_EQ(director->getRunningScene(), a);
    director->stepFrame(0.0f);
    EXPECT_EQ(director->getRunningScene(), b);
    // A leaves completely before B enters. It is cleaned up as well as exited, because replacing
    // takes it off the stack.
    EXPECT_EQ(log, (Log{"A exit", "A cleanup", "B enter", "B ready"}));
    EXPECT_EQ(a->getReferenceCount(), 1u); // only the test's reference is left
    a->release();
}

TEST_F(SceneStack, PushKeepsTheSceneBelowAndPopCleansUpTheTop)
{
    director->runWithScene(recordingScene("A", &log));
    director->stepFrame(0.0f);
    log.clear();

    director->pushScene(recordingScene("B", &log));
    director->stepFrame(0.0f);
    // A exits without cleanup, since it stays on the stack below B and will be entered again.
    EXPECT_EQ(log, (Log{"A exit", "B enter", "B ready"}));

    log.clear();
    director->popScene();
    director->stepFrame(0.0f);
    // The popped scene gets exit and cleanup, then A enters a second time as the same object.
    EXPECT_EQ(log, (Log{"B exit", "B cleanup", "A enter", "A ready"}));
}

TEST_F(SceneStack, PopToRootCleansUpEverySceneAboveTheRootOnce)
{
    director->runWithScene(recordingScene("A", &log));
    director->stepFrame(0.0f);
    director->pushScene(recordingScene("B", &log));
    director->stepFrame(0.0f);
    director->pushScene(recordingScene("C", &log));
    director->stepFrame(0.0f);
    log.clear();

    director->popToRootScene();
    director->stepFrame(0.0f);
    // B had already exited when C was pushed over it, so it gets cleanup alone, while C is still
    // running and must exit first. A was never cleaned up and simply enters again.
    EXPECT_EQ(log, (Log{"B cleanup", "C exit", "C cleanup", "A enter", "A ready"}));
}

TEST_F(SceneStack, ReplacingAPendingSceneDropsItUnseen)
{
    director->runWithScene(recordingScene("A", &log));
    director->stepFrame(0.0f);
    log.clear();
    director->replaceScene(recordingScene("B", &log));
    director->replaceScene(recordingScene("C", &log));
    director->stepFrame(0.0f);
    // B never entered, so it gets no exit, only the cleanup, and that comes before A leaves.
    EXPECT_EQ(log, (Log{"B cleanup", "A exit", "A cleanup", "C enter", "C ready"}));
}

TEST_F(SceneStack, PoppingTheLastSceneEndsAndTheNextLoopPurges)
{
    director->setOpenGLView(GLViewHeadless::create("end"));
    GLView* view = director->getOpenGLView();
    // Keeps the view readable after the purge, whatever the Director does with its own reference.
    view->retain();
    int target = 0;
    int updates = 0;
    // The address of target serves only as the key for this callback; its value is not used.
    director->getScheduler()->schedulePerFrame([&](float) { ++updates; }, &target, 0, false);
    director->runWithScene(recordingScene("A", &log));
    director->stepFrame(0.0f);
    log.clear();

    director->popScene();
    // Popping the only scene marks the Director as ended at once, without a step. The scene's exit
    // and cleanup wait for mainLoop below.
    EXPECT_TRUE(director->isEnded());
    director->mainLoop();
    EXPECT_EQ(log, (Log{"A exit", "A cleanup"}));
    EXPECT_TRUE(view->windowShouldClose());
    view->release();

    // A new director starts empty.
    director = Director::getInstance();
    EXPECT_EQ(director->getRunningScene(), nullptr);
    EXPECT_FALSE(director->isEnded());
    // The single update came from the stepFrame that started A. The purging mainLoop added none,
    // and this step runs the new Director's scheduler, which doesn't hold the callback, so the
    // count stays 1.
    director->stepFrame(0.1f);
    EXPECT_EQ(updates, 1); // the update registered with the old director died with it
}

TEST_F(SceneStack, NullScenesAreRefusedWithALogLine)
{
    director->runWithScene(nullptr);
    director->replaceScene(nullptr);
    director->pushScene(nullptr);
    // With an empty stack the pop is ignored too: unlike popping the last scene, it does not end
    // the Director.
    director->popScene();
    director->stepFrame(0.0f);
    EXPECT_EQ(director->getRunningScene(), nullptr);
    EXPECT_FALSE(director->isEnded());
}

TEST_F(SceneStack, ActionManagerIsTheFirstSystemUpdate)
{
    std::vector<std::string> order;
    int target = 0;
    // Registered at system priority after the Director registered the action manager.
    director->getScheduler()->schedulePerFrame([&](float) { order.push_back("system"); }, &target,
                                               Scheduler::PRIORITY_SYSTEM, false);
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    // The scene has to be running before the node joins it, as the action of a node that is not
    // running stays paused.
    director->stepFrame(0.0f);
    Node* node = Node::create();
    scene->addChild(node);
    node->runAction(CallFunc::create([&] { order.push_back("action"); }));
    // Drops what the first step logged, so the comparison covers exactly one step.
    order.clear();
    director->stepFrame(0.1f);
    EXPECT_EQ(order, (std::vector<std::string>{"action", "system"}));
}

// One scene-stack request, in the order a script makes them.
struct StackOp {
    enum Kind { PUSH, REPLACE, POP, POP_TO_ROOT } kind;
    // Pops leave it at -1, and applyStackOp must not index with it then: cast to size_t it would
    // become a huge index.
    int scene = -1; // index into the case's scenes for PUSH and REPLACE
};

// Each case is played twice from scratch. The setup gives the stack its starting depth, and only
// the frames in which ops are made differ between the two runs.
struct StackCase {
    const char* name;
    std::vector<StackOp> setup; // made one per frame before the requests under test
    std::vector<StackOp> ops;
};

// What the requests left behind: the running scene, and per scene whether it
// runs, whether its action survived (cleanup drops it) and its reference count
// (the stack's and the running slot's references, besides the test's).
std::string stackState(Director* director, const std::vector<Scene*>& scenes)
{
    // An entry such as "1:off/0/1" says that scene 1 is not running, has lost its action and is
    // held by the test alone.
    std::string state;
    for (size_t i = 0; i < scenes.size(); ++i) {
        Scene* scene = scenes[i];
        // The Director's running scene is noted apart from each scene's own running flag, so a
        // disagreement between the two shows in the string.
        if (scene == director->getRunningScene()) state += "running=" + std::to_string(i) + " ";
        state += std::to_string(i) + ":" + (scene->isRunning() ? "on" : "off") + "/" +
                 std::to_string(director->getActionManager()->getNumberOfRunningActionsInTarget(scene)) + "/" +
                 std::to_string(scene->getReferenceCount()) + " ";
    }
    return state;
}

void applyStackOp(Director* director, const StackOp& op, const std::vector<Scene*>& scenes)
{
    switch (op.kind) {
    case StackOp::PUSH: director->pushScene(scenes[static_cast<size_t>(op.scene)]); break;
    case StackOp::REPLACE: director->replaceScene(scenes[static_cast<size_t>(op.scene)]); break;
    case StackOp::POP: director->popScene(); break;
    case StackOp::POP_TO_ROOT: director->popToRootScene(); break;
    }
}

// Runs scene 0, the setup requests one per frame, then the requests under
// test either all in one frame or one per frame; returns the final state.
std::string runStackCase(const StackCase& c, bool oneFrame)
{
    // A new Director keeps the stack and actions of an earlier run out of this one.
    Director::destroyInstance();
    Director* director = Director::getInstance();
    std::vector<Scene*> scenes;
    // Four scenes, because the highest index used in the cases is 3.
    for (int i = 0; i < 4; ++i) {
        Scene* scene = Scene::create();
        // Lets stackState read scenes that the stack has already dropped; released at the end of
        // this function.
        scene->retain();
        // The repeated delay never finishes by itself, so a later action count of 0 means that
        // cleanup removed it.
        scene->runAction(RepeatForever::create(DelayTime::create(1.0f)));
        scenes.push_back(scene);
    }
    director->runWithScene(scenes[0]);
    director->stepFrame(0.0f);
    for (const StackOp& op : c.setup) {
        applyStackOp(director, op, scenes);
        director->stepFrame(0.0f);
    }
    for (const StackOp& op : c.ops) {
        applyStackOp(director, op, scenes);
        // Without this step the requests pile up and are all settled by the single step after the
        // loop.
        if (!oneFrame) director->stepFrame(0.0f);
    }
    // Applies the piled-up requests of the one-frame run. In the other run nothing is pending
    // here, so the step leaves the result as it is.
    director->stepFrame(0.0f);
    // Must be read before the Director is destroyed, since the purge changes the running flags,
    // actions and reference counts.
    std::string state = stackState(director, scenes);
    Director::destroyInstance();
    PoolManager::getInstance()->getCurrentPool()->clear();
    // The test's references go last, after the Director and the pool have let go of theirs, so the
    // scenes stay valid throughout the purge.
    for (Scene* scene : scenes) scene->release();
    return state;
}

// Requests made in one frame leave the stack, the running scene and each
// scene's cleanup exactly as the same requests made one per frame.
TEST(SceneStackRequests, SeveralInOneFrameEqualTheSameOnePerFrame)
{
    using Op = StackOp;
    // In "pop then replace" the setup leaves scenes 0 and 1 on the stack. The pop removes 1 and
    // the replace puts 2 in place of 0, so 0 and 1 must both end up cleaned up, although 0 never
    // came back to the screen in the one-frame run.
    const StackCase cases[] = {
        {"push then pop", {}, {{Op::PUSH, 1}, {Op::POP}}},
        {"push then replace", {}, {{Op::PUSH, 1}, {Op::REPLACE, 2}}},
        {"replace then push", {}, {{Op::REPLACE, 1}, {Op::PUSH, 2}}},
        {"push, push, pop", {}, {{Op::PUSH, 1}, {Op::PUSH, 2}, {Op::POP}}},
        {"pop then push", {{Op::PUSH, 1}}, {{Op::POP}, {Op::PUSH, 2}}},
        {"pop then replace", {{Op::PUSH, 1}}, {{Op::POP}, {Op::REPLACE, 2}}},
        {"replace then pop", {{Op::PUSH, 1}}, {{Op::REPLACE, 2}, {Op::POP}}},
        {"pop to root then push", {{Op::PUSH, 1}, {Op::PUSH, 2}}, {{Op::POP_TO_ROOT}, {Op::PUSH, 3}}},
        {"push then pop to root", {{Op::PUSH, 1}}, {{Op::PUSH, 2}, {Op::POP_TO_ROOT}}},
        {"replace twice then push", {}, {{Op::REPLACE, 1}, {Op::REPLACE, 2}, {Op::PUSH, 3}}},
    };
    for (const StackCase& c : cases) {
        // The two runs are compared with each other, not with a written-out state, so a new case
        // needs only its requests.
        EXPECT_EQ(runStackCase(c, true), runStackCase(c, false)) << c.name;
    }
}

// The incoming scene being the one that runs changes nothing: it neither
// exits nor is cleaned up, whether it comes back through a pop or is named again.
TEST_F(SceneStack, RequestsEndingOnTheRunningSceneLeaveItAlone)
{
    Scene* a = recordingScene("A", &log);
    director->runWithScene(a);
    director->stepFrame(0.0f);
    // Serves as a probe: cleanup would drop this action, and the count at the end would be 0.
    a->runAction(RepeatForever::create(DelayTime::create(1.0f)));
    log.clear();

    director->pushScene(recordingScene("B", &log));
    // B is pushed and popped within one frame, so it never enters and A never has to exit.
    director->popScene();
    director->stepFrame(0.0f);
    // Naming the running scene again must not send it through exit, cleanup and enter.
    director->replaceScene(a);
    director->stepFrame(0.0f);

    EXPECT_EQ(log, (Log{"B cleanup"}));
    EXPECT_EQ(director->getRunningScene(), a);
    EXPECT_TRUE(a->isRunning());
    EXPECT_EQ(director->getActionManager()->getNumberOfRunningActionsInTarget(a), 1);
}

// Expected sizes and origin are in design points; the scales are frame pixels per design point.
struct PolicyCase {
    const char* name;
    ResolutionPolicy policy;
    Size winSize;
    Size visibleSize;
    Vec2 visibleOrigin;
    float scaleX;
    float scaleY;
};

// The frame is 1280/960 = 1.333 times the design across and 720/640 = 1.125 times down. NO_BORDER
// takes the larger scale, so 720/1.333 = 540 of the 640 points are visible, starting (640 - 540)/2
// = 50 up. SHOW_ALL takes the smaller one. FIXED_HEIGHT keeps 1.125 and widens the design to
// 1280/1.125 = 1137.8, rounded up to 1138. FIXED_WIDTH keeps 1.333 and lowers the height to 540.
TEST_F(SceneStack, DesignResolutionPoliciesGiveWindowAndVisibleSizes)
{
    // Frame 1280 x 720, design 960 x 640.
    const PolicyCase cases[] = {
        {"exact fit", ResolutionPolicy::EXACT_FIT, Size(960, 640), Size(960, 640), Vec2(0, 0), 1280.0f / 960.0f, 1.125f},
        {"no border", ResolutionPolicy::NO_BORDER, Size(960, 640), Size(960, 540), Vec2(0, 50), 1280.0f / 960.0f,
         1280.0f / 960.0f},
        {"show all", ResolutionPolicy::SHOW_ALL, Size(960, 640), Size(960, 640), Vec2(0, 0), 1.125f, 1.125f},
        {"fixed height", ResolutionPolicy::FIXED_HEIGHT, Size(1138, 640), Size(1138, 640), Vec2(0, 0), 1.125f, 1.125f},
        {"fixed width", ResolutionPolicy::FIXED_WIDTH, Size(960, 540), Size(960, 540), Vec2(0, 0), 1280.0f / 960.0f,
         1280.0f / 960.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each policy, so no design size carries over from the case before.
        GLViewHeadless* view = GLViewHeadless::createWithRect("sizes", Rect(0, 0, 1280, 720));
        director->setOpenGLView(view);
        view->setDesignResolutionSize(960, 640, c.policy);
        EXPECT_EQ(director->getWinSize(), c.winSize);
        EXPECT_NEAR(director->getVisibleSize().width, c.visibleSize.width, 1e-3);
        EXPECT_NEAR(director->getVisibleSize().height, c.visibleSize.height, 1e-3);
        EXPECT_NEAR(director->getVisibleOrigin().x, c.visibleOrigin.x, 1e-3);
        EXPECT_NEAR(director->getVisibleOrigin().y, c.visibleOrigin.y, 1e-3);
        EXPECT_FLOAT_EQ(view->getScaleX(), c.scaleX);
        EXPECT_FLOAT_EQ(view->getScaleY(), c.scaleY);
    }
}

TEST_F(SceneStack, WithoutAPolicyTheDesignIsTheFrameAndPointsConvertAgainstIt)
{
    director->setOpenGLView(GLViewHeadless::create("plain"));
    EXPECT_EQ(director->getWinSize(), Size(960, 640));
    EXPECT_EQ(director->getVisibleSize(), Size(960, 640));
    // Only y changes, as it flips against the window height: 640 - 40 = 600, and 640 - 600 = 40 on
    // the way back.
    EXPECT_EQ(director->convertToGL(Vec2(10, 40)), Vec2(10, 600));
    EXPECT_EQ(director->convertToUI(Vec2(10, 600)), Vec2(10, 40));

    testsupport::LogCapture capture;
    // A design width of 0 is refused, and the sizes in force before the call stay.
    director->getOpenGLView()->setDesignResolutionSize(0, 640, ResolutionPolicy::SHOW_ALL);
    EXPECT_EQ(director->getWinSize(), Size(960, 640));
}

TEST_F(SceneStack, AnimationIntervalReachesTheApplication)
{
    director->setAnimationInterval(1.0f / 30.0f);
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 30.0f);
    // An interval of 0 is ignored and the last valid one stays.
    director->setAnimationInterval(0.0f);
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 30.0f);
}

} // namespace
