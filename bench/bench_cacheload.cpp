// The main thread while 500 textures load through CacheManager::asyncLoad,
// each with a listener: the engine decodes on its loader thread, the frames
// make the textures and the manager hands them to the listeners. Target: no
// main-thread frame above 20 ms. Figure: longest_frame_ms (the longest
// main-thread CPU time of a stepFrame in all runs; longest_frame_wall_ms
// beside it).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "assets/cachemanager.h"
#include "benchsupport.h"
#include "cocos2d.h"

using namespace cocos2d;

namespace {

constexpr int kTextures = 500;
constexpr int kSide = 128;

void BM_CacheManagerAsyncLoad(benchmark::State& state)
{
    const std::vector<std::string> paths = benchsupport::makePictures({"bench_cacheload", "t", kTextures, kSide, 5, 11});
    Director* director = benchsupport::startHeadlessDirector();
    CacheManager* manager = CacheManager::getInstance();

    benchsupport::FrameMeter meter;
    std::vector<LoadEvent*> events;
    for (auto _ : state) {
        manager->releaseAll();
        int delivered = 0;
        for (const std::string& path : paths) {
            LoadEvent* event = manager->asyncLoadAndListener(
                path, [&delivered](const std::string&, Texture2D*) { ++delivered; });
            if (!event) continue;
            event->active = true;
            event->retain();
            events.push_back(event);
        }
        meter.stepWhile(director, [&] { return delivered < static_cast<int>(paths.size()); });
        for (LoadEvent* event : events) event->release();
        events.clear();
    }
    meter.report(state);
    state.counters["textures"] = static_cast<double>(paths.size());
    manager->releaseAll();
    Director::destroyInstance();
    benchsupport::removePictures(paths);
}

} // namespace

BENCHMARK(BM_CacheManagerAsyncLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
