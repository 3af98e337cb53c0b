/*
 * Remembers the keys already logged in one process-wide set guarded by a mutex.
 */
#include "base/oncelog.h"

#include <cstdarg>
#include <mutex>
#include <unordered_set>

#include "base/log.h"
#include "base/vformat.h"

namespace cocos2d {

bool OnceLog::isFirst(const std::string& key)
{
    static std::mutex mutex;
    static std::unordered_set<std::string> logged;
    std::lock_guard<std::mutex> lock(mutex);
    // insert reports whether the key was new, so test and record are one step under the lock and
    // two threads cannot both be first.
    return logged.insert(key).second;
}

bool OnceLog::log(const std::string& key, const char* format, ...)
{
    if (!isFirst(key)) return false;
    va_list args;
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    Log::write(text);
    return true;
}

} // namespace cocos2d
