#pragma once
// Shared by the fuzz targets: a broken invariant stops the run, so libFuzzer
// keeps the input; the engine's log stays off the console while fuzzing.

#include <cstdlib>

#include "base/log.h"

namespace fuzzsupport {

inline void require(bool condition)
{
    if (!condition) std::abort();
}

// For LLVMFuzzerInitialize of targets whose code under test logs.
inline int quietLog()
{
    cocos2d::Log::setConsoleEcho(false);
    return 0;
}

} // namespace fuzzsupport
