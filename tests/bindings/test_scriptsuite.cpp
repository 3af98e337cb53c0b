// The script cases of data/scriptsuite run as a game: the launch hook
// registers everything in order and runs src/main.lua, which reports each
// failing case by name.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/appdelegate.h"
#include "platform/fileutils.h"
#include "scripting/lua/cclua.h"
#include "tempfolder.h"

namespace {

TEST(ScriptSuite, EveryCaseOfMainPasses)
{
    // FileUtils is one instance for the whole process, so its root, writable path and search paths
    // are saved here and put back at the end, or later tests would look for their files in the
    // suite's folders.
    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    const std::string savedRoot = files->getDefaultResourceRootPath();
    const std::string savedWritable = files->getWritablePath();
    const std::vector<std::string> savedPaths = files->getSearchPaths();
    testsupport::TempFolder writable("scriptsuite");
    files->setDefaultResourceRootPath(std::string(QUENMAR_TEST_DATA) + "/scriptsuite/");
    files->setWritablePath(writable.path());

    auto app = std::make_unique<AppDelegate>();
    ASSERT_TRUE(app->startGame());
    lua_State* L = cocos2d::LuaEngine::getInstance()->getLuaStack()->getLuaState();
    lua_getglobal(L, "casesRun");
    // lua_tonumber reads nil as 0, so a script that never sets casesRun fails here instead of
    // passing with no failures to report.
    EXPECT_GT(lua_tonumber(L, -1), 0) << "main.lua did not run its cases";
    lua_pop(L, 1);
    lua_getglobal(L, "failures");
    if (lua_istable(L, -1)) {
        for (int i = 1; i <= static_cast<int>(lua_objlen(L, -1)); ++i) {
            lua_rawgeti(L, -1, i);
            // The message is read before the pop, which brings the table back to index -1 for the
            // next lua_rawgeti.
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);

    // The scheduler keeps a plain pointer to its target, so the update goes before the app does.
    cocos2d::Director::getInstance()->getScheduler()->unscheduleUpdate(app.get());
    app.reset();
    cocos2d::ScriptEngineManager::getInstance()->removeScriptEngine();
    files->setDefaultResourceRootPath(savedRoot);
    files->setWritablePath(savedWritable);
    files->setSearchPaths(savedPaths);
}

} // namespace
