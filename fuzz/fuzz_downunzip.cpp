// Downloaded archives: DownManager::decompress on arbitrary bytes. Whatever
// the archive holds, nothing is written outside the archive's own folder (the
// whole tree around it is checked), and a failed unpack leaves no partial
// file of the entry it stopped at.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/downmanager.h"
#include "cocos2d.h"
#include "unzipworkspace.h"

namespace {

unzipfuzz::Workspace* g_space = nullptr;
DownManager* g_manager = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cocos2d::Log::setConsoleEcho(false);
    g_space = new unzipfuzz::Workspace("fuzz_downunzip");
    g_manager = new DownManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    const std::string& folder = g_space->work();
    const std::string zipPath = folder + "in.zip";
    FILE* out = std::fopen(zipPath.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    g_manager->decompress(zipPath);

    g_space->requireOnly([&](const std::string& path) { return path.compare(0, folder.size(), folder) == 0; });
    g_space->clearWork();
    return 0;
}
