#pragma once
// Steps frames until a condition holds, for tests that wait on network or
// audio threads. The real-time deadline only ends a hung test.

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

// Between steps the other threads get the processor: a yield, or a pause of
// the given length.
inline bool stepUntil(const std::function<void()>& step, const std::function<bool()>& done,
                      std::chrono::milliseconds deadline,
                      std::chrono::milliseconds pause = std::chrono::milliseconds(0))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        step();
        if (done()) return true;
        if (pause.count() > 0) {
            std::this_thread::sleep_for(pause);
        } else {
            std::this_thread::yield();
        }
    }
    return done();
}

} // namespace testsupport
