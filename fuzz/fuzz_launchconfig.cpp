// config.json of the project folder: LaunchConfigFile on arbitrary bytes.
// Whatever the file holds, the reader ends with a usable configuration.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "cocos2d.h"
#include "core/frameconfig.h"
#include "launcher/launchconfigfile.h"
#include "fuzzsupport.h"

using fuzzsupport::require;

namespace {

// Set once at start-up; each input then overwrites the file it names.
std::string g_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cocos2d::Log::setConsoleEcho(false);
    // Memory-backed, so a run costs no disk write.
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    // The process id keeps fuzzers running in parallel from overwriting each other's file.
    g_path = std::string(folder) + "/fuzz_launchconfig-" + std::to_string(getpid()) + ".json";
    // Registered after g_path is constructed, so it runs before that string is destroyed.
    std::atexit([] { std::remove(g_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536) return 0;
    // Mode "wb" truncates, so no tail of a longer earlier input remains.
    FILE* out = std::fopen(g_path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    LaunchConfigFile::setFilePath(g_path);
    // The instance outlives a call; dropping it makes getInstance start afresh on this input.
    LaunchConfigFile::destroyInstance();
    const LaunchConfigFile* config = LaunchConfigFile::getInstance();
    const cocos2d::Size view = config->getInitViewSize();
    // A square view passes, a portrait one does not.
    require(view.width > 0 && view.height > 0 && view.width >= view.height);
    require(config->getConsolePort() > 0 && config->getUploadPort() > 0 && config->getDebugPort() > 0);
    for (const LaunchConfigFile::ScreenSize& preset : config->getScreenSizes()) {
        // Presets may be zero, unlike the view size above.
        require(preset.width >= 0 && preset.height >= 0);
    }
    require(FrameConfig::isPermutation({{FrameConfig::headPerm()[0], FrameConfig::headPerm()[1],
                                         FrameConfig::headPerm()[2], FrameConfig::headPerm()[3]}}));
    // FrameConfig is static state apart from the instance, so it is reset to keep one input from
    // affecting the next.
    FrameConfig::restoreDefaults();
    return 0;
}
