// The demo's launch to first world frame and its resident memory: the client
// started on the built demo folder against the loopback game server (the demo
// session, in real time) and the loopback HTTP server (the served map, tiles
// and minimap), both in this process, with a fresh writable folder holding
// servers.plist (autoConnect), as scripts/run starts it. The time runs from
// just before the process is started to its "demo: world shown" line (the
// first frame after the map was entered: connect, enter the map, fetch the
// map file and the tiles in view). The minimal GL window beside it, at the
// demo's window size, gives the platform's floor. The line comes after the
// world frame was presented, so the floor is taken to the same point: the
// minimal window's first swap returned (minimal_presented_ms). That includes
// the X server's work on a window's first present, which under Xvfb here is
// 20-30 ms of copying into pages it has not touched yet; every program with a
// window pays it once. minimal_window_ms is the floor of bench_launch, taken
// when the first frame is handed to the server. Run it under `xvfb-run -a`.
// Targets: the demo's own share, world frame minus the presented floor, at
// most 150 ms; resident memory at most 150 MB.
// Figures (medians over the iterations): minimal_window_ms,
// minimal_presented_ms, demo_title_ms, demo_connected_ms, demo_world_ms,
// demo_share_ms, demo_cpu_ms (all the client's threads up to the world
// frame), and in MB the peak and current resident memory at the world frame
// (vmhwm_world_mb, vmrss_world_mb) and after three more seconds of play
// (vmhwm_mb, vmrss_mb, and private_mb: the pages this process alone holds,
// so without shared library pages such as those of the LLVM that Mesa's
// software rasteriser under Xvfb maps in); beside them the minimal window's
// peak at its first frame (minimal_window_vmhwm_mb: a GL window that has
// drawn one clear).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/frameconfig.h"
#include "launch/democlient.h"
#include "launch/launchtiming.h"
#include "loopbackgame/demosession.h"
#include "loopbackgame/gameserver.h"
#include "loopbackhttp/httpserver.h"

using democlient::procMb;
using launchtiming::median;

namespace {

const std::string kDemoDir = std::string(QUENMAR_BINARY_DIR) + "/demo";
constexpr double kGiveUpMs = 60000.0;
constexpr double kPlayMs = 3000.0;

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

// One start of the client on the demo with a fresh writable folder, until
// kPlayMs after its world frame; then it is ended.
DemoRun runDemo(uint16_t gamePort, const std::string& resourceUrl)
{
    DemoRun run;
    democlient::DemoProcess client(gamePort, resourceUrl);
    if (!client.started()) return (run.error = "the client cannot be started", run);
    const pid_t pid = client.pid();
    client.readLines(kGiveUpMs, [&](const std::string& line) {
        if (run.titleMs == 0.0 && line.find("demo: title screen shown") != std::string::npos) {
            run.titleMs = client.sinceStartMs();
        } else if (run.connectedMs == 0.0 && line.find("demo: connected") != std::string::npos) {
            run.connectedMs = client.sinceStartMs();
        } else if (line.find("demo: world shown") != std::string::npos) {
            run.worldMs = client.sinceStartMs();
            run.cpuMs = democlient::processCpuMs(pid);
            run.hwmWorldMb = procMb(pid, "status", "VmHWM:");
            run.rssWorldMb = procMb(pid, "status", "VmRSS:");
            return true;
        }
        return false;
    });
    if (run.worldMs > 0.0) {
        client.readLines(client.sinceStartMs() + kPlayMs, [](const std::string&) { return false; });
        run.hwmMb = procMb(pid, "status", "VmHWM:");
        run.rssMb = procMb(pid, "status", "VmRSS:");
        run.privateMb = procMb(pid, "smaps_rollup", "Private_Clean:") + procMb(pid, "smaps_rollup", "Private_Dirty:");
        if (!client.alive()) run.error = "the client ended while playing; its last line: " + client.lastLine();
    } else {
        run.error = client.alive()
                        ? "no \"demo: world shown\" line within a minute; the last line: " + client.lastLine()
                        : "the client ended before its world frame; its last line: " + client.lastLine();
    }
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
    // The demo's window size (its config.json).
    const std::vector<std::string> minimal = {QUENMAR_MINIMAL_WINDOW, "1136x640"};
    // One unmeasured start of each: the first start reads the libraries from disk.
    launchtiming::timeLaunch(minimal, QUENMAR_LAUNCH_PROBE);
    runDemo(game.port(), http.url("/"));

    std::vector<double> floorMs, presentedMs, floorMb, titleMs, connectedMs, worldMs, shareMs, cpuMs, hwmWorld,
        rssWorld, hwm, rss, own;
    for (auto _ : state) {
        const launchtiming::Launch floor = launchtiming::timeLaunch(minimal, QUENMAR_LAUNCH_PROBE);
        const launchtiming::Launch presented = launchtiming::timeLaunch(minimal, "");
        const DemoRun demo = runDemo(game.port(), http.url("/"));
        if (!floor.ok || !presented.ok || !demo.error.empty()) {
            state.SkipWithError(floor.ok && presented.ok ? demo.error.c_str()
                                                         : "the minimal window ended without a frame");
            break;
        }
        floorMs.push_back(floor.wallMs);
        presentedMs.push_back(presented.wallMs);
        floorMb.push_back(floor.peakMb);
        titleMs.push_back(demo.titleMs);
        connectedMs.push_back(demo.connectedMs);
        worldMs.push_back(demo.worldMs);
        shareMs.push_back(demo.worldMs - presented.wallMs);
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
    state.counters["minimal_presented_ms"] = median(presentedMs);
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
