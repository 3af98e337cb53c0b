#pragma once
// Writes small zip archives for the unpacking tests.

#include <filesystem>
#include <string>
#include <vector>

#include <zip.h>

namespace downloadstest {

struct ZipEntry {
    std::string name; // a name ending in "/" is a folder
    std::string content;
    bool stored = false; // true: not compressed, so its bytes can be found in the archive
};

inline bool writeZip(const std::string& path, const std::vector<ZipEntry>& entries)
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (const ZipEntry& entry : entries) {
        zip_fileinfo info = {};
        const int method = entry.stored ? 0 : Z_DEFLATED;
        const int level = entry.stored ? 0 : Z_DEFAULT_COMPRESSION;
        ok = ok && zipOpenNewFileInZip(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                       level) == ZIP_OK;
        if (ok && !entry.content.empty()) {
            ok = zipWriteInFileInZip(zip, entry.content.data(), static_cast<unsigned>(entry.content.size())) ==
                 ZIP_OK;
        }
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

} // namespace downloadstest
