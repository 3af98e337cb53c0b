#pragma once
// The line a timed program leaves for the launch benchmarks: the monotonic
// clock in nanoseconds and its peak resident memory in kB, written to the
// file named by QUENMAR_LAUNCH_PROBE_FILE. The preloaded probe writes it at
// the first put of a frame; the minimal window writes it itself once its
// first swap has returned. Only system calls: the probe runs inside other
// programs' X calls.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace launchreport {

// The peak resident memory so far in kB, from /proc/self/status; 0 when unread.
inline long peakResidentKb()
{
    const int fd = open("/proc/self/status", O_RDONLY);
    if (fd < 0) return 0;
    char status[4096];
    const ssize_t got = read(fd, status, sizeof(status) - 1);
    close(fd);
    if (got <= 0) return 0;
    status[got] = '\0';
    const char* line = std::strstr(status, "VmHWM:");
    return line ? std::strtol(line + 6, nullptr, 10) : 0;
}

// Writes the line now; false when no file is named or it cannot be written.
inline bool write()
{
    const char* path = std::getenv("QUENMAR_LAUNCH_PROBE_FILE");
    if (!path) return false;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[64];
    const int length = std::snprintf(line, sizeof(line), "%lld %ld\n",
                                     static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, peakResidentKb());
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const bool written = length > 0 && ::write(fd, line, static_cast<size_t>(length)) == length;
    close(fd);
    return written;
}

} // namespace launchreport
