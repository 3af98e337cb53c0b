#pragma once
// Bindings tests of the world classes: the script interface registered as the
// launch hook registers it, a Director with a 1136 x 640 headless view on the
// manual clock, scratch resource and writable folders, and a loopback HTTP
// server serving an art folder as the resource server.

#include <chrono>
#include <functional>
#include <string>

#include "base/clock.h"
#include "bindingsfixture.h"
#include "framestepping.h"
#include "mapfilewriter.h"
#include "net/netclient.h"
#include "servedworld.h"

class WorldBindingsTest : public BindingsTest, protected testsupport::ServedWorld {
protected:
    static constexpr int64_t START_MICROS = 1800000000000000;

    WorldBindingsTest() : ServedWorld("quenmar-bindings") {}

    void SetUp() override
    {
        cocos2d::Clock::setManual(START_MICROS);
        ASSERT_TRUE(setUpWorld("bindings"));
        BindingsTest::SetUp();
    }

    void TearDown() override
    {
        NetClient::getInstance()->changeMap(nullptr);
        collectGarbage();
        BindingsTest::TearDown();
        tearDownWorld();
        cocos2d::Clock::useRealClock();
    }

    // One frame; the game clock moves on by the same time first.
    void frame(float dt = 1.0f / 60.0f)
    {
        cocos2d::Clock::advanceMillis(double(dt) * 1000.0);
        director->stepFrame(dt);
    }

    // Steps frames until done() holds; the deadline only ends a hung test
    // (downloads run on real threads).
    bool stepUntil(const std::function<bool()>& done, float dt = 1.0f / 60.0f)
    {
        return testsupport::stepUntil([this, dt] { frame(dt); }, done, std::chrono::seconds(30));
    }

    // The 3 x 2 map [1, 1, 2 / 2, 2, 2].
    static MapFileWriter edgeMap() { return MapFileWriter(3, 2, {{1, 2}, {2, 4}}); }
};
