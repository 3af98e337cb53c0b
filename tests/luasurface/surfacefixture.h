#pragma once
// A fresh Director with a headless view and a running scene, and a fresh Lua
// engine with the engine's script surface, for each test. Frames are driven
// with stepFrame; script code runs in protected mode.

#include <string>

#include <gtest/gtest.h>

#include "cocos2d.h"
#include "luatestsupport.h"
#include "platform/glviewheadless.h"
#include "scripting/lua/bindings/luaenginebindings.h"
#include "scripting/lua/cclua.h"

class SurfaceFixture : public ::testing::Test, protected testsupport::LuaTestState {
protected:
    void SetUp() override
    {
        cocos2d::Director::destroyInstance();
        director = cocos2d::Director::getInstance();
        view = cocos2d::GLViewHeadless::create("surface");
        director->setOpenGLView(view);
        attach();
        scene = cocos2d::Scene::create();
        director->runWithScene(scene);
        frame(0.0f);
    }

    void TearDown() override
    {
        cocos2d::Director::destroyInstance();
        cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
        detach();
    }

    void frame(float dt = 0.25f) { director->stepFrame(dt); }
    void frames(int count, float dt = 0.25f)
    {
        for (int i = 0; i < count; ++i) frame(dt);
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
};
