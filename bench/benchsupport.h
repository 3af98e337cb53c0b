#pragma once
// Shared by the benchmarks: the thread CPU clock; for the loading ones, PNG
// files written once per process, a Director with a headless view, and the
// longest main-thread frame seen while stepping until the loads are delivered
// (CPU time, wall time beside it).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "cocos2d.h"

namespace benchsupport {

// What makePictures writes: count square PNGs of side pixels into
// /tmp/<folder>_<pid>/<prefix><n>.png; byte i of picture n is (i * step + n * seed) & 0xff.
struct PictureSet {
    std::string folder;
    std::string prefix;
    int count;
    int side;
    size_t step;
    size_t seed;
};

inline std::vector<std::string> makePictures(const PictureSet& set)
{
    const std::string folder = "/tmp/" + set.folder + "_" + std::to_string(::getpid()) + "/";
    cocos2d::FileUtils::getInstance()->createDirectory(folder);
    std::vector<std::string> paths;
    std::vector<unsigned char> pixels(static_cast<size_t>(set.side * set.side * 4));
    for (int n = 0; n < set.count; ++n) {
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>((i * set.step + static_cast<size_t>(n) * set.seed) & 0xff);
        cocos2d::Image image;
        image.initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), set.side, set.side, 8);
        const std::string path = folder + set.prefix + std::to_string(n) + ".png";
        if (image.saveToFile(path, false)) paths.push_back(path);
    }
    return paths;
}

inline void removePictures(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) std::remove(path.c_str());
    if (!paths.empty()) {
        cocos2d::FileUtils::getInstance()->removeDirectory(paths.front().substr(0, paths.front().rfind('/') + 1));
    }
}

// The calling thread's CPU time in milliseconds.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1.0e6;
}

// Wall and main-thread CPU milliseconds of a timed stretch, summed over laps.
class Stopwatch {
public:
    void start()
    {
        _wallStart = std::chrono::steady_clock::now();
        _cpuStart = threadCpuMs();
    }
    // Ends the lap; returns its CPU milliseconds.
    double stop()
    {
        const double cpu = threadCpuMs() - _cpuStart;
        const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - _wallStart).count();
        _cpuMs += cpu;
        _wallMs += wall;
        _lastWallMs = wall;
        return cpu;
    }
    double cpuMs() const { return _cpuMs; }
    double wallMs() const { return _wallMs; }
    double lastWallMs() const { return _lastWallMs; }

private:
    std::chrono::steady_clock::time_point _wallStart;
    double _cpuStart = 0.0;
    double _cpuMs = 0.0;
    double _wallMs = 0.0;
    double _lastWallMs = 0.0;
};

// A fresh Director with a 960 x 640 headless view and a running scene.
inline cocos2d::Director* startHeadlessDirector()
{
    cocos2d::Director::destroyInstance();
    cocos2d::Director* director = cocos2d::Director::getInstance();
    director->setOpenGLView(cocos2d::GLViewHeadless::createWithRect("bench", cocos2d::Rect(0, 0, 960, 640)));
    director->runWithScene(cocos2d::Scene::create());
    director->stepFrame(0.0f);
    return director;
}

// Times every stepFrame on the main thread's CPU clock (what the frame itself
// costs, whatever the neighbours on a shared machine do) and on the wall
// clock beside it; the figures are the longest frame of all runs by each.
class FrameMeter {
public:
    void stepWhile(cocos2d::Director* director, const std::function<bool()>& pending)
    {
        while (pending()) {
            const double cpuStart = threadCpuMs();
            const auto start = std::chrono::steady_clock::now();
            director->stepFrame(1.0f / 60.0f);
            const auto end = std::chrono::steady_clock::now();
            _longestCpuMs = std::max(_longestCpuMs, threadCpuMs() - cpuStart);
            _longestWallMs = std::max(_longestWallMs, std::chrono::duration<double, std::milli>(end - start).count());
            _frames += 1.0;
            // The frame interval: the loader thread works between frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // longest_frame_ms (main-thread CPU) against a target of 20 ms,
    // longest_frame_wall_ms beside it, and frames_per_run.
    void report(benchmark::State& state) const
    {
        state.counters["longest_frame_ms"] = _longestCpuMs;
        state.counters["longest_frame_wall_ms"] = _longestWallMs;
        state.counters["target_ms"] = 20.0;
        state.counters["frames_per_run"] =
            state.iterations() > 0 ? _frames / static_cast<double>(state.iterations()) : 0.0;
    }

private:
    double _longestCpuMs = 0.0;
    double _longestWallMs = 0.0;
    double _frames = 0.0;
};

} // namespace benchsupport
