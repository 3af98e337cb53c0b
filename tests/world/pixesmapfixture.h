#pragma once
// Map tests: a Director with a 1136 x 640 headless view, scratch resource and
// writable folders (the fetcher's nds/ folder searched first, as the resource
// manager sets it up in the client), a loopback HTTP server serving an art
// folder as the resource server, and map files made with MapFileWriter.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "assets/resourcefetcher.h"
#include "cocos2d.h"
#include "framestepping.h"
#include "loopbackhttp/httpserver.h"
#include "mapfilewriter.h"
#include "tempfolder.h"
#include "world/pixesmap.h"

namespace maptest {

inline bool loadBytes(PixesMap& map, const std::string& bytes)
{
    return map.loadMapData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Every cell's state, row by row.
inline std::vector<int> states(const PixesMap& map)
{
    std::vector<int> out;
    for (int y = 0; y < map.LogicHeight(); ++y) {
        for (int x = 0; x < map.LogicWidth(); ++x) out.push_back(map.getLogicState(unsigned(x), unsigned(y)));
    }
    return out;
}

class MapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cocos2d::Director::destroyInstance();
        director = cocos2d::Director::getInstance();
        director->setOpenGLView(cocos2d::GLViewHeadless::createWithRect("map test", cocos2d::Rect(0, 0, 1136, 640)));
        director->runWithScene(cocos2d::Scene::create());
        director->stepFrame(0.0f);
        paths.redirect(root.path(), writable.path());
        ASSERT_TRUE(server.start());
        server.serveFolder(art.path());
        ResourceFetcher::setBaseUrl(server.url("/"));
        cocos2d::FileUtils::getInstance()->addSearchPath(ResourceFetcher::getInstance()->getRoot(), true);
    }

    void TearDown() override
    {
        ResourceFetcher::destroyInstance();
        ResourceFetcher::setBaseUrl("");
        server.stop();
        paths.restore();
        cocos2d::Director::destroyInstance();
        cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    void frame(float dt = 1.0f / 60.0f) { director->stepFrame(dt); }

    // Steps frames until done() holds; the deadline only ends a hung test
    // (the downloads run on real threads).
    bool stepUntil(const std::function<bool()>& done)
    {
        return testsupport::stepUntil([this] { frame(); }, done, std::chrono::seconds(30));
    }

    cocos2d::Director* director = nullptr;
    testsupport::TempFolder root{"quenmar-map-root"};
    testsupport::TempFolder writable{"quenmar-map-writable"};
    testsupport::TempFolder art{"quenmar-map-art"};
    testsupport::FilePathsRedirect paths;
    loopback::HttpServer server;
};

} // namespace maptest
