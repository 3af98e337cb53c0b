// The main thread while 100 PNGs load asynchronously through the Director's
// texture cache: the loader thread decodes, the frames turn the decoded
// pictures into textures. Target: no main-thread frame above 20 ms. Figure:
// longest_frame_ms (the longest stepFrame seen in all runs).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "benchsupport.h"
#include "cocos2d.h"

using namespace cocos2d;

namespace {

constexpr int kPictures = 100;
constexpr int kSide = 256;

void BM_AsyncLoadFrames(benchmark::State& state)
{
    const std::vector<std::string> paths = benchsupport::makePictures({"bench_asyncload", "p", kPictures, kSide, 7, 13});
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

} // namespace

BENCHMARK(BM_AsyncLoadFrames)->Unit(benchmark::kMillisecond)->Iterations(3);
