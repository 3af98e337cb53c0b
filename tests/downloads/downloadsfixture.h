#pragma once
// Shared by the download and sprite-sheet tests: one Director for the whole
// run (the downloaders post their callbacks to its scheduler), a fresh Lua
// engine per test whose global functions record script events 2, 35, 36 and
// 37, a loopback HTTP server, a scratch folder as writable path and resource
// root, and a frame loop that counts scheduler time.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/scriptenginemanager.h"
#include "cocos2d.h"
#include "core/luaeventlistener.h"
#include "loopbackhttp/httpserver.h"
#include "scripting/lua/cclua.h"

namespace downloadstest {

// A folder under the system's temporary folder, removed at the end; its path ends in "/".
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quenmar-downloads-XXXXXX").string();
        if (mkdtemp(pattern.data())) _path = pattern + "/";
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!_path.empty()) std::filesystem::remove_all(_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return _path; }
    std::string operator/(const std::string& relative) const { return _path + relative; }

private:
    std::string _path;
};

inline void writeFile(const std::string& path, const std::string& content)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Also true for a dangling symbolic link.
inline bool pathExists(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found;
}

inline std::string pattern(size_t size, char seed)
{
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>(seed + (i * 7) % 23);
    return out;
}

class DownloadsTest : public ::testing::Test {
protected:
    static constexpr float kFrame = 0.25f; // exact in binary, so tick times add up exactly

    void SetUp() override
    {
        director = cocos2d::Director::getInstance();
        if (!director->getOpenGLView()) director->setOpenGLView(cocos2d::GLViewHeadless::create("downloads"));

        engine = cocos2d::LuaEngine::getInstance();
        cocos2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getLuaStack()->getLuaState();
        // Each handler notes its event and arguments as "id(a,b,...)"; progress
        // is noted once per path, its latest counts kept in progress[path].
        runLua(R"lua(
            events = {}
            progress = {}
            local function note(id, ...)
                local parts = {}
                for i = 1, select('#', ...) do parts[i] = tostring((select(i, ...))) end
                events[#events + 1] = id .. "(" .. table.concat(parts, ",") .. ")"
            end
            function onSheetEnded(...) note(2, ...) end
            function onDownDone(...) note(35, ...) end
            function onDownFailed(...) note(37, ...) end
            function onDownProgress(path, got, expected, ...)
                if progress[path] == nil then note(36, path) end
                progress[path] = string.format("%d/%d/%d", got, expected, select('#', ...))
            end
            function eventList() return table.concat(events, " ") end
            function progressOf(path) return progress[path] or "" end
        )lua");
        LuaEventListener::addLuaEventListener(2, "onSheetEnded");
        LuaEventListener::addLuaEventListener(35, "onDownDone");
        LuaEventListener::addLuaEventListener(36, "onDownProgress");
        LuaEventListener::addLuaEventListener(37, "onDownFailed");

        ASSERT_FALSE(scratch.path().empty());
        ASSERT_TRUE(server.start());
        cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
        _savedSearchPaths = files->getSearchPaths();
        _savedWritable = files->getWritablePath();
        _savedRoot = files->getDefaultResourceRootPath();
        files->setDefaultResourceRootPath(scratch / "res/");
        files->setWritablePath(scratch / "writable/");
        files->setSearchPaths({});
        simTime = 0.0;
    }

    void TearDown() override
    {
        for (int id : {2, 35, 36, 37}) LuaEventListener::remLuaEventListener(id);
        server.stop();
        cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
        files->setSearchPaths(_savedSearchPaths);
        files->setWritablePath(_savedWritable);
        files->setDefaultResourceRootPath(_savedRoot);
        cocos2d::ScriptEngineManager::getInstance()->removeScriptEngine();
    }

    void runLua(const std::string& code)
    {
        const int top = lua_gettop(L);
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            ADD_FAILURE() << lua_tostring(L, -1);
        }
        lua_settop(L, top);
    }

    std::string callLua(const char* function, const std::string& argument = "")
    {
        const int top = lua_gettop(L);
        lua_getglobal(L, function);
        lua_pushstring(L, argument.c_str());
        std::string out;
        if (lua_pcall(L, 1, 1, 0) == 0 && lua_isstring(L, -1)) out = lua_tostring(L, -1);
        lua_settop(L, top);
        return out;
    }

    // The events the scripts saw so far, separated by spaces.
    std::string events() { return callLua("eventList"); }
    // "received/expected/extra arguments" of the latest progress event of a path.
    std::string progressOf(const std::string& path) { return callLua("progressOf", path); }

    void step()
    {
        director->stepFrame(kFrame);
        simTime += kFrame;
    }

    // Steps frames until done() holds; the real-time deadline only ends a hung test.
    bool stepUntil(const std::function<bool()>& done, std::chrono::seconds deadline = std::chrono::seconds(20))
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            step();
            if (done()) return true;
            // The transfers run on other threads.
            std::this_thread::yield();
        }
        return done();
    }

    void stepFrames(int count)
    {
        for (int i = 0; i < count; ++i) step();
    }

    cocos2d::Director* director = nullptr;
    cocos2d::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
    ScratchFolder scratch;
    loopback::HttpServer server;
    double simTime = 0.0; // scheduler seconds since SetUp

private:
    std::vector<std::string> _savedSearchPaths;
    std::string _savedWritable;
    std::string _savedRoot;
};

} // namespace downloadstest
