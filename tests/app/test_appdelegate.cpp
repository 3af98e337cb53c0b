// The application delegate: the clean-up rotation of the per-frame
// housekeeping, the message node, and the launch hook run in this process.
#include <filesystem>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "audio/audiomixer.h"
#include "cocos2d.h"
#include "core/appdelegate.h"
#include "core/dispatchmsgnode.h"
#include "core/luaeventlistener.h"
#include "logcapture.h"

using cocos2d::Director;
using cocos2d::FileUtils;

namespace {

// Test doubles in the clean-up slots, recording the order they run in.
class CleanupRotation : public ::testing::Test {
protected:
    // The slots and the clock pointer are static and outlive a test, so both are saved before
    // being replaced. The clock then runs on a member that starts at 0 and moves only by what
    // update adds to it.
    void SetUp() override
    {
        saved = AppDelegate::cleanupSlots();
        savedClock = AppDelegate::cacheClock;
        AppDelegate::cacheClock = &clock;
        // This is a reference to the static slots, whereas saved holds a copy taken before they
        // change.
        AppDelegate::CleanupSlots& slots = AppDelegate::cleanupSlots();
        slots.animations = [this] { ran.push_back("animations"); };
        slots.resources = [this] { ran.push_back("resources"); };
        slots.textures = [this] { ran.push_back("textures"); };
        slots.datedTextures = [this] { ran.push_back("datedTextures"); };
    }
    // Both must be put back: the slots hold lambdas that capture this fixture and the clock
    // pointer leads into it, so either would dangle after the test.
    void TearDown() override
    {
        AppDelegate::cleanupSlots() = saved;
        AppDelegate::cacheClock = savedClock;
    }

    // The clean-ups of turn t onwards, in the rotation's order.
    static std::vector<std::string> expectedFrom(int turn, int count)
    {
        std::vector<std::string> out;
        for (int t = turn; t < turn + count; ++t) {
            // Three turns make one rotation, and the third runs two clean-ups. For turn 4 and
            // count 3 the remainders are 1, 2 and 0, which gives resources, textures,
            // datedTextures, animations.
            switch (t % 3) {
            case 0: out.push_back("animations"); break;
            case 1: out.push_back("resources"); break;
            default:
                out.push_back("textures");
                out.push_back("datedTextures");
                break;
            }
        }
        return out;
    }

    // Seconds gathered from the deltas passed to update, written through AppDelegate::cacheClock.
    double clock = 0.0;
    std::vector<std::string> ran;
    AppDelegate::CleanupSlots saved;
    double* savedClock = nullptr;
};

TEST_F(CleanupRotation, FirstCleanUpOnlyPastOneSecond)
{
    AppDelegate app;
    // The turn counter is static and carries over from earlier tests, so expectations start from
    // its present value and not from 0.
    const int turn = AppDelegate::getCleanupTurn();
    app.update(0.5f);
    app.update(0.5f);
    EXPECT_DOUBLE_EQ(1.0, clock);
    EXPECT_TRUE(ran.empty()) << "ran at exactly 1.0 s";
    // 0.015625 is 1/64 and, like 0.5, exact in binary, so the sums have no rounding error. The
    // clock reaches 1.015625, just past the limit, which is strictly more than one second.
    app.update(0.015625f);
    EXPECT_EQ(expectedFrom(turn, 1), ran);
    EXPECT_DOUBLE_EQ(clock, app.getLastCleanupTime());
    EXPECT_EQ(turn + 1, AppDelegate::getCleanupTurn());
}

TEST_F(CleanupRotation, OneCleanUpAfterAStallAndTheTurnsInOrder)
{
    AppDelegate app;
    const int turn = AppDelegate::getCleanupTurn();
    // Seven seconds in one step still bring a single clean-up, and the next second is counted from
    // 7.0.
    app.update(7.0f);
    EXPECT_EQ(expectedFrom(turn, 1), ran);
    EXPECT_DOUBLE_EQ(7.0, app.getLastCleanupTime());
    app.update(0.5f);
    // The clock is now at 8.0, exactly one second after the last clean-up, which is not yet
    // enough.
    app.update(0.5f);
    EXPECT_EQ(1u, ran.size()) << "missed seconds are not made up";
    // The first step reaches 9.25 and the others follow 1.25 s apart, so each passes the limit.
    // With the first clean-up that makes five turns, a full rotation and part of the next.
    for (int i = 0; i < 4; ++i) app.update(1.25f);
    EXPECT_EQ(expectedFrom(turn, 5), ran);
}

TEST_F(CleanupRotation, EmptySlotsAreSkippedButTheTurnAdvances)
{
    // Default-made slots hold no function. Calling an empty std::function would throw, so update
    // has to check each slot, yet the turn must still move on.
    AppDelegate::cleanupSlots() = AppDelegate::CleanupSlots();
    AppDelegate app;
    const int turn = AppDelegate::getCleanupTurn();
    app.update(1.5f);
    app.update(1.5f);
    EXPECT_EQ(turn + 2, AppDelegate::getCleanupTurn());
}

TEST(DispatchMsgNode, StartsOnceAndStops)
{
    DispatchMsgNode* node = DispatchMsgNode::create();
    ASSERT_NE(nullptr, node);
    // create returns an autoreleased node, and the Director empties the autorelease pool in
    // stepFrame. This reference keeps the node alive until the release below.
    node->retain();
    EXPECT_FALSE(node->isRunningUpdates());
    node->start();
    // Starting twice must count once, so that the single stop below is enough to end the updates.
    node->start();
    EXPECT_TRUE(node->isRunningUpdates());
    Director::getInstance()->stepFrame(1.0f / 60.0f);
    node->stop();
    EXPECT_FALSE(node->isRunningUpdates());
    node->stop();
    node->release();
    // One more frame after the release: an update still scheduled would now call into a node that
    // is gone.
    Director::getInstance()->stepFrame(1.0f / 60.0f);
}

// The launch hook on a project folder, in this process.
class LaunchHook : public ::testing::Test {
protected:
    // FileUtils is one object for the whole process, so its paths are saved here and restored in
    // TearDown.
    void SetUp() override
    {
        FileUtils* files = FileUtils::getInstance();
        savedRoot = files->getDefaultResourceRootPath();
        savedWritable = files->getWritablePath();
        savedPaths = files->getSearchPaths();
        files->setDefaultResourceRootPath(project.path());
        files->setWritablePath(writable.path());
        // These entries must be gone after the launch, which tells replacing the search paths from
        // adding to them.
        files->setSearchPaths({"stale/", "other/"});
    }
    void TearDown() override
    {
        // The scheduler keeps only a pointer to the delegate, so the update is removed before the
        // delegate is destroyed. The script engine goes after that, and the shared paths are put
        // back last.
        Director::getInstance()->getScheduler()->unscheduleUpdate(app.get());
        app.reset();
        cocos2d::ScriptEngineManager::getInstance()->removeScriptEngine();
        FileUtils* files = FileUtils::getInstance();
        files->setDefaultResourceRootPath(savedRoot);
        files->setWritablePath(savedWritable);
        files->setSearchPaths(savedPaths);
    }

    // Game files and written files get separate folders, so a path in a result shows which of the
    // two it was built from.
    AppTempDir project;
    AppTempDir writable;
    std::unique_ptr<AppDelegate> app = std::make_unique<AppDelegate>();
    std::string savedRoot;
    std::string savedWritable;
    std::vector<std::string> savedPaths;
};

TEST_F(LaunchHook, ReplacesTheSearchPathsEmptiesTheTempFolderAndRunsMain)
{
    // onSeven is registered by name before it is defined. That works because the name is looked up
    // when the event is delivered, not when it is registered.
    AppTempDir::write(project / "src/main.lua", R"(
        mainRan = true
        cc.LuaEventListener:addLuaEventListener(7, "onSeven")
        function onSeven(a) sevenGot = a end
        upPath = UtilEx:getUpDataPath()
    )");
    AppTempDir::write(writable / "temp/a.tmp", "x");
    // A file two folders down shows that the temp folder is removed with everything below it.
    AppTempDir::write(writable / "temp/sub/deeper/b.tmp", "y");

    ASSERT_TRUE(app->startGame());

    const std::string w = writable.path();
    // The paths are compared as plain text, so the double slashes in "update//res/" belong to the
    // expected result. The order counts too, since earlier folders are searched first.
    const std::vector<std::string> expected = {w, w + "update/", w + "update//res/", w + "update//src/", "res/"};
    EXPECT_EQ(expected, FileUtils::getInstance()->getSearchPaths());
    EXPECT_FALSE(std::filesystem::exists(writable / "temp"));

    EXPECT_TRUE(LuaEventListener::getGlobalValue("mainRan").isNull()) << "a boolean reads as null";
    EXPECT_EQ(w + "update/", LuaEventListener::getGlobalValue("upPath").asString());
    ASSERT_TRUE(LuaEventListener::isLuaEventListener(7));
    // The name comes from the registration table, as it would for a real event. Three numbers are
    // passed, but onSeven takes one parameter, so Lua drops the two zeros.
    LuaEventListener::doLuaFuncByNNN(LuaEventListener::handlerNames[7].c_str(), 77, 0, 0);
    EXPECT_EQ(77, LuaEventListener::getGlobalValue("sevenGot").asInt());

    // Its per-frame housekeeping runs in the Director's frame.
    const int turn = AppDelegate::getCleanupTurn();
    // Only the Director is stepped, so the turn can advance only if the launch scheduled the
    // delegate's update. 1.5 s is past the one-second limit.
    Director::getInstance()->stepFrame(1.5f);
    EXPECT_EQ(turn + 1, AppDelegate::getCleanupTurn());
}

TEST_F(LaunchHook, ScriptErrorInMainIsLoggedAndTheClientGoesOn)
{
    AppTempDir::write(project / "src/main.lua", "error('main is broken')");
    testsupport::LogCapture log;
    EXPECT_TRUE(app->startGame());
    EXPECT_TRUE(log.contains("[LUA ERROR]"));
    EXPECT_TRUE(log.contains("main is broken"));
    // No __G__TRACKBACK__ is defined: the error still shows where it came from.
    EXPECT_TRUE(log.contains("stack traceback:"));
    EXPECT_TRUE(log.contains("src/main.lua:1:"));
}

TEST_F(LaunchHook, MissingMainNamesTheProjectFolderInOneLine)
{
    testsupport::LogCapture log;
    EXPECT_FALSE(app->startGame()) << "nothing would ever be drawn";
    EXPECT_TRUE(log.contains("AppDelegate::startGame: no src/main.lua in the project folder " + project.path()));
    EXPECT_TRUE(log.contains("module 'src/main' not found"));
}

TEST_F(LaunchHook, TheAudioDeviceOpensAfterTheLaunchNotDuringIt)
{
    AppTempDir::write(project / "src/main.lua", "mainRan = true");
    // The mixer is shared by the process and an earlier test may have opened it. Destroying it
    // first makes the null check after the launch meaningful.
    cocos2d::AudioMixer::destroyInstance();
    ASSERT_TRUE(app->startGame());
    // Opening it loads libraries under the dynamic loader's lock, which the
    // launch's own lookups would wait for.
    EXPECT_EQ(nullptr, cocos2d::AudioMixer::existing());
    // The waiting time adds up over the updates: 0.75 of the deadline is too early, and a further
    // 0.5 brings it to 1.25, past the deadline.
    app->update(static_cast<float>(AppDelegate::AUDIO_OPEN_DEADLINE) * 0.75f);
    EXPECT_EQ(nullptr, cocos2d::AudioMixer::existing()) << "no world was drawn and the deadline is not reached";
    app->update(static_cast<float>(AppDelegate::AUDIO_OPEN_DEADLINE) * 0.5f);
    EXPECT_NE(nullptr, cocos2d::AudioMixer::existing());
    // The device is closed again so that later tests do not find it open.
    cocos2d::AudioMixer::destroyInstance();
}

} // namespace
