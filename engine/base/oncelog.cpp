#include "base/oncelog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "base/log.h"

namespace cocos2d {

bool OnceLog::log(const std::string& key, const char* format, ...)
{
    static std::mutex mutex;
    static std::unordered_set<std::string> logged;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!logged.insert(key).second) return false;
    }
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(length > 0 ? size_t(length) + 1 : 1, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    Log::write(text.data());
    return true;
}

} // namespace cocos2d
