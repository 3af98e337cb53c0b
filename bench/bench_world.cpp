// The map's own costs: a scrolling world frame over a 256 x 256-cell map
// (scene update with camera and tile streaming, then the draw pass, every tile
// texture cached), and the load of a 512 x 512-cell map file. The figures to
// read are cpu_ms per frame and load_ms per load (main-thread CPU time), with
// wall_ms beside them.

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "benchsupport.h"
#include "assets/cachemanager.h"
#include "cocos2d.h"
#include "mapfilewriter.h"
#include "net/netclient.h"
#include "net/netghost.h"
#include "tilepicturewriter.h"
#include "world/ghostmanager.h"
#include "world/maptilelayer.h"
#include "world/pixesmainavatar.h"
#include "world/pixesmap.h"
#include "world/scenegame.h"

using benchsupport::threadCpuMs;

namespace {

// The own avatar as far as the camera needs it: a root sprite that moves.
class CameraTarget : public PixesMainAvatar
{
public:
    CameraTarget(NetGhost* ghost, cocos2d::Sprite* sprite) : PixesMainAvatar(ghost), _sprite(sprite)
    {
        _sprite->retain();
    }
    ~CameraTarget() override { _sprite->release(); }
    cocos2d::Sprite* getSprite() override { return _sprite; }
    void attach(cocos2d::Node*) override {}
    void detach() override {}

private:
    cocos2d::Sprite* _sprite;
};

// 256 x 256 cells: 12288 x 8192 pixels, 24 x 32 tiles of 512 x 256.
constexpr uint16_t kCells = 256;

void BM_ScrollingWorldFrame(benchmark::State& state)
{
    cocos2d::Log::setConsoleEcho(false);
    const std::string folder = "/tmp/quenmar_bench_world_" + std::to_string(::getpid()) + "/";
    cocos2d::Director::destroyInstance();
    cocos2d::Director* director = cocos2d::Director::getInstance();
    director->setOpenGLView(cocos2d::GLViewHeadless::createWithRect("bench", cocos2d::Rect(0, 0, 1136, 640)));
    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    files->setSearchPaths({folder});

    // The map file and every tile picture present, every tile texture cached.
    MapFileWriter(kCells, kCells, {}).writeTo(folder + "map/bench.mapo");
    auto map = std::make_unique<PixesMap>();
    bool loaded = false;
    director->runWithScene(cocos2d::Scene::create());
    map->InitMap("bench", "bench", "bench", [&](bool ok) { loaded = ok; });
    const int columns = (map->PixesWidth() + 511) / 512;
    const int rows = (map->PixesHeight() + 255) / 256;
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r) {
            const std::string name = MapTileLayer::tileName("bench", c, r);
            TilePictureWriter::writeJpeg(folder + name, 16, 16, uint8_t(c * 10), uint8_t(r * 8), 90);
            CacheManager::getInstance()->loadImage(name);
        }
    }
    if (!loaded) {
        state.SkipWithError("the map did not load");
        return;
    }
    NetClient* client = NetClient::getInstance();
    client->changeMap(map.release());

    cocos2d::Sprite* avatar = cocos2d::Sprite::create();
    avatar->retain();
    GhostManager* ghosts = GhostManager::getInstance();
    ghosts->setGhostFactory([avatar](int16_t type, NetGhost* ghost) -> std::unique_ptr<PixesGhost> {
        if (type == GHOST_TYPE_MAIN_PLAYER) return std::make_unique<CameraTarget>(ghost, avatar);
        return GhostManager::makeGhost(type, ghost);
    });
    auto record = std::make_unique<NetGhost>();
    record->setNetAttr(NetGhost::ATTR_ID, 1);
    record->setNetAttr(NetGhost::ATTR_TYPE, int(GHOST_TYPE_MAIN_PLAYER));
    client->addNetGhost(record.release(), 1);

    SceneGame* scene = SceneGame::create();
    director->replaceScene(scene);
    director->stepFrame(0.0f);

    // The avatar runs diagonally and turns at the edges: tiles keep entering.
    const float width = float(kCells) * PixesMap::CELL_WIDTH;
    const float height = float(kCells) * PixesMap::CELL_HEIGHT;
    cocos2d::Vec2 at(600.0f, height - 400.0f);
    cocos2d::Vec2 step(24.0f, -16.0f);
    auto move = [&] {
        at += step;
        if (at.x < 0.0f || at.x > width) step.x = -step.x;
        if (at.y < 0.0f || at.y > height) step.y = -step.y;
        avatar->setPosition(at);
    };
    // Warm-up: the view's first window of tiles is placed.
    for (int i = 0; i < 32; ++i) director->stepFrame(1.0f / 60.0f);

    const int firstFrame = client->frameCounter;
    double cpuMs = 0.0;
    double wallMs = 0.0;
    for (auto _ : state) {
        move();
        const double cpuStart = threadCpuMs();
        const auto wallStart = std::chrono::steady_clock::now();
        director->stepFrame(1.0f / 60.0f);
        wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
        cpuMs += threadCpuMs() - cpuStart;
    }
    const double frames = double(state.iterations());
    state.counters["cpu_ms"] = frames > 0 ? cpuMs / frames : 0.0;
    state.counters["wall_ms"] = frames > 0 ? wallMs / frames : 0.0;
    // Every stepped frame ran the scene's update.
    state.counters["world_frames"] = double(client->frameCounter - firstFrame);
    state.counters["tiles_on_layer"] =
        double(client->getMap()->getTileLayer() ? client->getMap()->getTileLayer()->tilesInUse() : 0);

    ghosts->remAllPixesGhost();
    ghosts->setGhostFactory(nullptr);
    client->remAllNetGhost();
    client->changeMap(nullptr);
    avatar->release();
    cocos2d::Director::destroyInstance();
    CacheManager::getInstance()->releaseAll();
    files->removeDirectory(folder);
}

void BM_LoadMapFile512(benchmark::State& state)
{
    cocos2d::Log::setConsoleEcho(false);
    // Rows of mixed cells, so the run list has many short runs.
    std::vector<uint8_t> cells(size_t(512) * 512);
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = uint8_t((i / 7 + i / 512) % 3);
    const std::string bytes = MapFileWriter(512, 512, MapFileWriter::runsOf(cells)).bytes();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());

    double cpuMs = 0.0;
    double wallMs = 0.0;
    for (auto _ : state) {
        const double cpuStart = threadCpuMs();
        const auto wallStart = std::chrono::steady_clock::now();
        PixesMap map;
        benchmark::DoNotOptimize(map.loadMapData(data, bytes.size()));
        wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
        cpuMs += threadCpuMs() - cpuStart;
    }
    const double loads = double(state.iterations());
    state.counters["load_ms"] = loads > 0 ? cpuMs / loads : 0.0;
    state.counters["wall_ms"] = loads > 0 ? wallMs / loads : 0.0;
    state.counters["file_bytes"] = double(bytes.size());
}

} // namespace

BENCHMARK(BM_ScrollingWorldFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMapFile512)->Unit(benchmark::kMillisecond);
