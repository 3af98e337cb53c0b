#include "xvfbdisplay.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {
// Only a guard against a server that hangs while starting.
constexpr int kStartTimeoutMs = 20000;
} // namespace

XvfbDisplay::XvfbDisplay()
{
    if (const char* display = std::getenv("DISPLAY")) {
        _hadDisplay = true;
        _previousDisplay = display;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        _error = "pipe failed";
        return;
    }
    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls are allowed.
    const std::string fdText = std::to_string(fds[1]);
    // -noreset: a server that resets when its last client leaves (a test
    // that closes its window and opens another) writes its number to the
    // display pipe again, whose reading end is closed by then, and dies.
    const char* argv[] = {"Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1280x720x24",
                          "-nolisten", "tcp", "-noreset", nullptr};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        _error = "fork failed";
        return;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::fcntl(fds[1], F_SETFD, 0);
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        ::execvp("Xvfb", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    _pid = pid;
    ::close(fds[1]);

    std::string number;
    bool done = false;
    while (!done) {
        pollfd p = {fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, kStartTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            _error = "Xvfb did not report a display in time";
            break;
        }
        char c = 0;
        const ssize_t n = ::read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            _error = "Xvfb exited before reporting a display (is it installed?)";
            break;
        }
        if (c == '\n') {
            done = !number.empty();
        } else if (c >= '0' && c <= '9') {
            number.push_back(c);
        }
    }
    ::close(fds[0]);
    if (!done) {
        stop();
        return;
    }
    _name = ":" + number;
    ::setenv("DISPLAY", _name.c_str(), 1);
}

XvfbDisplay::~XvfbDisplay()
{
    stop();
    if (_hadDisplay) {
        ::setenv("DISPLAY", _previousDisplay.c_str(), 1);
    } else {
        ::unsetenv("DISPLAY");
    }
}

void XvfbDisplay::stop()
{
    if (_pid <= 0) return;
    ::kill(_pid, SIGTERM);
    int status = 0;
    while (::waitpid(_pid, &status, 0) < 0 && errno == EINTR) {
    }
    _pid = -1;
    _name.clear();
}

} // namespace testsupport
