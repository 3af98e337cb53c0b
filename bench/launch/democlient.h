#pragma once
// What the demo benchmarks share: the built client started on the built demo
// folder with a fresh writable folder holding servers.plist (autoConnect), as
// scripts/run starts it headless, its output read line by line through a
// pipe, and figures of the running process read from /proc.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "launchtiming.h"

namespace democlient {

// A figure in kB of /proc/<pid>/<file> ("VmHWM:" of status, "Private_Dirty:"
// of smaps_rollup, ...) in MB; 0 when absent.
inline double procMb(pid_t pid, const std::string& file, const std::string& key)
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
inline double processCpuMs(pid_t pid)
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

// One client process on the demo; ended (SIGTERM, then SIGKILL) and its
// writable folder removed when the object goes.
class DemoProcess {
public:
    // Starts the client against the loopback servers with the extra
    // arguments and environment entries; check started().
    DemoProcess(uint16_t gamePort, const std::string& resourceUrl, const std::vector<std::string>& extraArgs = {},
                const std::vector<std::string>& extraEnv = {})
        : _writable("/tmp/bench_demo_" + std::to_string(::getpid()))
    {
        std::error_code ignored;
        std::filesystem::remove_all(_writable, ignored);
        std::filesystem::create_directories(_writable, ignored);
        std::ofstream(_writable + "/servers.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
            << "  <key>gameHost</key><string>127.0.0.1</string>\n"
            << "  <key>gamePort</key><integer>" << gamePort << "</integer>\n"
            << "  <key>resourceUrl</key><string>" << resourceUrl << "</string>\n"
            << "  <key>autoConnect</key><true/>\n</dict>\n</plist>\n";

        int pipeFds[2];
        if (pipe(pipeFds) != 0) return;
        std::vector<std::string> env = launchtiming::environmentWith(extraEnv);
        std::vector<char*> envp = launchtiming::pointersTo(env);
        std::vector<std::string> args = {QUENMAR_CLIENT,   "-workdir", std::string(QUENMAR_BINARY_DIR) + "/demo",
                                         "-writable-path", _writable,  "-resource-url",
                                         resourceUrl};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        std::vector<char*> argp = launchtiming::pointersTo(args);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        _startNs = launchtiming::monotonicNs();
        const int spawned = posix_spawn(&_pid, argp[0], &actions, nullptr, argp.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        if (spawned != 0) {
            _pid = 0;
            close(pipeFds[0]);
            return;
        }
        _fd = pipeFds[0];
    }

    ~DemoProcess()
    {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(_writable, ignored);
    }

    DemoProcess(const DemoProcess&) = delete;
    DemoProcess& operator=(const DemoProcess&) = delete;

    bool started() const { return _pid > 0; }
    pid_t pid() const { return _pid; }
    // Milliseconds since just before the process was started.
    double sinceStartMs() const { return static_cast<double>(launchtiming::monotonicNs() - _startNs) / 1e6; }
    // The last line the client wrote.
    const std::string& lastLine() const { return _last; }

    // Hands each line of output to `take` as it arrives, until `take` returns
    // true (then true), sinceStartMs() reaches untilMs or the client ends
    // its output (then false; see alive()).
    bool readLines(double untilMs, const std::function<bool(const std::string&)>& take)
    {
        std::string line;
        while (true) {
            while (nextLine(line)) {
                _last = line;
                if (take(line)) return true;
            }
            const double left = untilMs - sinceStartMs();
            if (!_alive || left <= 0.0) return false;
            pollfd p = {_fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left < 100.0 ? left + 1.0 : 100.0)) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(_fd, buffer, sizeof buffer);
            if (n <= 0) {
                _alive = false;
            } else {
                _pending.append(buffer, static_cast<size_t>(n));
            }
        }
    }

    // Whether the client's output is still open (it has not ended).
    bool alive() const { return _alive; }

    // Ends the client: SIGTERM, up to 5 s, then SIGKILL.
    void stop()
    {
        if (_pid <= 0) return;
        kill(_pid, SIGTERM);
        for (int i = 0; i < 50 && waitpid(_pid, nullptr, WNOHANG) == 0; ++i) {
            // Its output is drained meanwhile, so a full pipe does not hold it up.
            if (_alive) {
                readLines(sinceStartMs() + 100.0, [](const std::string&) { return false; });
            } else {
                usleep(100 * 1000);
            }
        }
        if (waitpid(_pid, nullptr, WNOHANG) == 0) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
        _pid = 0;
        close(_fd);
        _fd = -1;
    }

private:
    bool nextLine(std::string& line)
    {
        const size_t end = _pending.find('\n');
        if (end == std::string::npos) return false;
        line = _pending.substr(0, end);
        _pending.erase(0, end + 1);
        return true;
    }

    std::string _writable;
    pid_t _pid = 0;
    int _fd = -1;
    long long _startNs = 0;
    bool _alive = true;
    std::string _pending;
    std::string _last;
};

} // namespace democlient
