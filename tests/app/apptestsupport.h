#pragma once
// Shared pieces of the application tests: a fresh Lua engine per test with the
// helpers to run script code, and a temporary project folder.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "base/scriptenginemanager.h"
#include "scripting/lua/cclua.h"

class AppLuaTest : public ::testing::Test {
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

    std::string globalString(const char* name)
    {
        lua_getglobal(L, name);
        const char* s = lua_tostring(L, -1);
        std::string out = s ? s : "(nil)";
        lua_pop(L, 1);
        return out;
    }

    cocos2d::LuaEngine* engine = nullptr;
    cocos2d::LuaStack* stack = nullptr;
    lua_State* L = nullptr;
};

// A fresh folder under the system's temporary folder, removed with everything
// in it at the end. Its path ends in "/".
class AppTempDir {
public:
    AppTempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "apptest-XXXXXX").string();
        if (mkdtemp(pattern.data())) _path = pattern + "/";
    }
    ~AppTempDir()
    {
        std::error_code ignored;
        if (!_path.empty()) std::filesystem::remove_all(_path, ignored);
    }
    AppTempDir(const AppTempDir&) = delete;
    AppTempDir& operator=(const AppTempDir&) = delete;

    const std::string& path() const { return _path; }
    std::string operator/(const std::string& relative) const { return _path + relative; }

    static void write(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string _path;
};
