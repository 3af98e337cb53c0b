#pragma once
// A fresh Lua engine with the sound and network modules registered, plus two
// script functions for the tests: onMainThread() and insideFrame().

#include <thread>

#include "../lua/luafixture.h"
#include "../services/frameloop.h"
#include "scripting/lua/bindings/luaenginebindings.h"

class LuaServicesFixture : public LuaFixture {
protected:
    void SetUp() override
    {
        LuaFixture::SetUp();
        mainThread() = std::this_thread::get_id();
        cocos2d::register_cocosdenshion_module(L);
        cocos2d::register_network_module(L);
        cocos2d::register_audioengine_module(L);
        lua_register(L, "onMainThread", [](lua_State* state) {
            lua_pushboolean(state, std::this_thread::get_id() == mainThread());
            return 1;
        });
        lua_register(L, "insideFrame", [](lua_State* state) {
            lua_pushboolean(state, services::insideFrame());
            return 1;
        });
    }

    // Objects the test made drain with the engine that knows them.
    void TearDown() override
    {
        services::stepOneFrame();
        LuaFixture::TearDown();
    }

    // Steps frames until the script expression is true (or the deadline passes).
    bool stepUntilScript(const std::string& expression,
                         std::chrono::milliseconds deadline = std::chrono::seconds(15))
    {
        return services::stepUntil(
            [&] {
                run("__done = (" + expression + ") and true or false");
                return globalBool("__done");
            },
            deadline);
    }

    static std::thread::id& mainThread()
    {
        static std::thread::id id;
        return id;
    }
};
