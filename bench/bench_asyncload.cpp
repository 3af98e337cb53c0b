// The main thread while PNGs load asynchronously through the Director's
// texture cache: the loader thread decodes, the frames turn the decoded
// pictures into textures. 500 small pictures, then 4 large ones (16 MB of
// pixels each, more than one frame's upload budget), then the 500 small ones
// with 20 pictures of 8192 x 8192 among them, loaded with a tile's limit
// (1024 x 512), which refuses them from their headers on the loader thread.
// Target: no main-thread frame above 20 ms. Figure: longest_frame_ms, the longest stepFrame of all
// runs in main-thread CPU time, with longest_frame_wall_ms beside it.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "benchsupport.h"
#include "cocos2d.h"
#include "loopbackhttp/plainpng.h"

using namespace cocos2d;

namespace {

void loadFrames(benchmark::State& state, const benchsupport::PictureSet& set, int oversize = 0)
{
    std::vector<std::string> paths = benchsupport::makePictures(set);
    // Spread among the others, so refusals and uploads share frames.
    const std::string png = loopback::PlainPng::make(8192, 8192);
    for (int n = 0; n < oversize && !paths.empty(); ++n) {
        const std::string folder = paths.front().substr(0, paths.front().rfind('/') + 1);
        const std::string path = folder + "oversize" + std::to_string(n) + ".png";
        std::ofstream(path, std::ios::binary).write(png.data(), static_cast<std::streamsize>(png.size()));
        paths.insert(paths.begin() + static_cast<long>(paths.size() * size_t(n) / size_t(oversize)), path);
    }
    const ImageLimit limit = oversize > 0 ? ImageLimit{1024, 512, 1024 * 512} : ImageLimit();
    Director* director = benchsupport::startHeadlessDirector();
    TextureCache* cache = director->getTextureCache();

    benchsupport::FrameMeter meter;
    for (auto _ : state) {
        cache->removeAllTextures();
        int delivered = 0;
        for (const std::string& path : paths) {
            cache->addImageAsync(
                path, [&delivered](Texture2D*, TextureCache::LoadResult) { ++delivered; }, nullptr, limit);
        }
        meter.stepWhile(director, [&] { return delivered < static_cast<int>(paths.size()); });
    }
    meter.report(state);
    state.counters["pictures"] = static_cast<double>(paths.size());
    if (oversize > 0) state.counters["oversize_pictures"] = oversize;
    Director::destroyInstance();
    benchsupport::removePictures(paths);
}

void BM_AsyncLoadFrames(benchmark::State& state) { loadFrames(state, {"bench_asyncload", "p", 500, 256, 7, 13}); }

void BM_AsyncLoadLargeFrames(benchmark::State& state)
{
    loadFrames(state, {"bench_asyncload_large", "L", 4, 2048, 7, 13});
}

void BM_AsyncLoadWithOversizeFrames(benchmark::State& state)
{
    loadFrames(state, {"bench_asyncload_oversize", "p", 500, 256, 7, 13}, 20);
}

} // namespace

BENCHMARK(BM_AsyncLoadFrames)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AsyncLoadLargeFrames)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AsyncLoadWithOversizeFrames)->Unit(benchmark::kMillisecond)->Iterations(3);
