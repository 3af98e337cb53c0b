#pragma once
// Bindings tests of the world classes: the script interface registered as the
// launch hook registers it, a Director with a 1136 x 640 headless view on the
// manual clock, scratch resource and writable folders, and a loopback HTTP
// server serving an art folder as the resource server.

#include <chrono>
#include <functional>
#include <string>

#include "assets/resourcefetcher.h"
#include "base/clock.h"
#include "bindingsfixture.h"
#include "framestepping.h"
#include "loopbackhttp/httpserver.h"
#include "mapfilewriter.h"
#include "net/netclient.h"
#include "tempfolder.h"

class WorldBindingsTest : public BindingsTest {
protected:
    static constexpr int64_t START_MICROS = 1800000000000000;

    void SetUp() override
    {
        cocos2d::Clock::setManual(START_MICROS);
        cocos2d::Director::destroyInstance();
        director = cocos2d::Director::getInstance();
        director->setOpenGLView(cocos2d::GLViewHeadless::createWithRect("bindings", cocos2d::Rect(0, 0, 1136, 640)));
        director->runWithScene(cocos2d::Scene::create());
        director->stepFrame(0.0f);
        paths.redirect(root.path(), writable.path());
        ASSERT_TRUE(server.start());
        server.serveFolder(art.path());
        ResourceFetcher::setBaseUrl(server.url("/"));
        cocos2d::FileUtils::getInstance()->addSearchPath(ResourceFetcher::getInstance()->getRoot(), true);
        BindingsTest::SetUp();
    }

    void TearDown() override
    {
        NetClient::getInstance()->changeMap(nullptr);
        collectGarbage();
        BindingsTest::TearDown();
        ResourceFetcher::destroyInstance();
        ResourceFetcher::setBaseUrl("");
        server.stop();
        paths.restore();
        cocos2d::Director::destroyInstance();
        cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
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

    cocos2d::Director* director = nullptr;
    testsupport::TempFolder root{"quenmar-bindings-root"};
    testsupport::TempFolder writable{"quenmar-bindings-writable"};
    testsupport::TempFolder art{"quenmar-bindings-art"};
    testsupport::FilePathsRedirect paths;
    loopback::HttpServer server;
};
