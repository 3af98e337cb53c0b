#pragma once
// A fresh Director with a running scene for each test; frames are driven
// with stepFrame. Probe is a node that records its draws and its death.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "base/director.h"

namespace scenetest {

class Probe : public cocos2d::Node {
public:
    using Flag = std::shared_ptr<bool>;
    using DrawLog = std::shared_ptr<std::vector<std::string>>;

    // `destroyed` turns true when the probe dies; `drawLog` collects names in draw order.
    static Probe* create(const std::string& name = "", Flag destroyed = nullptr, DrawLog drawLog = nullptr)
    {
        auto* probe = new Probe();
        probe->init();
        probe->setName(name);
        probe->_destroyed = std::move(destroyed);
        probe->_drawLog = std::move(drawLog);
        probe->autorelease();
        return probe;
    }

    void draw(cocos2d::Renderer*, const cocos2d::Mat4&, uint32_t) override
    {
        if (_drawLog) _drawLog->push_back(getName());
    }
    void update(float dt) override
    {
        ++updates;
        updatedTime += dt;
    }
    void tick(float) { ++ticks; }

    int updates = 0;
    float updatedTime = 0.0f;
    int ticks = 0;

private:
    ~Probe() override
    {
        if (_destroyed) *_destroyed = true;
    }
    Flag _destroyed;
    DrawLog _drawLog;
};

inline Probe::Flag makeFlag() { return std::make_shared<bool>(false); }

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cocos2d::Director::destroyInstance();
        director = cocos2d::Director::getInstance();
        scene = cocos2d::Scene::create();
        director->runWithScene(scene);
        frame(0.0f);
        ASSERT_TRUE(scene->isRunning());
    }

    void TearDown() override
    {
        cocos2d::Director::destroyInstance();
        cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    void frame(float dt = 0.25f) { director->stepFrame(dt); }
    void frames(int count, float dt = 0.25f)
    {
        for (int i = 0; i < count; ++i) frame(dt);
    }
    static void drainPool() { cocos2d::PoolManager::getInstance()->getCurrentPool()->clear(); }

    cocos2d::Director* director = nullptr;
    cocos2d::Scene* scene = nullptr;
};

} // namespace scenetest
