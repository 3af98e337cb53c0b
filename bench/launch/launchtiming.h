#pragma once
// What the launch benchmarks share: the monotonic clock, a median, and the
// timed start of a program with the launch probe preloaded, which notes the
// first present and ends the program there.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace launchtiming {

struct Launch {
    bool ok = false;
    double wallMs = 0.0;
    double cpuMs = 0.0;
    // Peak resident memory up to the first present (0 when the probe could not read it).
    double peakMb = 0.0;
};

inline long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

inline double median(std::vector<double> values)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The environment of this process without LD_PRELOAD, plus extra entries.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("LD_PRELOAD=", 0) != 0) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Pointers into the strings for exec, null-terminated; the strings must outlive them.
inline std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts the program with the probe preloaded and waits for it to end at its
// first present; not ok when it ended without one. With no probe library the
// program writes its launch line itself (the minimal window does, after its
// first swap).
inline Launch timeLaunch(const std::vector<std::string>& argv, const std::string& probeLibrary)
{
    const std::string probeFile = "/tmp/bench_launch_" + std::to_string(::getpid()) + ".ns";
    std::remove(probeFile.c_str());
    std::vector<std::string> extra = {"QUENMAR_LAUNCH_PROBE_FILE=" + probeFile};
    if (!probeLibrary.empty()) {
        extra.push_back("LD_PRELOAD=" + probeLibrary);
        // A sanitised client wants its runtime first; the probe has no
        // allocations to check.
        extra.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    }
    std::vector<std::string> env = environmentWith(extra);
    std::vector<char*> envp = pointersTo(env);
    std::vector<std::string> args = argv;
    std::vector<char*> argp = pointersTo(args);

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
    long peakKb = 0;
    if (in >> peakKb) launch.peakMb = static_cast<double>(peakKb) / 1024.0;
    std::remove(probeFile.c_str());
    launch.ok = true;
    launch.wallMs = static_cast<double>(presented - start) / 1e6;
    launch.cpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return launch;
}

} // namespace launchtiming
