#pragma once
// A fresh Lua engine for a test and the helpers to run script code in it.
// Fixtures inherit it beside ::testing::Test and call attach() in SetUp and
// detach() in TearDown, where their own order of set-up wants them.

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "base/scriptenginemanager.h"
#include "scripting/lua/cclua.h"

namespace testsupport {

class LuaTestState {
protected:
    // Installs the Lua engine as the script engine.
    void attach()
    {
        engine = cocos2d::LuaEngine::getInstance();
        cocos2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        stack = engine->getLuaStack();
        L = stack->getLuaState();
    }

    static void detach() { cocos2d::ScriptEngineManager::getInstance()->removeScriptEngine(); }

    // Runs code in protected mode; the error message, or "" when it ran.
    std::string errorOf(const std::string& code)
    {
        const int top = lua_gettop(L);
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
        const int top = lua_gettop(L);
        std::string out;
        const std::string code = "return tostring(" + expression + ")";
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
        const double d = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return d;
    }

    bool globalBool(const char* name)
    {
        lua_getglobal(L, name);
        const bool b = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return b;
    }

    cocos2d::LuaEngine* engine = nullptr;
    cocos2d::LuaStack* stack = nullptr;
    lua_State* L = nullptr;
};

} // namespace testsupport
