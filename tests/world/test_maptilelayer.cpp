// Ground-tile streaming and the map's drawing half on the headless view's draw
// records: tile order, downloads, recycling, counts, black tiles, the minimap
// backdrop and the safe area.
#include <atomic>
#include <climits>
#include <filesystem>

#include "assets/cachemanager.h"
#include "logcapture.h"
#include "loopbackhttp/hostilehttp.h"
#include "pixesmapfixture.h"
#include "tilepicturewriter.h"
#include "world/maptilelayer.h"

using namespace maptest;

namespace {

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class MapTileLayerTest : public MapTest
{
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        layer = cocos2d::Layer::create();
        director->getRunningScene()->addChild(layer);
        frame(); // drains the autorelease pool: the scene holds the layer
    }

    void TearDown() override
    {
        map.reset();
        PixesMap::setGridSize(512, 256);
        CacheManager::getInstance()->releaseAll();
        director->getTextureCache()->removeAllTextures();
        MapTest::TearDown();
    }

    // A map of the given size in cells, loaded through InitMap from a present file.
    void makeMap(uint16_t width, uint16_t height, const std::string& file = "0101")
    {
        ASSERT_TRUE(MapFileWriter(width, height, {}).writeTo(root / ("map/" + file + ".mapo")));
        map = std::make_unique<PixesMap>();
        bool loaded = false;
        map->InitMap("m", "", file, [&](bool ok) { loaded = ok; });
        ASSERT_TRUE(loaded);
    }

    // A tile picture in folder (root: present; art: on the server only).
    static void writeTile(const testsupport::TempFolder& folder, const std::string& file, int column, int row,
                          int w = 8, int h = 8)
    {
        ASSERT_TRUE(TilePictureWriter::writeJpeg(folder / MapTileLayer::tileName(file, column, row), w, h,
                                                 uint8_t(40 * column), uint8_t(40 * row), 200));
    }

    // Present and cached.
    void cacheTile(const std::string& file, int column, int row, int w = 8, int h = 8)
    {
        writeTile(root, file, column, row, w, h);
        ASSERT_NE(nullptr, CacheManager::getInstance()->loadImage(MapTileLayer::tileName(file, column, row)));
    }

    // One frame: the view update, then the draw pass.
    void renderFrame(int x, int y)
    {
        map->render(x, y);
        frame();
    }

    // The texture keys drawn in the last frame that name ground tiles.
    std::vector<std::string> drawnTiles() const
    {
        std::vector<std::string> keys;
        for (const auto& record : director->getRenderer()->getRecords()) {
            const size_t at = record.textureKey.find("/map/");
            if (at != std::string::npos) keys.push_back(record.textureKey.substr(at + 1));
        }
        return keys;
    }

    // The pictures of the layer's children in the order they were added,
    // drawn or not (the view does not move in these tests).
    std::vector<std::string> layerPictures() const
    {
        std::vector<std::string> keys;
        for (cocos2d::Node* child : layer->getChildren()) {
            cocos2d::Texture2D* texture = static_cast<cocos2d::Sprite*>(child)->getTexture();
            const std::string path = texture ? texture->getPath() : "";
            const size_t at = path.find("/map/");
            keys.push_back(at == std::string::npos ? path : path.substr(at + 1));
        }
        return keys;
    }

    cocos2d::Layer* layer = nullptr;
    std::unique_ptr<PixesMap> map;
};

} // namespace

TEST_F(MapTileLayerTest, TileCountsFollowTheMapWindowAndTileSizes)
{
    struct Case {
        uint16_t width, height; // cells
        unsigned columns, rows, windowColumns, windowRows;
    };
    // 4800 x 3200 pixels; 1008 x 512; one cell. The window is 1136 x 640.
    const Case cases[] = {{100, 100, 10, 13, 3, 3}, {21, 16, 2, 2, 3, 3}, {1, 1, 1, 1, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        makeMap(c.width, c.height);
        MapTileLayer tiles(map.get(), 0, 0);
        EXPECT_EQ(c.columns, tiles.columns());
        EXPECT_EQ(c.rows, tiles.rows());
        EXPECT_EQ(c.windowColumns, tiles.windowColumns());
        EXPECT_EQ(c.windowRows, tiles.windowRows());
    }
    EXPECT_EQ("map/0101/0101_r1_c3.jpg", MapTileLayer::tileName("0101", 2, 0));
}

TEST_F(MapTileLayerTest, WithEverythingCachedEachFramePlacesOneTileColumnsOutside)
{
    makeMap(21, 16); // 2 x 2 tiles
    for (int c = 0; c < 2; ++c) {
        for (int r = 0; r < 2; ++r) cacheTile("0101", c, r);
    }
    map->attach(layer);
    ASSERT_NE(nullptr, map->getTileLayer());

    renderFrame(0, 0);
    EXPECT_EQ(std::vector<std::string>{"map/0101/0101_r1_c1.jpg"}, drawnTiles());
    renderFrame(0, 0);
    EXPECT_EQ((std::vector<std::string>{"map/0101/0101_r1_c1.jpg", "map/0101/0101_r2_c1.jpg"}), drawnTiles());
    renderFrame(0, 0);
    renderFrame(0, 0);
    EXPECT_EQ(4u, drawnTiles().size());
    EXPECT_EQ("map/0101/0101_r1_c2.jpg", drawnTiles()[2]);
    // The rest of the window lies outside the map: nothing more.
    renderFrame(0, 0);
    EXPECT_EQ(4u, map->getTileLayer()->tilesInUse());

    // Tile (1, 1) stands with its top-left corner at (512, 512 - 256).
    const auto& records = director->getRenderer()->getRecords();
    bool found = false;
    for (const auto& record : records) {
        if (!endsWith(record.textureKey, "0101_r2_c2.jpg")) continue;
        found = true;
        EXPECT_FLOAT_EQ(512.0f, record.position.x);
        EXPECT_FLOAT_EQ(256.0f - 8.0f, record.position.y);
    }
    EXPECT_TRUE(found);
    // The screen point: the view's left edge and its bottom edge from the map's bottom.
    EXPECT_EQ(cocos2d::Vec2(0.0f, 512.0f - 640.0f), map->ScreenPoint());
}

TEST_F(MapTileLayerTest, MissingTilesAreFetchedLoadedAndPlacedInLaterFrames)
{
    makeMap(21, 16);
    writeTile(art, "0101", 0, 0);
    map->attach(layer);
    renderFrame(0, 0);
    EXPECT_TRUE(drawnTiles().empty());
    ASSERT_TRUE(stepUntil([&] {
        map->render(0, 0);
        return map->getTileLayer()->tilesInUse() == 1;
    }));
    frame();
    EXPECT_EQ(std::vector<std::string>{"map/0101/0101_r1_c1.jpg"}, drawnTiles());
    EXPECT_EQ(1u, server.requestCount("/map/0101/0101_r1_c1.jpg"));
    // A tile missing on the server is asked for once, however many frames ask.
    ASSERT_TRUE(stepUntil([&] {
        map->render(0, 0);
        return server.requestCount("/map/0101/0101_r2_c2.jpg") > 0;
    }));
    for (int i = 0; i < 5; ++i) renderFrame(0, 0);
    EXPECT_EQ(1u, server.requestCount("/map/0101/0101_r2_c2.jpg"));
}

TEST_F(MapTileLayerTest, AnEmptyOrUndecodableTileIsDroppedAndNeitherFetchedNorDecodedAgain)
{
    makeMap(21, 16); // 2 x 2 tiles
    writeTile(art, "0101", 0, 0);
    writeTile(art, "0101", 1, 1);
    // Tile (0, 1) comes as an empty 200, tile (1, 0) as a gzip body no request asked for.
    const std::string empty = MapTileLayer::tileName("0101", 0, 1);
    const std::string gzipped = MapTileLayer::tileName("0101", 1, 0);
    writeTile(art, "0101", 1, 0);
    server.route("/" + empty, loopback::HostileHttp::emptyOk());
    server.route("/" + gzipped, loopback::HostileHttp::unaskedGzip(testsupport::readFile(art / gzipped)));

    testsupport::LogCapture log;
    map->attach(layer);
    ASSERT_TRUE(stepUntil([&] {
        map->render(0, 0);
        return map->getTileLayer()->tilesInUse() == 2 && server.requestCount("/" + empty) > 0 &&
               server.requestCount("/" + gzipped) > 0;
    }));
    // The picture is checked on the loader's thread before it takes its
    // name: its failure arrives on some later frame, sooner or later with
    // the machine's load.
    ASSERT_TRUE(stepUntil([&] {
        map->render(0, 0);
        return log.contains(gzipped + " does not decode");
    }));
    for (int i = 0; i < 120; ++i) renderFrame(0, 0);

    const std::string nds = ResourceFetcher::getInstance()->getRoot();
    for (const std::string& bad : {empty, gzipped}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(1u, server.requestCount("/" + bad));
        EXPECT_FALSE(cocos2d::FileUtils::getInstance()->isFileExist(nds + bad));
        bool answered = false;
        bool present = true;
        ResourceFetcher::getInstance()->fetch(bad, [&](bool ok) {
            answered = true;
            present = ok;
        });
        EXPECT_TRUE(answered); // failed for the run: answered at once, without a request
        EXPECT_FALSE(present);
    }
    // One check of the undecodable picture, not one every frame.
    size_t failedLoads = 0;
    for (const std::string& line : log.lines()) {
        if (line.find(gzipped + " does not decode") != std::string::npos) ++failedLoads;
    }
    EXPECT_EQ(1u, failedLoads);
    EXPECT_TRUE(log.contains(empty + " came empty, counted as a failed download"));
    EXPECT_EQ(2u, map->getTileLayer()->tilesInUse());
}

TEST_F(MapTileLayerTest, OversizePicturesAreRefusedLeaveNothingAndTheNextRunShowsTheRealOnes)
{
    makeMap(21, 16); // 2 x 2 tiles of 512 x 256: a tile may be 1024 x 512
    map->minimapId = 3;
    struct Case {
        std::string path;
        uint32_t width, height;
        bool refused;
        std::string limit;
    };
    const Case cases[] = {
        {MapTileLayer::tileName("0101", 0, 0), 8192, 8192, true, "1024 x 512"},
        {MapTileLayer::tileName("0101", 1, 0), 1025, 512, true, "1024 x 512"},
        {MapTileLayer::tileName("0101", 0, 1), 1024, 512, false, ""},
        // Sides within any GL maximum, the area over 4096 x 4096.
        {"minimap/00003.png", 4097, 4096, true, "16384 x 16384 and 16777216 pixels"},
    };
    // The first run's server sends the pictures above; the second's the real files.
    auto healthy = std::make_shared<std::atomic<bool>>(false);
    for (const Case& c : cases) {
        ASSERT_TRUE(TilePictureWriter::writeJpeg(art / c.path, 8, 8, 50, 60, 70));
        const std::string real = testsupport::readFile(art / c.path);
        const loopback::HttpReply oversize = loopback::HostileHttp::picture(c.width, c.height);
        server.route("/" + c.path, [healthy, real, oversize](const loopback::HttpRequest&) {
            return *healthy ? loopback::HttpReply::text(real, "image/jpeg") : oversize;
        });
    }
    writeTile(art, "0101", 1, 1);

    testsupport::LogCapture log;
    map->attach(layer);
    const auto refusedLine = [&](const Case& c) {
        return c.path + ".part: " + std::to_string(c.width) + " x " + std::to_string(c.height) +
               " is over the limit of " + c.limit;
    };
    ASSERT_TRUE(stepUntil([&] {
        map->render(0, 0);
        for (const Case& c : cases) {
            if (c.refused && !log.contains(refusedLine(c))) return false;
        }
        return map->getTileLayer()->tilesInUse() == 2;
    }));
    for (int i = 0; i < 30; ++i) renderFrame(0, 0);

    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(writable.path())) {
        if (entry.is_regular_file()) left.push_back(entry.path().string());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(1u, server.requestCount("/" + c.path));
        if (!c.refused) continue;
        size_t lines = 0;
        for (const std::string& line : log.lines()) lines += line.find(refusedLine(c)) != std::string::npos;
        EXPECT_EQ(1u, lines);
        const std::string name = c.path.substr(c.path.rfind('/') + 1);
        for (const std::string& file : left) EXPECT_EQ(std::string::npos, file.find(name)) << file;
    }
    // The two tiles that passed, and no minimap.
    EXPECT_EQ(2u, layer->getChildrenCount());

    // The next run, against a healthy server.
    map.reset();
    ResourceFetcher::destroyInstance();
    CacheManager::getInstance()->releaseAll();
    director->getTextureCache()->removeAllTextures();
    *healthy = true;
    makeMap(21, 16);
    map->minimapId = 3;
    map->attach(layer);
    ASSERT_TRUE(stepUntil([&] {
        map->render(0, 0);
        return map->getTileLayer()->tilesInUse() == 4 && layer->getChildrenCount() == 5;
    }));
    for (const Case& c : cases) EXPECT_EQ(c.refused ? 2u : 1u, server.requestCount("/" + c.path)) << c.path;
}

TEST_F(MapTileLayerTest, ScrollingPoolsTheColumnLeftBehindAndReusesItsSprites)
{
    makeMap(100, 100);
    // Columns 0 to 4 of rows 0 to 3; column 4's pictures are another size.
    for (int c = 0; c <= 4; ++c) {
        for (int r = 0; r <= 3; ++r) cacheTile("0101", c, r, c == 4 ? 16 : 8, 8);
    }
    map->attach(layer);
    for (int i = 0; i < 16; ++i) map->render(0, 0);
    MapTileLayer* tiles = map->getTileLayer();
    ASSERT_EQ(16u, tiles->tilesInUse());

    map->render(512, 0);
    // Column 0 went to the pool; one of its sprites now shows column 4, row 0.
    EXPECT_EQ(13u, tiles->tilesInUse());
    EXPECT_EQ(3u, tiles->pooledSprites());
    cocos2d::Sprite* reused = nullptr;
    for (cocos2d::Node* child : layer->getChildren()) {
        auto* sprite = static_cast<cocos2d::Sprite*>(child);
        if (sprite->getPosition() == cocos2d::Vec2(2048.0f, 3200.0f)) reused = sprite;
    }
    ASSERT_NE(nullptr, reused);
    EXPECT_TRUE(endsWith(reused->getTexture()->getPath(), "0101_r1_c5.jpg"));
    EXPECT_EQ(cocos2d::Rect(0, 0, 16, 8), reused->getTextureRect());
    EXPECT_EQ(13u, layer->getChildrenCount());

    // Back to the left: column 0 returns through the pool.
    for (int i = 0; i < 8; ++i) map->render(0, 0);
    EXPECT_EQ(16u, tiles->tilesInUse());
}

TEST_F(MapTileLayerTest, WalkingKeepsOnlyTheWindowsTexturesAndReloadsReturningTilesFromTheLocalFile)
{
    makeMap(100, 100);
    const int lastColumn = 6;
    for (int c = 0; c <= lastColumn; ++c) {
        for (int r = 0; r <= 3; ++r) writeTile(art, "0101", c, r);
    }
    map->attach(layer);
    MapTileLayer* tiles = map->getTileLayer();
    cocos2d::TextureCache* engine = director->getTextureCache();
    const auto liveTiles = [engine] {
        size_t count = 0;
        for (const auto& entry : engine->getTextures()) count += entry.first.find("/map/0101/") != std::string::npos;
        return count;
    };
    // The window is 4 x 4 tiles wherever the view stands on this map.
    const auto walkTo = [&](int x) {
        return stepUntil([&] {
            map->render(x, 0);
            return tiles->tilesInUse() == 16;
        });
    };
    for (int column = 0; column + 3 <= lastColumn; ++column) {
        SCOPED_TRACE(column);
        ASSERT_TRUE(walkTo(column * 512));
        // The clean-up rotation drops the textures of tiles the window left.
        CacheManager::getInstance()->releaseUnused(false);
        EXPECT_EQ(16u, liveTiles());
    }
    EXPECT_EQ(nullptr, engine->getTextureForKey(MapTileLayer::tileName("0101", 0, 0)));

    // Back at the start: the tiles come again from the local copies.
    ASSERT_TRUE(walkTo(0));
    // (The map is taller than the view and nothing moves the layer here, so
    // the pictures are checked on the layer rather than in the draw records.)
    for (const std::string& picture : layerPictures()) EXPECT_EQ(0u, picture.find("map/0101/0101_r")) << picture;
    for (int c = 0; c <= lastColumn; ++c) {
        EXPECT_EQ(1u, server.requestCount("/" + MapTileLayer::tileName("0101", c, 0))) << c;
    }
}

TEST_F(MapTileLayerTest, AViewLeftOfTheMapStartsAtColumnZero)
{
    makeMap(20, 20);
    cacheTile("0101", 0, 0);
    map->attach(layer);
    renderFrame(-176, 0);
    EXPECT_EQ(std::vector<std::string>{"map/0101/0101_r1_c1.jpg"}, drawnTiles());
}

TEST_F(MapTileLayerTest, ABlackTileDrawsTheSharedBlackPicture)
{
    makeMap(100, 100);
    ASSERT_TRUE(TilePictureWriter::writeJpeg(root / MapTileLayer::BLACK_TILE, 8, 8, 0, 0, 0));
    ASSERT_NE(nullptr, CacheManager::getInstance()->loadImage(MapTileLayer::BLACK_TILE));
    cacheTile("0101", 3, 6);
    map->readBlackList("3,5\n");
    map->attach(layer);
    map->render(3 * 512, 5 * 256);
    map->render(3 * 512, 5 * 256);
    EXPECT_EQ((std::vector<std::string>{"map/map_black.jpg", "map/0101/0101_r7_c4.jpg"}), layerPictures());
}

TEST_F(MapTileLayerTest, TheTileSizeRefusesZeroAndAnExistingLayerKeepsItsCounts)
{
    testsupport::LogCapture log;
    PixesMap::setGridSize(0, 100);
    PixesMap::setGridSize(100, 0);
    PixesMap::setGridSize(unsigned(-1), 100);
    EXPECT_EQ(512u, PixesMap::getGridWidth());
    EXPECT_EQ(256u, PixesMap::getGridHeight());
    EXPECT_TRUE(log.contains("PixesMap::setGridSize refused 0 x 100, keeping 512 x 256"));

    makeMap(100, 100);
    cacheTile("0101", 0, 0);
    map->attach(layer);
    PixesMap::setGridSize(1024, 512);
    EXPECT_EQ(10u, map->getTileLayer()->columns());
    EXPECT_EQ(3u, map->getTileLayer()->windowColumns());
    map->render(0, 0);
    EXPECT_EQ(std::vector<std::string>{"map/0101/0101_r1_c1.jpg"}, layerPictures());
}

TEST_F(MapTileLayerTest, ATileSizeThatGivesTheLargestMapMoreTilesThanCellsIsRefused)
{
    // The largest map the client loads is 4096 x 4096 cells of 48 x 32 pixels.
    ASSERT_EQ(4096u, PixesMap::getMaxSide());
    struct Case {
        unsigned width, height;
        bool taken;
    };
    const Case cases[] = {{1, 1, false},   {47, 32, false},   {48, 31, false},   {1, 1535, false},
                          {16, 96, false}, {48, 32, true},    {24, 64, true},    {16, 128, true},
                          {1, 4096, true}, {1, 196608, true}, {196608, 1, true}, {512, 256, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        PixesMap::setGridSize(512, 256);
        testsupport::LogCapture log;
        PixesMap::setGridSize(c.width, c.height);
        EXPECT_EQ(c.taken ? c.width : 512u, PixesMap::getGridWidth());
        EXPECT_EQ(c.taken ? c.height : 256u, PixesMap::getGridHeight());
        EXPECT_EQ(!c.taken, log.contains("PixesMap::setGridSize refused " + std::to_string(c.width) + " x " +
                                         std::to_string(c.height) + ", keeping 512 x 256"));
    }

    // The finest size taken keeps a 4096 x 4096 map's tile flags at one a cell.
    PixesMap::setGridSize(48, 32);
    makeMap(4096, 4096);
    map->attach(layer);
    EXPECT_EQ(4096u * 4096u, size_t(map->getTileLayer()->columns()) * map->getTileLayer()->rows());
}

TEST_F(MapTileLayerTest, ExtremeViewOffsetsFromAScriptAreHandled)
{
    makeMap(100, 100);
    cacheTile("0101", 0, 0);
    map->attach(layer);
    constexpr int low = INT_MIN;
    constexpr int high = INT_MAX;
    const std::pair<int, int> views[] = {{0, low}, {low, 0}, {high, high}, {low, low}, {high, low}, {0, high}};
    // A tile size of one pixel across puts the window's far column past INT_MAX.
    for (const unsigned width : {512u, 1u}) {
        PixesMap::setGridSize(width, width == 1 ? 196608u : 256u);
        for (const auto& view : views) {
            SCOPED_TRACE(std::to_string(width) + ": " + std::to_string(view.first) + ", " +
                         std::to_string(view.second));
            map->render(view.first, view.second);
            const cocos2d::Vec2 expected(float(view.first),
                                         float(int64_t(map->PixesHeight()) - view.second) - map->windowHeight());
            EXPECT_EQ(expected, map->ScreenPoint());
            EXPECT_EQ(0u, map->getTileLayer()->tilesInUse());
        }
    }
    // Back in the map, the first tile shows.
    PixesMap::setGridSize(512, 256);
    map->render(0, 0);
    EXPECT_EQ(1u, map->getTileLayer()->tilesInUse());
}

TEST_F(MapTileLayerTest, TheMinimapLiesUnderTheTilesAndStretchesOverTheMap)
{
    makeMap(21, 16);
    cacheTile("0101", 0, 0);
    map->minimapId = 7;
    // A 4 x 2 minimap that arrives from the server after the first tile.
    ASSERT_TRUE(TilePictureWriter::writeJpeg(art / "minimap/00007.png", 4, 2, 9, 9, 9));
    map->attach(layer);
    renderFrame(0, 0);
    ASSERT_TRUE(stepUntil([&] { return layer->getChildrenCount() == 2; }));
    frame();
    const std::vector<std::string> drawn = drawnTiles();
    ASSERT_EQ(1u, drawn.size());
    const auto& records = director->getRenderer()->getRecords();
    ASSERT_GE(records.size(), 2u);
    EXPECT_TRUE(endsWith(records[0].textureKey, "minimap/00007.png"));
    EXPECT_EQ(cocos2d::Vec2::ZERO, records[0].position);
    EXPECT_FLOAT_EQ(1008.0f, records[0].size.width);
    EXPECT_FLOAT_EQ(512.0f, records[0].size.height);
    EXPECT_TRUE(endsWith(records[1].textureKey, "0101_r1_c1.jpg"));
}

TEST_F(MapTileLayerTest, AttachKeepsItsFirstLayerAndDetachTakesTheDrawingDown)
{
    testsupport::LogCapture log;
    makeMap(21, 16);
    cacheTile("0101", 0, 0);
    ASSERT_TRUE(TilePictureWriter::writeJpeg(root / PixesMap::SAFE_AREA_PICTURE, 2, 2, 0, 200, 0));
    map->attach(nullptr);
    EXPECT_TRUE(log.contains("PixesMap::attach refused a null layer"));
    EXPECT_FALSE(map->Attached());

    const unsigned held = layer->getReferenceCount();
    map->attach(layer);
    EXPECT_TRUE(map->Attached());
    EXPECT_EQ(held + 1, layer->getReferenceCount());
    // The safe-area picture was present, but no range has been received.
    EXPECT_FALSE(map->safeArea.shown);

    cocos2d::Layer* other = cocos2d::Layer::create();
    director->getRunningScene()->addChild(other);
    map->attach(other);
    EXPECT_EQ(layer, map->getLayer());
    renderFrame(0, 0);
    EXPECT_EQ(1u, layer->getChildrenCount());

    // The stored range counts, not the argument.
    map->initSafeArea(1, 2, 0, "");
    EXPECT_FALSE(map->safeArea.shown);
    map->safeArea.range = 5;
    map->initSafeArea(1, 2, 0, "");
    EXPECT_TRUE(map->safeArea.shown);

    map->setSwitch(4, true);
    map->detach();
    EXPECT_EQ(nullptr, map->getLayer());
    EXPECT_EQ(nullptr, map->getTileLayer());
    EXPECT_EQ(0u, layer->getChildrenCount());
    EXPECT_EQ(held, layer->getReferenceCount());
    EXPECT_FALSE(map->safeArea.shown);
    EXPECT_TRUE(map->Attached());
    EXPECT_TRUE(map->getSwitch(4));
    // Without a layer nothing renders and initSafeArea sets nothing.
    map->render(100, 100);
    map->initSafeArea(0, 0, 0, "");
    EXPECT_FALSE(map->safeArea.shown);

    // Attached again, to another layer, with the safe area shown at once.
    map->attach(other);
    EXPECT_EQ(other, map->getLayer());
    EXPECT_TRUE(map->safeArea.shown);
}

TEST_F(MapTileLayerTest, PicturesArrivingAfterDetachOrDeletionAreDropped)
{
    makeMap(21, 16);
    map->minimapId = 8;
    ASSERT_TRUE(TilePictureWriter::writeJpeg(art / "minimap/00008.png", 4, 2, 9, 9, 9));
    map->attach(layer);
    map->detach();
    cocos2d::Layer* other = cocos2d::Layer::create();
    director->getRunningScene()->addChild(other);
    map->attach(other);
    // Callers of one path are answered in order: once this one is, the
    // minimap callbacks before it have run.
    auto drain = [this](const std::string& path) {
        bool answered = false;
        ResourceFetcher::getInstance()->fetch(path, [&](bool) { answered = true; });
        return stepUntil([&] { return answered; });
    };
    ASSERT_TRUE(drain("minimap/00008.png"));
    // Its picture is then loaded on the loader's thread for the current layer only.
    ASSERT_TRUE(stepUntil([&] { return other->getChildrenCount() == 1; }));
    EXPECT_EQ(0u, layer->getChildrenCount());

    // A deleted map's pictures touch nothing (ASan would see it).
    ASSERT_TRUE(TilePictureWriter::writeJpeg(art / "minimap/00009.png", 4, 2, 9, 9, 9));
    ASSERT_TRUE(TilePictureWriter::writeJpeg(art / PixesMap::SAFE_AREA_PICTURE, 2, 2, 0, 200, 0));
    map->detach();
    map->minimapId = 9;
    map->attach(layer);
    map.reset();
    ASSERT_TRUE(drain("minimap/00009.png"));
    ASSERT_TRUE(drain(PixesMap::SAFE_AREA_PICTURE));
    EXPECT_EQ(0u, layer->getChildrenCount());
}

TEST_F(MapTileLayerTest, StartFadeSpritePulsesBetweenOneHundredAndFull)
{
    makeMap(2, 2);
    cocos2d::Sprite* sprite = cocos2d::Sprite::create();
    layer->addChild(sprite);
    sprite->setOpacity(0);
    map->startFadeSprite(nullptr);
    map->startFadeSprite(sprite);
    frame(0.0f);
    frame(1.0f);
    EXPECT_EQ(255, sprite->getOpacity());
    frame(1.0f);
    EXPECT_EQ(100, sprite->getOpacity());
    frame(1.0f);
    EXPECT_EQ(255, sprite->getOpacity());
}
