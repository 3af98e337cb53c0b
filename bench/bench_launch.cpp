// Launch to first frame: from just before the process is started to its first
// presented frame, for the client on the demo and for a minimal GL window
// (GLFW + GLEW, one clear, one swap: the platform's floor), started in turns
// under the display in DISPLAY (run it under `xvfb-run -a`). A preloaded probe
// (launchprobe) notes the time of the first present and ends the process.
// Target: the client's own share, client minus floor, at most 150 ms.
// Figures (medians over the iterations): minimal_window_ms, client_ms,
// client_share_ms, and the CPU each process used up to its first frame
// (minimal_window_cpu_ms, client_cpu_ms; all its threads).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "launch/launchtiming.h"

using launchtiming::Launch;
using launchtiming::median;

namespace {

Launch timeLaunch(const std::vector<std::string>& argv) { return launchtiming::timeLaunch(argv, QUENMAR_LAUNCH_PROBE); }

void BM_LaunchToFirstFrame(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs a display: run under xvfb-run -a");
        return;
    }
    const std::string writable = "/tmp/bench_launch_writable_" + std::to_string(::getpid());
    const std::vector<std::string> client = {QUENMAR_CLIENT, "-workdir", QUENMAR_DEMO_DIR, "-writable-path", writable};
    const std::vector<std::string> minimal = {QUENMAR_MINIMAL_WINDOW};
    // One unmeasured start of each: the first start reads the libraries from disk.
    timeLaunch(minimal);
    timeLaunch(client);

    std::vector<double> minimalMs, clientMs, shareMs, minimalCpu, clientCpu;
    for (auto _ : state) {
        const Launch floor = timeLaunch(minimal);
        const Launch full = timeLaunch(client);
        if (!floor.ok || !full.ok) {
            state.SkipWithError(floor.ok ? "the client ended without a frame"
                                         : "the minimal window ended without a frame");
            break;
        }
        minimalMs.push_back(floor.wallMs);
        clientMs.push_back(full.wallMs);
        shareMs.push_back(full.wallMs - floor.wallMs);
        minimalCpu.push_back(floor.cpuMs);
        clientCpu.push_back(full.cpuMs);
    }
    state.counters["minimal_window_ms"] = median(minimalMs);
    state.counters["client_ms"] = median(clientMs);
    state.counters["client_share_ms"] = median(shareMs);
    state.counters["target_ms"] = 150.0;
    state.counters["minimal_window_cpu_ms"] = median(minimalCpu);
    state.counters["client_cpu_ms"] = median(clientCpu);
}

} // namespace

BENCHMARK(BM_LaunchToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(9);
