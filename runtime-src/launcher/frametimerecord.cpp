/*
 * Samples two clocks after each draw pass and writes the differences to a text file. start opens
 * the file and builds the record; the constructor takes the first samples and subscribes to the
 * Director's event, which then drives recordFrame until the destructor unsubscribes. Both clock
 * readings are kept between frames as the base of the next difference.
 */
#include "launcher/frametimerecord.h"

#include <time.h>

#include <cerrno>
#include <cstring>

#include "cocos2d.h"

namespace {

double clockMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

} // namespace

std::unique_ptr<FrameTimeRecord> FrameTimeRecord::start(const std::string& path)
{
    FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "w");
    if (!file) {
        // An empty path never reaches fopen, so errno would hold some unrelated earlier error.
        cocos2d::log("FrameTimeRecord::start: cannot write %s: %s", path.c_str(),
                     path.empty() ? "no file named" : std::strerror(errno));
        return nullptr;
    }
    std::unique_ptr<FrameTimeRecord> record(new FrameTimeRecord(file));
    std::fputs("# frame end_monotonic_ms wall_ms main_thread_cpu_ms\n", file);
    std::fflush(file);
    return record;
}

FrameTimeRecord::FrameTimeRecord(FILE* file)
    : _file(file), _lastWallMs(clockMs(CLOCK_MONOTONIC)), _lastCpuMs(clockMs(CLOCK_THREAD_CPUTIME_ID))
{
    _dispatcher = cocos2d::Director::getInstance()->getEventDispatcher();
    _dispatcher->retain();
    _listener = _dispatcher->addCustomEventListener(cocos2d::Director::EVENT_AFTER_DRAW,
                                                    [this](cocos2d::EventCustom*) { recordFrame(); });
    if (_listener) _listener->retain();
}

FrameTimeRecord::~FrameTimeRecord()
{
    if (_listener) {
        // The listener's lambda captures this, so it must be gone before the object is.
        _dispatcher->removeEventListener(_listener);
        _listener->release();
    }
    _dispatcher->release();
}

void FrameTimeRecord::recordFrame()
{
    const double wall = clockMs(CLOCK_MONOTONIC);
    // This clock counts the calling thread only, so construction and recording must share one
    // thread.
    const double cpu = clockMs(CLOCK_THREAD_CPUTIME_ID);
    std::fprintf(_file.get(), "%u %.3f %.3f %.3f\n", cocos2d::Director::getInstance()->getTotalFrames(), wall,
                 wall - _lastWallMs, cpu - _lastCpuMs);
    std::fflush(_file.get());
    _lastWallMs = wall;
    _lastCpuMs = cpu;
    ++_frames;
}
