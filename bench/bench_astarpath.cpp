// The path finder's worst case: a 512 x 512-cell map of serpentine walls
// (every other row-pair a wall with one gap at alternating ends), searched
// corner to corner, so nearly every open cell is expanded. Beside it the same
// map searched by a textbook A* (binary heap, octile estimate, fresh arrays
// per search) over the same walkability read. The figures to read are cpu_ms
// per search (main-thread CPU time) against target_ms, with wall_ms and steps
// beside them, and times_faster (the textbook's CPU time over the finder's)
// against times_faster_target.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "benchsupport.h"
#include "cocos2d.h"
#include "core/systemutil.h"
#include "mapfilewriter.h"
#include "net/netclient.h"
#include "world/astarpath.h"
#include "world/pixesmap.h"

namespace {

constexpr uint16_t kSide = 512;

// Walls on every fourth row, open but for one cell at the left or right end.
PixesMap* installSerpentine()
{
    std::vector<uint8_t> cells(size_t(kSide) * kSide, 0);
    for (int y = 2; y < kSide; y += 4) {
        const int gap = (y / 4) % 2 == 0 ? kSide - 1 : 0;
        for (int x = 0; x < kSide; ++x) {
            if (x != gap) cells[size_t(y) * kSide + size_t(x)] = 1;
        }
    }
    const std::string bytes = MapFileWriter(kSide, kSide, MapFileWriter::runsOf(cells)).bytes();
    auto map = std::make_unique<PixesMap>();
    if (!map->loadMapData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) return nullptr;
    PixesMap* raw = map.get();
    NetClient::getInstance()->changeMap(map.release());
    return raw;
}

// Textbook A*: open set in a binary heap keyed by g + h, closed set and
// costs in arrays allocated for each search, over the same walkability read
// as the client's finder. Returns the number of steps.
int textbookAstar(PixesMap* map, int fx, int fy, int tx, int ty)
{
    const PixesMap::BlockView blocks = map->blockView();
    const int w = map->LogicWidth();
    const size_t cells = size_t(w) * size_t(map->LogicHeight());
    std::vector<int> g(cells, -1);
    std::vector<int> parent(cells, -1);
    std::vector<char> closed(cells, 0);
    auto estimate = [&](int x, int y) {
        const int dx = std::abs(x - tx);
        const int dy = std::abs(y - ty);
        return 10 * (dx + dy) - 6 * std::min(dx, dy);
    };
    using Entry = std::pair<int, int>; // (f, cell)
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    const int start = fy * w + fx;
    const int goal = ty * w + tx;
    g[size_t(start)] = 0;
    open.emplace(estimate(fx, fy), start);
    while (!open.empty()) {
        const int cell = open.top().second;
        open.pop();
        if (closed[size_t(cell)]) continue;
        closed[size_t(cell)] = 1;
        if (cell == goal) break;
        const int x = cell % w;
        const int y = cell / w;
        for (int d = 0; d < 8; ++d) {
            const int nx = x + SystemUtil::DIR_DX[d];
            const int ny = y + SystemUtil::DIR_DY[d];
            if (blocks.blocked(unsigned(nx), unsigned(ny))) continue;
            const int next = ny * w + nx;
            const int cost = g[size_t(cell)] + ((d & 1) ? 14 : 10);
            if (closed[size_t(next)] || (g[size_t(next)] >= 0 && g[size_t(next)] <= cost)) continue;
            g[size_t(next)] = cost;
            parent[size_t(next)] = cell;
            open.emplace(cost + estimate(nx, ny), next);
        }
    }
    int steps = 0;
    for (int at = goal; parent[size_t(at)] >= 0; at = parent[size_t(at)]) ++steps;
    return steps;
}

int textbookCornerToCorner(PixesMap* map) { return textbookAstar(map, 0, 0, kSide - 1, kSide - 1); }

// Runs search once per iteration on the serpentine map; returns the mean
// main-thread CPU milliseconds of a search, also printed with wall_ms and
// steps. With a comparison given, that search is timed afterwards on the
// same map and printed as its mean CPU time and how many times slower it is.
template <typename Search>
void runSearches(benchmark::State& state, Search search, int (*comparison)(PixesMap*) = nullptr)
{
    cocos2d::Log::setConsoleEcho(false);
    benchsupport::startHeadlessDirector();
    PixesMap* map = installSerpentine();
    if (!map) {
        state.SkipWithError("the map did not load");
        return;
    }
    benchsupport::Stopwatch watch;
    int steps = 0;
    for (auto _ : state) {
        watch.start();
        steps = search(map);
        watch.stop();
    }
    const double runs = double(state.iterations());
    const double cpuMs = runs > 0 ? watch.cpuMs() / runs : 0.0;
    state.counters["cpu_ms"] = cpuMs;
    state.counters["wall_ms"] = runs > 0 ? watch.wallMs() / runs : 0.0;
    state.counters["steps"] = double(steps);
    if (comparison) {
        constexpr int kComparisonRuns = 10;
        benchsupport::Stopwatch other;
        for (int i = 0; i < kComparisonRuns; ++i) {
            other.start();
            benchmark::DoNotOptimize(comparison(map));
            other.stop();
        }
        const double otherMs = other.cpuMs() / kComparisonRuns;
        state.counters["textbook_cpu_ms"] = otherMs;
        state.counters["times_faster"] = cpuMs > 0 ? otherMs / cpuMs : 0.0;
        state.counters["times_faster_target"] = 3.0;
    }
    NetClient::getInstance()->changeMap(nullptr);
    cocos2d::Director::destroyInstance();
}

void BM_AstarPathWorst512(benchmark::State& state)
{
    AstarPath finder;
    runSearches(
        state,
        [&finder](PixesMap*) {
            const bool found = finder.findPath(cocos2d::Vec2(0, 0), cocos2d::Vec2(kSide - 1, kSide - 1));
            return found ? finder.getLeftStepNum() : -1;
        },
        textbookCornerToCorner);
    state.counters["target_ms"] = 5.0;
}

void BM_TextbookAstar512(benchmark::State& state) { runSearches(state, textbookCornerToCorner); }

} // namespace

BENCHMARK(BM_AstarPathWorst512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextbookAstar512)->Unit(benchmark::kMillisecond);
