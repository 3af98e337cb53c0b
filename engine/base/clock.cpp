/*
 * Serves the time from the system clock or from a manually set counter, chosen by one atomic flag
 * on each read. The time-of-day call goes through the same read, so both follow a switch to manual
 * time.
 */
#include "base/clock.h"

#include <atomic>
#include <chrono>

namespace cocos2d {

namespace {
std::atomic<bool> g_manual{false};
std::atomic<int64_t> g_manualMicros{0};
} // namespace

int64_t Clock::nowMicros()
{
    if (g_manual.load(std::memory_order_acquire)) return g_manualMicros.load(std::memory_order_acquire);
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void Clock::setManual(int64_t micros)
{
    // The time is stored before the flag, so a thread that sees manual mode also sees this
    // starting time.
    g_manualMicros.store(micros, std::memory_order_release);
    g_manual.store(true, std::memory_order_release);
}

void Clock::advance(int64_t micros)
{
    if (g_manual.load(std::memory_order_acquire)) g_manualMicros.fetch_add(micros, std::memory_order_acq_rel);
}

void Clock::useRealClock() { g_manual.store(false, std::memory_order_release); }

bool Clock::isManual() { return g_manual.load(std::memory_order_acquire); }

int gettimeofday(struct timeval* tv, void* /*tz*/)
{
    if (!tv) return -1;
    int64_t now = Clock::nowMicros();
    // Splits the count into seconds and the rest: 1500000 gives 1 s and 500000 us.
    tv->tv_sec = static_cast<time_t>(now / 1000000);
    tv->tv_usec = static_cast<suseconds_t>(now % 1000000);
    return 0;
}

} // namespace cocos2d
