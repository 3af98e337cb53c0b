#pragma once
// A private X server for one test process. Xvfb picks a free display number
// itself (-displayfd) and tells it back, so tests running in parallel each
// get their own display. DISPLAY points at it while the object lives.

#include <string>
#include <sys/types.h>

namespace testsupport {

class XvfbDisplay {
public:
    // Starts Xvfb with a 1280x720 24-bit screen; check isRunning().
    XvfbDisplay();
    // Stops the server and restores the previous DISPLAY. Close every window
    // (and terminate GLFW) first.
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool isRunning() const { return _pid > 0 && !_name.empty(); }
    // ":<number>", or "" when the server did not start.
    const std::string& name() const { return _name; }
    // Why the server did not start.
    const std::string& error() const { return _error; }

private:
    void stop();

    pid_t _pid = -1;
    std::string _name;
    std::string _error;
    std::string _previousDisplay;
    bool _hadDisplay = false;
};

} // namespace testsupport
