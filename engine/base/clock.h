#pragma once
// The one clock source of the engine and the game. It reads the real wall
// clock unless a test has switched it to manual time, which then only moves
// when the test sets or advances it.

#include <cstdint>
#include <sys/time.h>

namespace cocos2d {

class Clock {
public:
    // Microseconds since the Unix epoch.
    static int64_t nowMicros();
    static double nowSeconds() { return static_cast<double>(nowMicros()) / 1e6; }

    // Switches to manual time, standing at the given moment.
    static void setManual(int64_t micros);
    // Moves manual time on (ignored while the real clock is in use).
    static void advance(int64_t micros);
    static void advanceMillis(double ms) { advance(static_cast<int64_t>(ms * 1000.0)); }
    static void useRealClock();
    static bool isManual();
};

// The engine's time-of-day call, reading Clock. The second argument is ignored.
int gettimeofday(struct timeval* tv, void* tz);

} // namespace cocos2d
