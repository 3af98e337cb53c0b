// The demo's launch to first world frame and its resident memory: the client
// started on the built demo folder against the loopback game server (the demo
// session, in real time) and the loopback HTTP server (the served map, tiles
// and minimap), both in this process, with a fresh writable folder holding
// servers.plist (autoConnect), as scripts/run starts it. The time runs from
// just before the process is started to its "demo: world shown" line (the
// first frame after the map was entered: connect, enter the map, fetch the
// map file and the tiles in view). The minimal GL window beside it gives the
// platform's floor, as in bench_launch. Run it under `xvfb-run -a`.
// Targets: the demo's own share, world frame minus floor, at most 150 ms;
// resident memory at most 150 MB.
// Figures (medians over the iterations): minimal_window_ms, demo_title_ms,
// demo_connected_ms, demo_world_ms, demo_share_ms, demo_cpu_ms (all the
// client's threads up to the world frame), and in MB the peak and current
// resident memory at the world frame (vmhwm_world_mb, vmrss_world_mb) and
// after three more seconds of play (vmhwm_mb, vmrss_mb, and private_mb: the
// pages this process alone holds, so without shared library pages such as
// those of the LLVM that Mesa's software rasteriser under Xvfb maps in);
// beside them the minimal window's peak at its first frame
// (minimal_window_vmhwm_mb: a GL window that has drawn one clear).

#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/frameconfig.h"
#include "launch/launchtiming.h"
#include "loopbackgame/demosession.h"
#include "loopbackgame/gameserver.h"
#include "loopbackhttp/httpserver.h"

using launchtiming::median;
using launchtiming::monotonicNs;

namespace {

const std::string kDemoDir = std::string(QUENMAR_BINARY_DIR) + "/demo";
constexpr int kGiveUpMs = 60000;
constexpr int kPlayMs = 3000;

struct DemoRun {
    std::string error; // empty when the run reached its world frame
    double titleMs = 0.0;
    double connectedMs = 0.0;
    double worldMs = 0.0;
    double cpuMs = 0.0;
    double hwmWorldMb = 0.0;
    double rssWorldMb = 0.0;
    double hwmMb = 0.0;
    double rssMb = 0.0;
    double privateMb = 0.0;
};

// A figure in kB of /proc/<pid>/<file> ("VmHWM:" of status, "Private_Dirty:"
// of smaps_rollup, ...) in MB; 0 when absent.
double procMb(pid_t pid, const std::string& file, const std::string& key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) continue;
        std::istringstream fields(line.substr(key.size()));
        double kb = 0.0;
        fields >> kb;
        return kb / 1024.0;
    }
    return 0.0;
}

// User and system time of every thread of the process so far.
double processCpuMs(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces: the fields start after its ')'.
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) return 0.0;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    double ticks = 0.0;
    // utime and stime are fields 14 and 15; the first one here is field 3.
    for (int i = 3; i <= 15 && (fields >> field); ++i) {
        if (i >= 14) ticks += std::atof(field.c_str());
    }
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The client's output, line by line as it arrives.
class OutputReader {
public:
    explicit OutputReader(int fd) : _fd(fd) {}

    // Waits up to ms for output; false at the end of it (the client ended).
    bool read(int ms)
    {
        pollfd p = {_fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return true;
        char buffer[4096];
        const ssize_t n = ::read(_fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        _pending.append(buffer, static_cast<size_t>(n));
        return true;
    }

    // The next whole line, if one has arrived.
    bool nextLine(std::string& line)
    {
        const size_t end = _pending.find('\n');
        if (end == std::string::npos) return false;
        line = _pending.substr(0, end);
        _pending.erase(0, end + 1);
        return true;
    }

private:
    int _fd;
    std::string _pending;
};

void writeServers(const std::string& folder, uint16_t gamePort, const std::string& resourceUrl)
{
    std::ofstream(folder + "/servers.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        << "  <key>gameHost</key><string>127.0.0.1</string>\n"
        << "  <key>gamePort</key><integer>" << gamePort << "</integer>\n"
        << "  <key>resourceUrl</key><string>" << resourceUrl << "</string>\n"
        << "  <key>autoConnect</key><true/>\n</dict>\n</plist>\n";
}

// One start of the client on the demo with a fresh writable folder, until
// kPlayMs after its world frame; then it is ended.
DemoRun runDemo(uint16_t gamePort, const std::string& resourceUrl)
{
    DemoRun run;
    const std::string writable = "/tmp/bench_demolaunch_" + std::to_string(::getpid());
    std::error_code ignored;
    std::filesystem::remove_all(writable, ignored);
    std::filesystem::create_directories(writable, ignored);
    writeServers(writable, gamePort, resourceUrl);

    int pipeFds[2];
    if (pipe(pipeFds) != 0) return (run.error = "no pipe", run);
    std::vector<std::string> env = launchtiming::environmentWith({});
    std::vector<char*> envp = launchtiming::pointersTo(env);
    std::vector<std::string> args = {QUENMAR_CLIENT, "-workdir",      kDemoDir,   "-writable-path",
                                     writable,       "-resource-url", resourceUrl};
    std::vector<char*> argp = launchtiming::pointersTo(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const long long start = monotonicNs();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return (run.error = "the client cannot be started", run);
    }

    const auto sinceStart = [start] { return static_cast<double>(monotonicNs() - start) / 1e6; };
    OutputReader output(pipeFds[0]);
    std::string line, last;
    bool alive = true;
    while (alive && run.worldMs == 0.0 && sinceStart() < kGiveUpMs) {
        alive = output.read(100);
        while (output.nextLine(line)) {
            last = line;
            if (run.titleMs == 0.0 && line.find("demo: title screen shown") != std::string::npos) {
                run.titleMs = sinceStart();
            } else if (run.connectedMs == 0.0 && line.find("demo: connected") != std::string::npos) {
                run.connectedMs = sinceStart();
            } else if (line.find("demo: world shown") != std::string::npos) {
                run.worldMs = sinceStart();
                run.cpuMs = processCpuMs(pid);
                run.hwmWorldMb = procMb(pid, "status", "VmHWM:");
                run.rssWorldMb = procMb(pid, "status", "VmRSS:");
                break;
            }
        }
    }
    if (run.worldMs > 0.0) {
        const double playEnd = sinceStart() + kPlayMs;
        while (alive && sinceStart() < playEnd) {
            alive = output.read(100);
            while (output.nextLine(line)) last = line;
        }
        run.hwmMb = procMb(pid, "status", "VmHWM:");
        run.rssMb = procMb(pid, "status", "VmRSS:");
        run.privateMb = procMb(pid, "smaps_rollup", "Private_Clean:") + procMb(pid, "smaps_rollup", "Private_Dirty:");
        if (!alive) run.error = "the client ended while playing; its last line: " + last;
    } else {
        run.error = alive ? "no \"demo: world shown\" line within a minute; the last line: " + last
                          : "the client ended before its world frame; its last line: " + last;
    }
    kill(pid, SIGTERM);
    for (int i = 0; i < 50 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) output.read(100);
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(pipeFds[0]);
    std::filesystem::remove_all(writable, ignored);
    return run;
}

void BM_DemoLaunchToWorldFrame(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs a display: run under xvfb-run -a");
        return;
    }
    loopback::GameServer game(FrameConfig::DEFAULT_KEY, {2, 0, 3, 1});
    game.setScript(loopback::DemoSession::script());
    loopback::HttpServer http;
    if (!game.start() || !http.start()) {
        state.SkipWithError("the loopback servers cannot start");
        return;
    }
    http.serveFolder(kDemoDir + "/http");
    const std::vector<std::string> minimal = {QUENMAR_MINIMAL_WINDOW};
    // One unmeasured start of each: the first start reads the libraries from disk.
    launchtiming::timeLaunch(minimal, QUENMAR_LAUNCH_PROBE);
    runDemo(game.port(), http.url("/"));

    std::vector<double> floorMs, floorMb, titleMs, connectedMs, worldMs, shareMs, cpuMs, hwmWorld, rssWorld, hwm, rss,
        own;
    for (auto _ : state) {
        const launchtiming::Launch floor = launchtiming::timeLaunch(minimal, QUENMAR_LAUNCH_PROBE);
        const DemoRun demo = runDemo(game.port(), http.url("/"));
        if (!floor.ok || !demo.error.empty()) {
            state.SkipWithError(floor.ok ? demo.error.c_str() : "the minimal window ended without a frame");
            break;
        }
        floorMs.push_back(floor.wallMs);
        floorMb.push_back(floor.peakMb);
        titleMs.push_back(demo.titleMs);
        connectedMs.push_back(demo.connectedMs);
        worldMs.push_back(demo.worldMs);
        shareMs.push_back(demo.worldMs - floor.wallMs);
        cpuMs.push_back(demo.cpuMs);
        hwmWorld.push_back(demo.hwmWorldMb);
        rssWorld.push_back(demo.rssWorldMb);
        hwm.push_back(demo.hwmMb);
        rss.push_back(demo.rssMb);
        own.push_back(demo.privateMb);
    }
    game.stop();
    http.stop();
    state.counters["minimal_window_ms"] = median(floorMs);
    state.counters["demo_title_ms"] = median(titleMs);
    state.counters["demo_connected_ms"] = median(connectedMs);
    state.counters["demo_world_ms"] = median(worldMs);
    state.counters["demo_share_ms"] = median(shareMs);
    state.counters["target_ms"] = 150.0;
    state.counters["demo_cpu_ms"] = median(cpuMs);
    state.counters["private_mb"] = median(own);
    state.counters["minimal_window_vmhwm_mb"] = median(floorMb);
    state.counters["vmhwm_world_mb"] = median(hwmWorld);
    state.counters["vmrss_world_mb"] = median(rssWorld);
    state.counters["vmhwm_mb"] = median(hwm);
    state.counters["vmrss_mb"] = median(rss);
    state.counters["target_mb"] = 150.0;
}

} // namespace

BENCHMARK(BM_DemoLaunchToWorldFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
