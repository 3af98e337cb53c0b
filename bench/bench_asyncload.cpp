// The main thread while 100 PNGs load asynchronously through the Director's
// texture cache: the loader thread decodes, the frames turn the decoded
// pictures into textures. Target: no main-thread frame above 20 ms. Figure:
// longest_frame_ms (the longest stepFrame seen in all runs).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cocos2d.h"

using namespace cocos2d;

namespace {

constexpr int kPictures = 100;
constexpr int kSide = 256;

// Writes the pictures once into a folder of this process.
std::vector<std::string> makePictures()
{
    const std::string folder = "/tmp/bench_asyncload_" + std::to_string(::getpid()) + "/";
    FileUtils::getInstance()->createDirectory(folder);
    std::vector<std::string> paths;
    std::vector<unsigned char> pixels(static_cast<size_t>(kSide * kSide * 4));
    for (int n = 0; n < kPictures; ++n) {
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i * 7 + static_cast<size_t>(n) * 13) & 0xff);
        Image image;
        image.initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), kSide, kSide, 8);
        const std::string path = folder + "p" + std::to_string(n) + ".png";
        if (image.saveToFile(path, false)) paths.push_back(path);
    }
    return paths;
}

void removePictures(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) std::remove(path.c_str());
    if (!paths.empty()) FileUtils::getInstance()->removeDirectory(paths.front().substr(0, paths.front().rfind('/') + 1));
}

void BM_AsyncLoadFrames(benchmark::State& state)
{
    const std::vector<std::string> paths = makePictures();
    Director::destroyInstance();
    Director* director = Director::getInstance();
    director->setOpenGLView(GLViewHeadless::createWithRect("bench", Rect(0, 0, 960, 640)));
    director->runWithScene(Scene::create());
    director->stepFrame(0.0f);
    TextureCache* cache = director->getTextureCache();

    double longestMs = 0.0;
    double frames = 0.0;
    for (auto _ : state) {
        cache->removeAllTextures();
        int delivered = 0;
        for (const std::string& path : paths) {
            cache->addImageAsync(path, [&delivered](Texture2D*) { ++delivered; });
        }
        while (delivered < static_cast<int>(paths.size())) {
            auto start = std::chrono::steady_clock::now();
            director->stepFrame(1.0f / 60.0f);
            auto end = std::chrono::steady_clock::now();
            longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(end - start).count());
            frames += 1.0;
            // The frame interval: the loader thread works between frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    state.counters["longest_frame_ms"] = longestMs;
    state.counters["target_ms"] = 20.0;
    state.counters["pictures"] = static_cast<double>(paths.size());
    state.counters["frames_per_run"] = state.iterations() > 0 ? frames / static_cast<double>(state.iterations()) : 0.0;
    Director::destroyInstance();
    removePictures(paths);
}

} // namespace

BENCHMARK(BM_AsyncLoadFrames)->Unit(benchmark::kMillisecond)->Iterations(3);
