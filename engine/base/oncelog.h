#pragma once
// Log lines about a failure that repeats for one subject, such as a missing
// file asked for every frame: the first line for a key is logged and later
// ones are not, so one missing picture does not bury the rest of the log.
// Keys live for the process. Any thread.

#include <string>

namespace cocos2d {

class OnceLog {
public:
    // Logs the printf-style line when key was not logged before; true then.
    static bool log(const std::string& key, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // True the first time key is given, false after: for lines written some
    // other way than the log (the console writer) that must come once too.
    static bool isFirst(const std::string& key);
};

} // namespace cocos2d
