// cc.Director, cc.Scheduler, cc.FileUtils and the module registration through Lua.

#include <cstdlib>
#include <string>

#include "logcapture.h"
#include "surfacefixture.h"

using namespace cocos2d;

namespace {

// Runs Lua chunks against the script-facing director, scheduler, file utilities and module
// registration, then compares the strings that eval() returns with expected text or with native
// state read through `director`. Globals set by one run() are read by later calls in the same
// test, so statement order matters. Scene changes and scheduler ticks are looked at after frame()
// or frames() has advanced the engine. The tests on function lifetime watch functions through
// weak-keyed tables, which lose an entry once a garbage collection finds no other holder.
class DirectorSurfaceTest : public SurfaceFixture {};

TEST_F(DirectorSurfaceTest, DirectorRows)
{
    run("d = cc.Director:getInstance()");
    EXPECT_EQ("true", eval("d == cc.Director:getInstance()"));
    EXPECT_EQ("cc.Scene", eval("tolua.type(d:getRunningScene())"));
    EXPECT_EQ("cc.Scheduler", eval("tolua.type(d:getScheduler())"));
    EXPECT_EQ("cc.EventDispatcher", eval("tolua.type(d:getEventDispatcher())"));
    EXPECT_EQ("cc.ActionManager", eval("tolua.type(d:getActionManager())"));
    EXPECT_EQ("cc.GLView", eval("tolua.type(d:getOpenGLView())"));
    EXPECT_EQ(std::to_string(static_cast<int>(director->getWinSize().width)), eval("d:getWinSize().width"));
    EXPECT_EQ(std::to_string(static_cast<int>(director->getVisibleSize().height)), eval("d:getVisibleSize().height"));
    EXPECT_EQ("0", eval("d:getVisibleOrigin().x"));

    // The interval is read back on the native side. The float comparison tolerates rounding, since
    // 1/30 has no exact binary form.
    run("d:setAnimationInterval(1 / 30)");
    EXPECT_FLOAT_EQ(1.0f / 30.0f, director->getAnimationInterval());

    // The director swaps scenes during a frame, so each change is followed by frame() before it is
    // checked. Pushing and then popping goes from s2 to the new scene and back to s2.
    run("s2 = cc.Scene:create(); d:replaceScene(s2)");
    frame();
    EXPECT_EQ("true", eval("d:getRunningScene() == s2"));
    run("d:pushScene(cc.Scene:create())");
    frame();
    run("d:popScene()");
    frame();
    EXPECT_EQ("true", eval("d:getRunningScene() == s2"));

    // This comes last because it ends the director that the checks above depend on.
    run("d:endToLua()");
    EXPECT_TRUE(director->isEnded());
}

TEST_F(DirectorSurfaceTest, ScriptEntriesRunUntilUnscheduled)
{
    run("ticks, lastDt = 0, 0\n"
        "sch = cc.Director:getInstance():getScheduler()\n"
        "id = sch:scheduleScriptFunc(function(dt) ticks = ticks + 1; lastDt = dt end, 0.5, false)");
    EXPECT_NE("0", eval("id"));
    EXPECT_EQ("number", eval("type(id)"));
    // Four frames of 0.25 make one second, so an interval of 0.5 fires twice. The function gets
    // the 0.5 gathered since its last call, not the 0.25 of the frame.
    frames(4, 0.25f);
    EXPECT_EQ("2", eval("ticks"));
    EXPECT_EQ("0.5", eval("lastDt"));

    run("sch:unscheduleScriptEntry(id)");
    // The same second of frames passes again, and would take the count to 4 if the entry were
    // still scheduled.
    frames(4, 0.25f);
    EXPECT_EQ("2", eval("ticks"));

    // A paused entry waits; an entry may unschedule itself from inside its call.
    run("paused = sch:scheduleScriptFunc(function() ticks = ticks + 100 end, 0, true)");
    // With interval 0 an unpaused entry would be due in these frames and add 100 per call, so a
    // count still at 2 shows that the pause holds.
    frames(2);
    EXPECT_EQ("2", eval("ticks"));
    // The function reads the global `self` only when it is called in a later frame, by which time
    // the assignment of the returned id has finished.
    run("sch:unscheduleScriptEntry(paused)\n"
        "self = sch:scheduleScriptFunc(function() ticks = ticks + 1; sch:unscheduleScriptEntry(self) end, 0, false)");
    // Three frames would add three ticks if the entry survived its first call; removing itself
    // there leaves 2 + 1 = 3.
    frames(3);
    EXPECT_EQ("3", eval("ticks"));
}

TEST_F(DirectorSurfaceTest, UnschedulingReleasesTheFunction)
{
    // Once the do block ends, the local `f` is out of reach for the script and the weak key does
    // not keep it alive, so only the scheduler can hold the function. The explicit collections
    // matter because a weak entry disappears only when the collector runs.
    run("sch = cc.Director:getInstance():getScheduler()\n"
        "weak = setmetatable({}, {__mode = 'k'})\n"
        "do local f = function() end; weak[f] = true; id = sch:scheduleScriptFunc(f, 1, false) end\n"
        "collectgarbage(); collectgarbage()");
    EXPECT_EQ("true", eval("next(weak) ~= nil")) << "kept while scheduled";
    run("sch:unscheduleScriptEntry(id); collectgarbage(); collectgarbage()");
    EXPECT_EQ("true", eval("next(weak) == nil")) << "released once unscheduled";
    // A string is refused as the callback; it is not looked up as the name of a global function.
    EXPECT_EQ("invalid arguments in function 'lua_cocos2dx_Scheduler_scheduleScriptFunc'",
              raised("sch:scheduleScriptFunc('f', 1, false)"));
}

TEST_F(DirectorSurfaceTest, EntriesSweptOrDyingWithTheSchedulerReleaseTheFunction)
{
    // The test owns the reference that `new` gives and hands it back with release() further down,
    // so this scheduler's lifetime is separate from that of the director's scheduler.
    auto* own = new Scheduler();
    stack->pushObject(own, "cc.Scheduler");
    lua_setglobal(L, "own");
    // One entry is running and one is paused, so both kinds must be let go. The chunk runs twice
    // and makes a new `weak` table each time, so the second count does not include leftovers of
    // the first.
    const char* const scheduleTwo =
        "weak = setmetatable({}, {__mode = 'k'})\n"
        "do local f = function() end; weak[f] = true; own:scheduleScriptFunc(f, 1, false) end\n"
        "do local g = function() end; weak[g] = true; own:scheduleScriptFunc(g, 1, true) end\n"
        "collectgarbage(); collectgarbage()";
    // The keys are functions, which the length operator does not count, so the entries are walked
    // with pairs. The function is called in place because eval() needs an expression.
    const char* const count = "(function() local n = 0; for _ in pairs(weak) do n = n + 1 end; return n end)()";

    run(scheduleTwo);
    EXPECT_EQ("2", eval(count));
    // The ids were never kept by the script, so the sweep has to release the functions without
    // being told which ones they are.
    own->unscheduleAll();
    run("collectgarbage(); collectgarbage()");
    EXPECT_EQ("0", eval(count)) << "released by unscheduleAll";

    run(scheduleTwo);
    // Both entries are still scheduled here, so their functions have to be released by the
    // scheduler's destruction and not by an unschedule call.
    own->release();
    run("collectgarbage(); collectgarbage()");
    EXPECT_EQ("0", eval(count)) << "released with the scheduler";
}

TEST_F(DirectorSurfaceTest, FileUtilsRows)
{
    run(std::string("fu = cc.FileUtils:getInstance(); fu:addSearchPath('") + QUENMAR_TEST_DATA + "')");
    EXPECT_EQ("true", eval("fu == cc.FileUtils:getInstance()"));
    EXPECT_EQ("true", eval("fu:isFileExist('hello.txt')"));
    EXPECT_EQ("false", eval("fu:isFileExist('missing.txt')"));
    // The text is 10 visible characters and a newline, which gives the size of 11 bytes expected
    // below.
    EXPECT_EQ("first line\n", eval("fu:getStringFromFile('hello.txt')"));
    EXPECT_EQ(std::string(QUENMAR_TEST_DATA) + "/hello.txt", eval("fu:fullPathForFilename('hello.txt')"));
    EXPECT_EQ("true", eval("#fu:getSearchPaths() >= 1"));
    EXPECT_EQ("11", eval("fu:getFileSize(fu:fullPathForFilename('hello.txt'))"));
    EXPECT_EQ("string", eval("type(fu:getWritablePath())"));
    // Clearing the paths comes after the lookups, since hello.txt is found through the path added
    // at the start.
    run("fu:setSearchPaths({})");
    EXPECT_EQ("0", eval("#fu:getSearchPaths()"));
}

TEST_F(DirectorSurfaceTest, ModulesRegisterInTheirOrder)
{
    // The nil shows that the fixture has not registered this module already, so the table found
    // afterwards comes from lua_module_register().
    EXPECT_EQ("nil", eval("cc.SimpleAudioEngine"));
    EXPECT_EQ(1, lua_module_register(L));
    EXPECT_EQ("table", eval("type(cc.SimpleAudioEngine)"));
    // If ccexp were missing, the `and` would yield false and fail the comparison, where indexing
    // it directly would raise an error.
    EXPECT_EQ("table", eval("type(ccexp) == 'table' and type(ccexp.AudioEngine)"));
    EXPECT_EQ("table", eval("type(ccui)"));

    // The extension and spine modules add nothing.
    run("after = {}; for k in pairs(cc) do after[k] = true end");
    // Each key of `cc` was recorded just before, so the assert further down fails on a key added
    // by either call and names it.
    EXPECT_EQ(1, register_extension_module(L));
    EXPECT_EQ(1, register_spine_module(L));
    run("for k in pairs(cc) do assert(after[k], 'new field ' .. k) end");
}

// A script entry scheduled from a before-update listener waits for the next frame.
TEST_F(DirectorSurfaceTest, ScriptEntryAddedBeforeTheUpdateRunsFromTheNextFrame)
{
    // Only the first call of the listener schedules an entry, though it goes on counting frames.
    // In frame 1 `frames` becomes 1 and `ticks` stays 0; in frame 2 they become 2 and 1. The id
    // goes into the global `entry` so that the last chunk can unschedule it.
    run("ticks, frames = 0, 0\n"
        "local d = cc.Director:getInstance()\n"
        "local sch = d:getScheduler()\n"
        "d:getEventDispatcher():addCustomEventListener('director_before_update', function()\n"
        "    frames = frames + 1\n"
        "    if frames == 1 then\n"
        "        entry = sch:scheduleScriptFunc(function() ticks = ticks + 1 end, 0, false)\n"
        "    end\n"
        "end)");
    frame();
    EXPECT_EQ("1 0", eval("frames .. ' ' .. ticks"));
    frame();
    EXPECT_EQ("2 1", eval("frames .. ' ' .. ticks"));
    run("cc.Director:getInstance():getScheduler():unscheduleScriptEntry(entry)");
}

} // namespace
