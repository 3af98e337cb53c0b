#include "base/vformat.h"

#include <cstdio>

namespace cocos2d {

std::string vformat(const char* format, va_list args, bool* failed)
{
    if (failed) *failed = false;
    // Most texts fit on the stack; a longer one is formatted a second time
    // into a string of its exact length.
    char small[1024];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof(small), format, args);
    std::string out;
    if (n < 0) {
        if (failed) *failed = true;
    } else if (static_cast<size_t>(n) < sizeof(small)) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&out[0], out.size(), format, copy);
        out.resize(static_cast<size_t>(n));
    }
    va_end(copy);
    return out;
}

} // namespace cocos2d
