// An avatar look's sheets and the main thread: 8 sheets the size of the
// demo's body sheets (384 x 768 PNG: 6 frames in 8 directions) become
// animation records, either read and decoded on the main thread
// (AnimateInfoCache::createAnimateInfo, argument 0) or requested
// (requestAnimateInfo, argument 1: decoded on the engine's loader thread and
// uploaded by the following frames). A run lasts from the frame that asks
// for them until every record exists. Figures: longest_frame_ms, the
// main-thread CPU time of the run's longest frame (the frame that asks
// includes the asking), against the 20 ms frame target; main_thread_ms, all
// main-thread CPU time of a run; longest_frame_wall_ms and frames_per_run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "assets/animateinfocache.h"
#include "assets/animresourceloader.h"
#include "assets/binmanager.h"
#include "benchsupport.h"
#include "cocos2d.h"
#include "frametablewriter.h"

using namespace cocos2d;

namespace {

constexpr int kSheets = 8;
constexpr int kDirs = 8;
constexpr int kFrames = 6;
constexpr int kCellW = 64;
constexpr int kCellH = 96;
constexpr int kType = 0;
constexpr int kFirstId = 990000;

// Textures only from files, through the engine's own asynchronous loading.
class FileLoader : public AnimResourceLoader {
public:
    int asyncLoadRes(const std::string&, const std::string&, int, int, Completion) override { return 0; }
    void cancelLoadRes(const std::string&, int) override {}
    void registerPlistInfo(const std::string&, const std::string&, const std::string&) override {}
    void releasePlistInfo(const std::string&, int, bool) override {}
};

// Sheets with a figure in every cell on a clear ground, as a body sheet
// looks, and their frame table; the names relative to the search path.
std::vector<std::string> writeSheets(const std::string& folder)
{
    FileUtils::getInstance()->createDirectory(folder);
    const int width = kFrames * kCellW;
    const int height = kDirs * kCellH;
    std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4);
    FrameTableWriter table;
    std::vector<std::string> names;
    for (int n = 0; n < kSheets; ++n) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                unsigned char* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
                const int cx = x % kCellW - kCellW / 2;
                const int cy = y % kCellH - kCellH / 2;
                const bool inside = cx * cx * 4 + cy * cy < 900 + (x / kCellW) * 40;
                p[0] = inside ? (unsigned char)(40 * n + y / 8) : 0;
                p[1] = inside ? (unsigned char)(x * 3 + n) : 0;
                p[2] = inside ? (unsigned char)(y / kCellH * 30) : 0;
                p[3] = inside ? 255 : 0;
            }
        }
        Image image;
        image.initWithRawData(pixels.data(), ssize_t(pixels.size()), width, height, 8);
        const std::string name = "sheet" + std::to_string(n) + ".png";
        if (!image.saveToFile(folder + name, false)) return {};
        table.add(kFirstId + n, kDirs, kFrames, [](int dir, int frame) {
            return FrameTableWriter::Cell{frame * kCellW, dir * kCellH, kCellW, kCellH, kCellW / 2, kCellH};
        });
        names.push_back(name);
    }
    if (!table.writeTo(folder + "sheets.bin")) return {};
    return names;
}

void BM_AvatarSheetsToRecords(benchmark::State& state)
{
    const bool requested = state.range(0) != 0;
    const std::string folder = "/tmp/bench_sheetload_" + std::to_string(::getpid()) + "/";
    const std::vector<std::string> names = writeSheets(folder);
    if (names.empty()) {
        state.SkipWithError("cannot write the sheets");
        return;
    }
    const std::vector<std::string> savedPaths = FileUtils::getInstance()->getSearchPaths();
    FileUtils::getInstance()->setSearchPaths({folder});
    BinManager::getInstance()->loadBiz(kType, "sheets.bin");
    Director* director = benchsupport::startHeadlessDirector();
    FileLoader loader;
    AnimResourceLoader::setCurrent(&loader);
    AnimateInfoCache* records = AnimateInfoCache::getInstance();

    double longestCpu = 0.0;
    double longestWall = 0.0;
    double totalCpu = 0.0;
    double frames = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        records->releaseUnused(false);
        director->getTextureCache()->removeAllTextures();
        state.ResumeTiming();
        bool asked = false;
        for (;;) {
            const double cpuStart = benchsupport::threadCpuMs();
            const auto wallStart = std::chrono::steady_clock::now();
            for (int n = 0; !asked && n < kSheets; ++n) {
                if (requested) {
                    records->requestAnimateInfo(names[size_t(n)], kType, kFirstId + n);
                } else {
                    records->createAnimateInfo(names[size_t(n)], kType, kFirstId + n, names[size_t(n)], "");
                }
            }
            asked = true;
            director->stepFrame(1.0f / 60.0f);
            const double cpu = benchsupport::threadCpuMs() - cpuStart;
            const double wall =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
            longestCpu = std::max(longestCpu, cpu);
            longestWall = std::max(longestWall, wall);
            totalCpu += cpu;
            frames += 1.0;
            if (std::all_of(names.begin(), names.end(),
                            [records](const std::string& name) { return records->contains(name); })) {
                break;
            }
            // The frame interval: the loader thread works between frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const double runs = double(std::max<int64_t>(1, state.iterations()));
    state.counters["longest_frame_ms"] = longestCpu;
    state.counters["longest_frame_wall_ms"] = longestWall;
    state.counters["main_thread_ms"] = totalCpu / runs;
    state.counters["frames_per_run"] = frames / runs;
    state.counters["target_ms"] = 20.0;

    records->releaseUnused(false);
    AnimResourceLoader::setCurrent(nullptr);
    Director::destroyInstance();
    FileUtils::getInstance()->setSearchPaths(savedPaths);
    FileUtils::getInstance()->removeDirectory(folder);
}

} // namespace

BENCHMARK(BM_AvatarSheetsToRecords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
