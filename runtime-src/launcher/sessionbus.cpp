#include "launcher/sessionbus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

const char* const SessionBus::UNREACHABLE_ADDRESS = "unix:path=/nonexistent/quenmar-no-session-bus";

bool SessionBus::preventAutolaunch()
{
    // An address that is set, even an empty one, is never autolaunched.
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) return false;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat info {};
        if (stat((std::string(runtime) + "/bus").c_str(), &info) == 0) return false;
    }
    return setenv("DBUS_SESSION_BUS_ADDRESS", UNREACHABLE_ADDRESS, 1) == 0;
}
