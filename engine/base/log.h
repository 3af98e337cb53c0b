#pragma once
// The engine log call: printf style, one line per call, to standard output.
// Tests and the launcher can add sinks that receive every line.

#include <functional>
#include <string>

namespace cocos2d {

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

class Log {
public:
    using Sink = std::function<void(const std::string& line)>;

    // Adds a receiver of every logged line; returns an id for removeSink.
    static int addSink(Sink sink);
    static void removeSink(int id);
    // Whether lines are echoed to standard output (on by default).
    static void setConsoleEcho(bool on);
    static bool isConsoleEcho();
    // Writes one already formatted line (no trailing newline needed).
    static void write(const std::string& line);
};

} // namespace cocos2d
