// Sixty seconds of the demo as a player sees it: the client executable on the
// built demo folder against the loopback game server (the demo session, in
// real time) and the loopback HTTP server, both in this process, with a
// fresh writable folder holding servers.plist (autoConnect), on an Xvfb of its
// own with a 1280x720 screen: what scripts/run starts headless. The client
// writes its frame-time record (-frame-times); the demo prints the number of
// its first world frame ("demo: world shown in frame N"), and play is timed
// from there. Each run gets an empty Mesa shader cache (MESA_SHADER_CACHE_DIR),
// so every shader variant the run meets is compiled in it, as on a player's
// first start.
//
// Figures per run, over the frames after the first world frame (a frame is
// the period from one draw pass's end to the next, as the record has it):
// frame_median_ms, frame_p99_ms, frame_max_ms, frames_over_50ms (target 0),
// p99_over_median (target 1.5), the main thread's CPU per frame
// (cpu_median_ms, cpu_p99_ms, cpu_max_ms), world_frames; the resident memory
// after the 60 s (vmrss_mb, target 150) and its peak (vmhwm_mb); the machine's
// load average at the end of the run (load_1m). The longest frames of each run
// go to standard error with their time since the world frame.
// Two runs by default (--benchmark_repetitions changes it).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/frameconfig.h"
#include "launch/democlient.h"
#include "launch/launchtiming.h"
#include "loopbackgame/demosession.h"
#include "loopbackgame/gameserver.h"
#include "loopbackhttp/httpserver.h"

namespace {

constexpr double kGiveUpMs = 60000.0;
constexpr double kPlayMs = 60000.0;
constexpr double kHitchMs = 50.0;
const char* const kWorldLine = "demo: world shown in frame ";

struct FrameLine {
    unsigned long frame = 0;
    double endMs = 0.0;
    double wallMs = 0.0;
    double cpuMs = 0.0;
};

// An X server of our own, as scripts/run starts one: it picks a free display
// number itself and tells it back (-displayfd).
class OwnXvfb {
public:
    OwnXvfb()
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fdText = std::to_string(fds[1]);
        // -noreset: between the runs no client is connected; a reset would
        // write to the display pipe, closed by then, and end the server.
        std::vector<std::string> args = {"Xvfb",        "-displayfd", fdText, "-screen",  "0",
                                         "1280x720x24", "-nolisten",  "tcp",  "-noreset"};
        std::vector<char*> argp = launchtiming::pointersTo(args);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&_pid, "Xvfb", &actions, nullptr, argp.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            _pid = 0;
            close(fds[0]);
            return;
        }
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) _display = ":" + number;
    }
    ~OwnXvfb()
    {
        if (_pid <= 0) return;
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
    }
    OwnXvfb(const OwnXvfb&) = delete;
    OwnXvfb& operator=(const OwnXvfb&) = delete;

    // ":<number>", "" when the server did not start.
    const std::string& display() const { return _display; }

private:
    pid_t _pid = 0;
    std::string _display;
};

std::vector<FrameLine> readRecord(const std::string& path)
{
    std::vector<FrameLine> frames;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty() || text[0] == '#') continue;
        std::istringstream fields(text);
        FrameLine line;
        if (fields >> line.frame >> line.endMs >> line.wallMs >> line.cpuMs) frames.push_back(line);
    }
    return frames;
}

// The value at the nearest rank of a percentile (0..100) of unsorted values.
double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

double loadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = 0.0;
    in >> load;
    return load;
}

void BM_DemoPlaySixtySeconds(benchmark::State& state)
{
    OwnXvfb xvfb;
    if (xvfb.display().empty()) {
        state.SkipWithError("Xvfb cannot start (is it installed?)");
        return;
    }
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    loopback::GameServer game(FrameConfig::DEFAULT_KEY, {2, 0, 3, 1});
    game.setScript(loopback::DemoSession::script());
    loopback::HttpServer http;
    if (!game.start() || !http.start()) {
        state.SkipWithError("the loopback servers cannot start");
        return;
    }
    http.serveFolder(std::string(QUENMAR_BINARY_DIR) + "/demo/http");
    const std::string base = "/tmp/bench_demoplay_" + std::to_string(::getpid());
    const std::string record = base + ".frames";
    const std::string shaderCache = base + ".shadercache";

    for (auto _ : state) {
        std::error_code ignored;
        std::filesystem::remove(record, ignored);
        std::filesystem::remove_all(shaderCache, ignored);
        democlient::DemoProcess client(game.port(), http.url("/"), {"-frame-times", record},
                                       {"MESA_SHADER_CACHE_DIR=" + shaderCache});
        if (!client.started()) {
            state.SkipWithError("the client cannot be started");
            break;
        }
        unsigned long worldFrame = 0;
        double worldAtMs = 0.0;
        client.readLines(kGiveUpMs, [&](const std::string& line) {
            const size_t at = line.find(kWorldLine);
            if (at == std::string::npos) return false;
            worldFrame = std::strtoul(line.c_str() + at + std::strlen(kWorldLine), nullptr, 10);
            worldAtMs = client.sinceStartMs();
            return true;
        });
        if (worldAtMs == 0.0) {
            const std::string error = "no world frame within a minute; the last line: " + client.lastLine();
            state.SkipWithError(error.c_str());
            break;
        }
        client.readLines(worldAtMs + kPlayMs, [](const std::string&) { return false; });
        if (!client.alive()) {
            const std::string error = "the client ended while playing; its last line: " + client.lastLine();
            state.SkipWithError(error.c_str());
            break;
        }
        const double rssMb = democlient::procMb(client.pid(), "status", "VmRSS:");
        const double hwmMb = democlient::procMb(client.pid(), "status", "VmHWM:");
        client.stop();

        std::vector<FrameLine> frames = readRecord(record);
        frames.erase(std::remove_if(frames.begin(), frames.end(),
                                    [worldFrame](const FrameLine& f) { return f.frame <= worldFrame; }),
                     frames.end());
        if (frames.empty()) {
            state.SkipWithError("the frame-time record holds no frame after the world frame");
            break;
        }
        std::vector<double> walls, cpus;
        for (const FrameLine& f : frames) {
            walls.push_back(f.wallMs);
            cpus.push_back(f.cpuMs);
        }
        const double median = percentile(walls, 50.0);
        const double p99 = percentile(walls, 99.0);
        state.counters["frame_median_ms"] = median;
        state.counters["frame_p99_ms"] = p99;
        state.counters["frame_max_ms"] = *std::max_element(walls.begin(), walls.end());
        state.counters["frames_over_50ms"] =
            static_cast<double>(std::count_if(walls.begin(), walls.end(), [](double w) { return w > kHitchMs; }));
        state.counters["p99_over_median"] = median > 0.0 ? p99 / median : 0.0;
        state.counters["cpu_median_ms"] = percentile(cpus, 50.0);
        state.counters["cpu_p99_ms"] = percentile(cpus, 99.0);
        state.counters["cpu_max_ms"] = *std::max_element(cpus.begin(), cpus.end());
        state.counters["world_frames"] = static_cast<double>(frames.size());
        state.counters["vmrss_mb"] = rssMb;
        state.counters["vmhwm_mb"] = hwmMb;
        state.counters["target_mb"] = 150.0;
        state.counters["load_1m"] = loadAverage();

        const double worldEndMs = frames.front().endMs - frames.front().wallMs;
        std::sort(frames.begin(), frames.end(),
                  [](const FrameLine& a, const FrameLine& b) { return a.wallMs > b.wallMs; });
        std::fprintf(stderr, "bench_demoplay: world frame %lu; longest frames (s after it: wall/cpu ms):", worldFrame);
        for (size_t i = 0; i < frames.size() && i < 8; ++i) {
            std::fprintf(stderr, " %.1f: %.1f/%.1f", (frames[i].endMs - worldEndMs) / 1000.0, frames[i].wallMs,
                         frames[i].cpuMs);
        }
        std::fprintf(stderr, "\n");
        std::filesystem::remove(record, ignored);
        std::filesystem::remove_all(shaderCache, ignored);
    }
    game.stop();
    http.stop();
}

} // namespace

BENCHMARK(BM_DemoPlaySixtySeconds)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
