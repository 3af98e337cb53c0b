// The end of the client's application loop: scenes go first, then the script
// engine closes its Lua state, then the caches and the view.

#include <gtest/gtest.h>

#include "cocos2d.h"
#include "platform/glviewheadless.h"
#include "scripting/lua/cclua.h"

using namespace cocos2d;

namespace {

// Plain Lua C functions carry no object of their own, so they note what they see in a global. It
// outlives the Lua state and is read after run has returned.
struct Seen {
    bool cleanupWithScripts = false;
    bool collected = false;
    bool collectedBeforeCachesAndView = false;
};
Seen g_seen;

int noteCleanup(lua_State*)
{
    // Called from the node's cleanup event. Finding the engine still registered shows that the
    // scene is taken down before scripting ends.
    g_seen.cleanupWithScripts = ScriptEngineManager::getInstance()->getScriptEngine() != nullptr;
    return 0;
}

// The finalizer of keeper. That global stays reachable from the script, so it is collected when
// the Lua state closes and marks that moment. The texture cache and the view must both still exist
// then.
int noteCollected(lua_State*)
{
    g_seen.collected = true;
    Director* director = Director::getInstance();
    g_seen.collectedBeforeCachesAndView = director->getTextureCache() && director->getOpenGLView();
    return 0;
}

class ScriptApp : public Application {
public:
    bool startGame() override
    {
        Director::getInstance()->setOpenGLView(GLViewHeadless::create("shutdown"));
        LuaEngine* engine = LuaEngine::getInstance();
        ScriptEngineManager::getInstance()->setScriptEngine(engine);
        lua_State* L = engine->getLuaStack()->getLuaState();
        lua_register(L, "noteCleanup", noteCleanup);
        lua_register(L, "noteCollected", noteCollected);
        // The script builds the scene, then asks the Director to end on the third scheduled call,
        // which lets app.run return. A result of 0 means that the chunk ran without an error.
        return engine->executeString(R"(
            local director = cc.Director:getInstance()
            local scene = cc.Scene:create()
            local node = cc.Node:create()
            node:registerScriptHandler(function(event) if event == "cleanup" then noteCleanup() end end)
            scene:addChild(node)
            director:runWithScene(scene)
            keeper = newproxy(true)
            getmetatable(keeper).__gc = noteCollected
            local frames = 0
            director:getScheduler():scheduleScriptFunc(function()
                frames = frames + 1
                if frames == 3 then director:endToLua() end
            end, 0, false)
        )") == 0;
    }
    void pauseApp() override {}
    void resumeApp() override {}
};

TEST(ApplicationEnd, ClosesTheLuaStateAfterTheScenesAndBeforeTheCachesAndTheView)
{
    Director::destroyInstance();
    Clock::setManual(1000000);
    // Reset so that the flags checked below can come only from this run.
    g_seen = Seen();
    {
        // The scope destroys the application before the real clock is restored and the results are
        // checked.
        ScriptApp app;
        EXPECT_EQ(0, app.run());
    }
    Clock::useRealClock();

    EXPECT_EQ(nullptr, ScriptEngineManager::getInstance()->getScriptEngine());
    EXPECT_EQ(nullptr, LuaEngine::peekInstance());
    EXPECT_TRUE(g_seen.cleanupWithScripts);
    EXPECT_TRUE(g_seen.collected);
    EXPECT_TRUE(g_seen.collectedBeforeCachesAndView);
}

} // namespace
