#pragma once
// Makes a zip entry lie about itself: rewrites the unpacked size and CRC that
// its local and central headers declare, leaving its stream as it is, so the
// unpacking tests can offer a stream longer or shorter than declared, or a
// declared total far beyond what the archive holds.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include <zlib.h>

namespace testsupport {

// CRC-32 of text, as a zip header carries it.
inline uint32_t zipCrc(const std::string& text)
{
    return static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

// Declares size and crc for the entry called name in both of its headers;
// false when the archive cannot be read or written or has no such entry.
inline bool redeclareZipEntry(const std::string& path, const std::string& name, uint32_t size, uint32_t crc)
{
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto u16 = [&](size_t at) {
        return static_cast<size_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
    };
    const auto put32 = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = static_cast<char>(value >> (8 * i));
    };
    // Local header: name at 30, CRC at 14, size at 22. Central: name at 46, CRC at 16, size at 24.
    const struct {
        const char* signature;
        size_t nameAt, nameLengthAt, crcAt, sizeAt;
    } headers[] = {{"PK\x03\x04", 30, 26, 14, 22}, {"PK\x01\x02", 46, 28, 16, 24}};
    for (const auto& header : headers) {
        bool found = false;
        for (size_t at = bytes.find(header.signature); at != std::string::npos && !found;
             at = bytes.find(header.signature, at + 1)) {
            if (at + header.nameAt > bytes.size()) break;
            if (bytes.compare(at + header.nameAt, u16(at + header.nameLengthAt), name) != 0 ||
                u16(at + header.nameLengthAt) != name.size()) {
                continue;
            }
            put32(at + header.crcAt, crc);
            put32(at + header.sizeAt, size);
            found = true;
        }
        if (!found) return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace testsupport
