#pragma once
// Builds zip archives for the tests with minizip's writer, and finds the
// bytes of an entry's data so a test can damage them.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <minizip/zip.h>

struct ZipEntry {
    std::string name;
    std::string data;
    bool deflate = false;
};

// Writes the entries in order; false when minizip refuses any step.
inline bool makeZip(const std::string& path, const std::vector<ZipEntry>& entries)
{
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (const ZipEntry& e : entries) {
        zip_fileinfo info = {};
        ok = ok && zipOpenNewFileInZip(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                       e.deflate ? Z_DEFLATED : 0, e.deflate ? Z_BEST_COMPRESSION : 0) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// Offset of the data of the index-th entry (by local header), or npos.
inline size_t zipEntryDataOffset(const std::string& archive, int index)
{
    size_t at = 0;
    for (int seen = 0; (at = archive.find(std::string("PK\x03\x04", 4), at)) != std::string::npos; ++at) {
        if (seen++ < index) continue;
        if (at + 30 > archive.size()) return std::string::npos;
        auto u16 = [&](size_t o) {
            return static_cast<size_t>(static_cast<uint8_t>(archive[o]) | static_cast<uint8_t>(archive[o + 1]) << 8);
        };
        return at + 30 + u16(at + 26) + u16(at + 28);
    }
    return std::string::npos;
}
