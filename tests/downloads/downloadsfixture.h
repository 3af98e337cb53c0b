#pragma once
// Shared by the download and sprite-sheet tests: one Director for the whole
// run (the downloaders post their callbacks to its scheduler), a fresh Lua
// engine per test whose global functions record script events 2, 35, 36 and
// 37, a loopback HTTP server, a scratch folder as writable path and resource
// root, and a frame loop that counts scheduler time.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "cocos2d.h"
#include "core/luaeventlistener.h"
#include "framestepping.h"
#include "loopbackhttp/httpserver.h"
#include "luatestsupport.h"
#include "tempfolder.h"

namespace downloadstest {

// A scratch folder (path ends in "/") and the file helpers of the test support.
class ScratchFolder : public testsupport::TempFolder {
public:
    ScratchFolder() : TempFolder("quenmar-downloads") {}
};

using testsupport::pathExists;
using testsupport::pattern;
using testsupport::readFile;
using testsupport::writeFile;

class DownloadsTest : public ::testing::Test, protected testsupport::LuaTestState {
protected:
    static constexpr float kFrame = 0.25f; // exact in binary, so tick times add up exactly

    void SetUp() override
    {
        director = cocos2d::Director::getInstance();
        if (!director->getOpenGLView()) director->setOpenGLView(cocos2d::GLViewHeadless::create("downloads"));

        attach();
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
        _paths.redirect(scratch / "res/", scratch / "writable/");
        simTime = 0.0;
    }

    void TearDown() override
    {
        for (int id : {2, 35, 36, 37}) LuaEventListener::remLuaEventListener(id);
        server.stop();
        _paths.restore();
        detach();
    }

    void runLua(const std::string& code)
    {
        const std::string error = errorOf(code);
        if (!error.empty()) ADD_FAILURE() << error;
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
    bool stepUntil(const std::function<bool()>& done, std::chrono::seconds deadline = std::chrono::seconds(60))
    {
        // The transfers run on other threads.
        return testsupport::stepUntil([this] { step(); }, done, deadline);
    }

    void stepFrames(int count)
    {
        for (int i = 0; i < count; ++i) step();
    }

    cocos2d::Director* director = nullptr;
    ScratchFolder scratch;
    loopback::HttpServer server;
    double simTime = 0.0; // scheduler seconds since SetUp

private:
    testsupport::FilePathsRedirect _paths;
};

} // namespace downloadstest
