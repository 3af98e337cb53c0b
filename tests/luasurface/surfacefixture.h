#pragma once
// A fresh Director with a headless view and a running scene, and a fresh Lua
// engine with the engine's script surface, for each test. Frames are driven
// with stepFrame; script code runs in protected mode.

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "cocos2d.h"
#include "platform/glviewheadless.h"
#include "scripting/lua/bindings/luaenginebindings.h"
#include "scripting/lua/cclua.h"

class SurfaceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        cocos2d::Director::destroyInstance();
        director = cocos2d::Director::getInstance();
        view = cocos2d::GLViewHeadless::create("surface");
        director->setOpenGLView(view);
        engine = cocos2d::LuaEngine::getInstance();
        cocos2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        stack = engine->getLuaStack();
        L = stack->getLuaState();
        scene = cocos2d::Scene::create();
        director->runWithScene(scene);
        frame(0.0f);
    }

    void TearDown() override
    {
        cocos2d::Director::destroyInstance();
        cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
        cocos2d::ScriptEngineManager::getInstance()->removeScriptEngine();
    }

    void frame(float dt = 0.25f) { director->stepFrame(dt); }
    void frames(int count, float dt = 0.25f)
    {
        for (int i = 0; i < count; ++i) frame(dt);
    }

    // Runs code in protected mode; the error message, or "" when it ran.
    std::string errorOf(const std::string& code)
    {
        int top = lua_gettop(L);
        std::string message;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            const char* m = lua_tostring(L, -1);
            message = m ? m : "(non-text error)";
        }
        lua_settop(L, top);
        return message;
    }

    // The raised text without the position Lua puts in front of it.
    std::string raised(const std::string& code)
    {
        static const std::regex where("^\\[string \".*?\"\\]:[0-9]+: ");
        return std::regex_replace(errorOf(code), where, "", std::regex_constants::format_first_only);
    }

    void run(const std::string& code) { ASSERT_EQ("", errorOf(code)) << code; }

    // The value of one expression, as tostring shows it.
    std::string eval(const std::string& expression)
    {
        int top = lua_gettop(L);
        std::string out;
        std::string code = "return tostring(" + expression + ")";
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            const char* m = lua_tostring(L, -1);
            out = std::string("error: ") + (m ? m : "");
        } else {
            const char* s = lua_tostring(L, -1);
            out = s ? s : "(nil)";
        }
        lua_settop(L, top);
        return out;
    }

    // Whether the registry still holds the function of a handler id.
    bool handlerAlive(int handler)
    {
        if (!cocos2d::LuaStack::pushFunction(L, handler)) return false;
        lua_pop(L, 1);
        return true;
    }

    cocos2d::Director* director = nullptr;
    cocos2d::GLViewHeadless* view = nullptr;
    cocos2d::Scene* scene = nullptr;
    cocos2d::LuaEngine* engine = nullptr;
    cocos2d::LuaStack* stack = nullptr;
    lua_State* L = nullptr;
};
