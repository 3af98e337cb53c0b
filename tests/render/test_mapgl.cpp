// The game scene drawing a 3 x 2-tile map in the GL view under a private Xvfb
// server: rows counted from the map's top edge, the minimap backdrop under the
// tiles though it arrives last from the resource server, and grey scale on
// and off.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "assets/cachemanager.h"
#include "assets/resourcefetcher.h"
#include "cocos2d.h"
#include "framestepping.h"
#include "glscenetest.h"
#include "loopbackhttp/httpserver.h"
#include "luatestsupport.h"
#include "mapfilewriter.h"
#include "net/netclient.h"
#include "patientdownloads.h"
#include "tempfolder.h"
#include "tilepicturewriter.h"
#include "world/ghostmanager.h"
#include "world/maptilelayer.h"
#include "world/pixesmap.h"
#include "world/scenegame.h"

namespace {

using rendertest::Rgb;

// JPEG keeps solid colours within a few steps.
::testing::AssertionResult near(const Rgb& got, const Rgb& want)
{
    if (std::abs(got.r - want.r) <= 6 && std::abs(got.g - want.g) <= 6 && std::abs(got.b - want.b) <= 6) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got " << got << ", want " << want;
}

::testing::AssertionResult grey(const Rgb& got)
{
    if (std::abs(got.r - got.g) <= 2 && std::abs(got.g - got.b) <= 2) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", not grey";
}

// Tile colours by (column, row); tile (2, 1) is missing, so the minimap shows there.
const Rgb kTiles[2][3] = {{{220, 40, 40}, {40, 200, 40}, {40, 40, 220}}, {{220, 200, 40}, {200, 40, 200}, {0, 0, 0}}};
const Rgb kMinimap = {240, 240, 240};

// The scene raises script events and reads script globals: a Lua engine is
// installed for the test and removed with it.
class MapGLTest : public rendertest::GLSceneTest, protected testsupport::LuaTestState
{
protected:
    MapGLTest() : GLSceneTest("map test") {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        attach();
        paths.redirect(files.path(), writable.path());
        ASSERT_TRUE(server.start());
        server.serveFolder(art.path());
        ResourceFetcher::setBaseUrl(server.url("/"));
        ResourceFetcher::setTimeoutSeconds(testsupport::kPatientDownloadSeconds);
        cocos2d::FileUtils::getInstance()->addSearchPath(ResourceFetcher::getInstance()->getRoot(), true);
        PixesMap::setGridSize(256, 256);
    }

    void TearDown() override
    {
        director->replaceScene(cocos2d::Scene::create());
        director->stepFrame(0.0f);
        NetClient::getInstance()->changeMap(nullptr);
        PixesMap::setGridSize(512, 256);
        CacheManager::getInstance()->releaseAll();
        ResourceFetcher::destroyInstance();
        ResourceFetcher::setBaseUrl("");
        ResourceFetcher::setTimeoutSeconds(ResourceFetcher::DEFAULT_TIMEOUT_SECONDS);
        server.stop();
        paths.restore();
        detach();
        GLSceneTest::TearDown();
    }

    testsupport::TempFolder files{"quenmar-mapgl"};
    testsupport::TempFolder writable{"quenmar-mapgl-writable"};
    testsupport::TempFolder art{"quenmar-mapgl-art"};
    testsupport::FilePathsRedirect paths;
    loopback::HttpServer server;
};

} // namespace

TEST_F(MapGLTest, TilesStandByRowFromTheTopOverTheMinimapAndTurnGreyAndBack)
{
    // 16 x 16 cells: 768 x 512 pixels, 3 x 2 tiles of 256 x 256.
    ASSERT_TRUE(MapFileWriter(16, 16, {}).writeTo(files / "map/0707.mapo"));
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (c == 2 && r == 1) continue;
            const Rgb& colour = kTiles[r][c];
            const std::string name = MapTileLayer::tileName("0707", c, r);
            ASSERT_TRUE(TilePictureWriter::writeJpeg(files / name, 256, 256, uint8_t(colour.r), uint8_t(colour.g),
                                                     uint8_t(colour.b)));
            ASSERT_NE(nullptr, CacheManager::getInstance()->loadImage(name));
        }
    }
    ASSERT_TRUE(TilePictureWriter::writeJpeg(art / "minimap/00007.png", 24, 16, uint8_t(kMinimap.r),
                                             uint8_t(kMinimap.g), uint8_t(kMinimap.b)));
    // The minimap answers only after every tile is on the layer.
    // (A server thread waits for the flag, at most a few seconds.)
    std::atomic<bool> open{false};
    server.route("/minimap/00007.png", [&](const loopback::HttpRequest&) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!open && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return loopback::HttpReply::text(testsupport::readFile(art / "minimap/00007.png"), "image/png");
    });

    auto map = std::make_unique<PixesMap>();
    bool loaded = false;
    map->InitMap("m7", "", "0707", [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(loaded);
    map->minimapId = 7;
    PixesMap* current = map.get();
    NetClient::getInstance()->changeMap(map.release());
    GhostManager::getInstance()->detach();

    SceneGame* game = SceneGame::create();
    director->replaceScene(game);
    scene = game;
    for (int i = 0; i < 8; ++i) director->stepFrame(1.0f / 60.0f);
    ASSERT_NE(nullptr, current->getTileLayer());
    ASSERT_EQ(5u, current->getTileLayer()->tilesInUse());
    open = true;
    ASSERT_TRUE(testsupport::stepUntil([&] { director->stepFrame(1.0f / 60.0f); },
                                       [&] { return game->getGroundLayer()->getChildrenCount() == 6; },
                                       std::chrono::seconds(30)));

    // A map smaller than the view lines up with its right and top edges:
    // its left edge at 1136 - 768 and its bottom at 640 - 512.
    const int left = 368;
    const int bottom = 128;
    cocos2d::Image* image = drawAndGrab();
    ASSERT_NE(nullptr, image);
    EXPECT_TRUE(near(at(image, left + 128, bottom + 384), kTiles[0][0])); // row 0 at the top
    EXPECT_TRUE(near(at(image, left + 384, bottom + 384), kTiles[0][1]));
    EXPECT_TRUE(near(at(image, left + 640, bottom + 384), kTiles[0][2]));
    EXPECT_TRUE(near(at(image, left + 128, bottom + 128), kTiles[1][0]));
    EXPECT_TRUE(near(at(image, left + 384, bottom + 128), kTiles[1][1]));
    EXPECT_TRUE(near(at(image, left + 640, bottom + 128), kMinimap)); // no tile: the minimap

    game->EnableSceneGrayscale(true);
    image = drawAndGrab();
    ASSERT_NE(nullptr, image);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) EXPECT_TRUE(grey(at(image, left + 128 + 256 * c, bottom + 384 - 256 * r)));
    }

    game->EnableSceneGrayscale(false);
    image = drawAndGrab();
    ASSERT_NE(nullptr, image);
    EXPECT_TRUE(near(at(image, left + 128, bottom + 384), kTiles[0][0]));
    EXPECT_TRUE(near(at(image, left + 384, bottom + 128), kTiles[1][1]));
}
