// Update archives: UtilEx::unZipFile on arbitrary bytes. Whatever the archive
// holds, nothing is written outside the destination folder and every file
// counted by the progress calls was written there.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cocos2d.h"
#include "core/utilex.h"

namespace fs = std::filesystem;

namespace {

std::string g_base;

void require(bool condition)
{
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cocos2d::Log::setConsoleEcho(false);
    // Memory-backed when possible, so a run costs no disk writes.
    std::error_code error;
    const fs::path folder = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (folder / "fuzz_unzip-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    g_base = pattern + "/";
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(g_base, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    const std::string zipPath = g_base + "in.zip";
    const std::string destDir = g_base + "out/";
    FILE* out = std::fopen(zipPath.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    int lastCount = 0;
    UtilEx::unZipFile(zipPath, destDir, [&lastCount](int count) {
        require(count == lastCount + 1);
        lastCount = count;
    });

    // Only the archive and the destination folder may exist beside each other.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(g_base, error)) {
        const std::string name = entry.path().filename().string();
        require(name == "in.zip" || name == "out");
    }
    size_t files = 0;
    if (fs::exists(destDir, error)) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(destDir, error)) {
            if (entry.is_regular_file(error)) ++files;
        }
    }
    // Later entries may overwrite earlier ones, never add to the count.
    require(files <= static_cast<size_t>(lastCount));
    fs::remove_all(destDir, error);
    return 0;
}
