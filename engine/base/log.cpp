/*
 * Formats log lines and passes each to standard output and to the registered sinks. log formats
 * and Log::write delivers; the sink list and the echo flag live in one shared state behind a
 * mutex.
 */
#include "base/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "base/vformat.h"

namespace cocos2d {

namespace {
struct LogState {
    std::mutex mutex;
    std::vector<std::pair<int, Log::Sink>> sinks;
    int nextId = 1;
    bool echo = true;
};

LogState& state()
{
    // Built on first use, so logging also works from the static initialisers of other source
    // files.
    static LogState s;
    return s;
}
} // namespace

void log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool failed = false;
    std::string line = vformat(format, args, &failed);
    va_end(args);
    // A format that cannot be applied is still worth a line: the format itself.
    Log::write(failed ? std::string(format) : line);
}

int Log::addSink(Sink sink)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Ids start at 1 and count up, so removing a sink does not free its id for a later one.
    int id = s.nextId++;
    s.sinks.emplace_back(id, std::move(sink));
    return id;
}

void Log::removeSink(int id)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto it = s.sinks.begin(); it != s.sinks.end(); ++it) {
        if (it->first == id) {
            s.sinks.erase(it);
            return;
        }
    }
}

void Log::setConsoleEcho(bool on)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.echo = on;
}

bool Log::isConsoleEcho()
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.echo;
}

void Log::write(const std::string& line)
{
    auto& s = state();
    std::vector<Sink> sinks;
    bool echo;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        echo = s.echo;
        // The sinks are copied under the lock and called after it is released, so a sink may
        // itself log or add and remove sinks without deadlock. A sink removed meanwhile can still
        // receive this line.
        for (auto& entry : s.sinks) sinks.push_back(entry.second);
    }
    if (echo) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    for (auto& sink : sinks) sink(line);
}

} // namespace cocos2d
