// The main thread while PNGs load asynchronously through the Director's
// texture cache: the loader thread decodes, the frames turn the decoded
// pictures into textures. 500 small pictures, then 4 large ones (16 MB of
// pixels each, more than one frame's upload budget). Target: no main-thread
// frame above 20 ms. Figure: longest_frame_ms, the longest stepFrame of all
// runs in main-thread CPU time, with longest_frame_wall_ms beside it.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "benchsupport.h"
#include "cocos2d.h"

using namespace cocos2d;

namespace {

void loadFrames(benchmark::State& state, const benchsupport::PictureSet& set)
{
    const std::vector<std::string> paths = benchsupport::makePictures(set);
    Director* director = benchsupport::startHeadlessDirector();
    TextureCache* cache = director->getTextureCache();

    benchsupport::FrameMeter meter;
    for (auto _ : state) {
        cache->removeAllTextures();
        int delivered = 0;
        for (const std::string& path : paths) {
            cache->addImageAsync(path, [&delivered](Texture2D*) { ++delivered; });
        }
        meter.stepWhile(director, [&] { return delivered < static_cast<int>(paths.size()); });
    }
    meter.report(state);
    state.counters["pictures"] = static_cast<double>(paths.size());
    Director::destroyInstance();
    benchsupport::removePictures(paths);
}

void BM_AsyncLoadFrames(benchmark::State& state) { loadFrames(state, {"bench_asyncload", "p", 500, 256, 7, 13}); }

void BM_AsyncLoadLargeFrames(benchmark::State& state)
{
    loadFrames(state, {"bench_asyncload_large", "L", 4, 2048, 7, 13});
}

} // namespace

BENCHMARK(BM_AsyncLoadFrames)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AsyncLoadLargeFrames)->Unit(benchmark::kMillisecond)->Iterations(3);
