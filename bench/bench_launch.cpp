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

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Launch {
    bool ok = false;
    double wallMs = 0.0;
    double cpuMs = 0.0;
};

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Starts the program with the probe preloaded and waits for it to end at its
// first present; not ok when it ended without one.
Launch timeLaunch(const std::vector<std::string>& argv)
{
    const std::string probeFile = "/tmp/bench_launch_" + std::to_string(::getpid()) + ".ns";
    std::remove(probeFile.c_str());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("LD_PRELOAD=", 0) != 0) env.push_back(entry);
    }
    env.push_back(std::string("LD_PRELOAD=") + QUENMAR_LAUNCH_PROBE);
    env.push_back("QUENMAR_LAUNCH_PROBE_FILE=" + probeFile);
    // A sanitised client wants its runtime first; the probe has no allocations to check.
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& arg : args) argp.push_back(arg.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Launch launch;
    const long long start = monotonicNs();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return launch;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return launch;
    long long presented = 0;
    std::ifstream in(probeFile);
    if (!(in >> presented) || presented < start) return launch;
    std::remove(probeFile.c_str());
    launch.ok = true;
    launch.wallMs = static_cast<double>(presented - start) / 1e6;
    launch.cpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return launch;
}

double median(std::vector<double> values)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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
            state.SkipWithError(floor.ok ? "the client ended without a frame" : "the minimal window ended without a frame");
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
