#pragma once
// Drives the Director frame by frame until a condition holds or a real-time
// deadline passes; for tests that wait on network or audio threads.

#include <chrono>
#include <functional>
#include <thread>

#include "base/director.h"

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

inline bool stepUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(15))
{
    auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        stepOneFrame();
        if (done()) return true;
        // Gives the worker threads the processor between frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

} // namespace services
