#pragma once
// Paths for files a render test writes: in the build folder, named per
// process so that test programs running in parallel never share one.

#include <string>
#include <unistd.h>

namespace rendertest {

inline std::string scratchPath(const std::string& name)
{
    return std::string(QUENMAR_BINARY_DIR) + "/render_" + std::to_string(::getpid()) + "_" + name;
}

} // namespace rendertest
