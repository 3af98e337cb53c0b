#pragma once
// A fresh Lua engine installed for each test, and helpers to run script code.

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "base/scriptenginemanager.h"
#include "scripting/lua/cclua.h"

class LuaFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = cocos2d::LuaEngine::getInstance();
        cocos2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        stack = engine->getLuaStack();
        L = stack->getLuaState();
    }

    void TearDown() override { cocos2d::ScriptEngineManager::getInstance()->removeScriptEngine(); }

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

    std::string globalString(const char* name)
    {
        lua_getglobal(L, name);
        const char* s = lua_tostring(L, -1);
        std::string out = s ? s : "(nil)";
        lua_pop(L, 1);
        return out;
    }

    double globalNumber(const char* name)
    {
        lua_getglobal(L, name);
        double d = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return d;
    }

    bool globalBool(const char* name)
    {
        lua_getglobal(L, name);
        bool b = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return b;
    }

    cocos2d::LuaEngine* engine = nullptr;
    cocos2d::LuaStack* stack = nullptr;
    lua_State* L = nullptr;
};
