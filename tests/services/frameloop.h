#pragma once
// Drives the Director frame by frame until a condition holds or a real-time
// deadline passes; for tests that wait on network or audio threads. The
// deadline only ends a hung test, so it leaves room for a starved machine.

#include <chrono>
#include <functional>

#include "base/director.h"
#include "framestepping.h"

namespace services {

// Set while a frame runs, so callbacks can check they came through the frame.
inline bool& insideFrame()
{
    static bool inside = false;
    return inside;
}

inline void stepOneFrame(float dt = 1.0f / 60.0f)
{
    insideFrame() = true;
    cocos2d::Director::getInstance()->stepFrame(dt);
    insideFrame() = false;
}

inline bool stepUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(60))
{
    // Gives the worker threads the processor between frames.
    return testsupport::stepUntil([] { stepOneFrame(); }, done, deadline, std::chrono::milliseconds(2));
}

} // namespace services
