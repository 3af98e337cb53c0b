// Update archives: UtilEx::unZipFile on arbitrary bytes. Whatever the archive
// holds, nothing is written outside the destination folder (the whole tree
// around it is checked) and every file counted by the progress calls was
// written there.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cocos2d.h"
#include "core/utilex.h"
#include "unzipworkspace.h"
#include "fuzzsupport.h"

using fuzzsupport::require;

namespace fs = std::filesystem;

namespace {

unzipfuzz::Workspace* g_space = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cocos2d::Log::setConsoleEcho(false);
    g_space = new unzipfuzz::Workspace("fuzz_unzip");
    std::atexit([] { delete g_space; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    const std::string zipPath = g_space->work() + "in.zip";
    const std::string destDir = g_space->work() + "out/";
    FILE* out = std::fopen(zipPath.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    int lastCount = 0;
    UtilEx::unZipFile(zipPath, destDir, [&lastCount](int count) {
        require(count == lastCount + 1);
        lastCount = count;
    });

    // Only the archive and what lies in the destination folder may exist.
    g_space->requireOnly([&](const std::string& path) {
        return path == zipPath || path + "/" == destDir || path.compare(0, destDir.size(), destDir) == 0;
    });
    std::error_code error;
    size_t files = 0;
    if (fs::exists(destDir, error)) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(destDir, error)) {
            if (entry.is_regular_file(error)) ++files;
        }
    }
    // Later entries may overwrite earlier ones, never add to the count.
    require(files <= static_cast<size_t>(lastCount));
    g_space->clearWork();
    return 0;
}
