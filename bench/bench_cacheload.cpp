// The main thread while 500 textures load through CacheManager::asyncLoad,
// each with a listener: the engine decodes on its loader thread, the frames
// make the textures and the manager hands them to the listeners. Target: no
// main-thread frame above 20 ms. Figure: longest_frame_ms (the longest
// stepFrame seen in all runs).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "assets/cachemanager.h"
#include "cocos2d.h"

using namespace cocos2d;

namespace {

constexpr int kTextures = 500;
constexpr int kSide = 128;

// Writes the pictures once into a folder of this process.
std::vector<std::string> makePictures()
{
    const std::string folder = "/tmp/bench_cacheload_" + std::to_string(::getpid()) + "/";
    FileUtils::getInstance()->createDirectory(folder);
    std::vector<std::string> paths;
    std::vector<unsigned char> pixels(static_cast<size_t>(kSide * kSide * 4));
    for (int n = 0; n < kTextures; ++n) {
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>((i * 5 + static_cast<size_t>(n) * 11) & 0xff);
        Image image;
        image.initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), kSide, kSide, 8);
        const std::string path = folder + "t" + std::to_string(n) + ".png";
        if (image.saveToFile(path, false)) paths.push_back(path);
    }
    return paths;
}

void removePictures(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) std::remove(path.c_str());
    if (!paths.empty()) FileUtils::getInstance()->removeDirectory(paths.front().substr(0, paths.front().rfind('/') + 1));
}

void BM_CacheManagerAsyncLoad(benchmark::State& state)
{
    const std::vector<std::string> paths = makePictures();
    Director::destroyInstance();
    Director* director = Director::getInstance();
    director->setOpenGLView(GLViewHeadless::createWithRect("bench", Rect(0, 0, 960, 640)));
    director->runWithScene(Scene::create());
    director->stepFrame(0.0f);
    CacheManager* manager = CacheManager::getInstance();

    double longestMs = 0.0;
    double frames = 0.0;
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
        while (delivered < static_cast<int>(paths.size())) {
            auto start = std::chrono::steady_clock::now();
            director->stepFrame(1.0f / 60.0f);
            auto end = std::chrono::steady_clock::now();
            longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(end - start).count());
            frames += 1.0;
            // The frame interval: the loader thread works between frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (LoadEvent* event : events) event->release();
        events.clear();
    }
    state.counters["longest_frame_ms"] = longestMs;
    state.counters["target_ms"] = 20.0;
    state.counters["textures"] = static_cast<double>(paths.size());
    state.counters["frames_per_run"] = state.iterations() > 0 ? frames / static_cast<double>(state.iterations()) : 0.0;
    manager->releaseAll();
    Director::destroyInstance();
    removePictures(paths);
}

} // namespace

BENCHMARK(BM_CacheManagerAsyncLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
