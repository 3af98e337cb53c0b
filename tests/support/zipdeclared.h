#pragma once
// Makes a zip entry lie about itself: rewrites the unpacked size and CRC that
// its local and central headers declare, leaving its stream as it is, so the
// unpacking tests can offer a stream longer or shorter than declared, or a
// declared total far beyond what the archive holds.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// The stream of the lying entry in the declared-size cases: 1000 'A's.
inline const std::string& lyingEntryBody()
{
    static const std::string body(1000, 'A');
    return body;
}

// The lying entry, stored or deflated, declared 10 bytes (its stream is
// longer) or 2000 (shorter). The checksum always matches the declared bytes,
// so only the size can tell; logged is the text the unpackers log for it.
struct DeclaredSizeCase {
    const char* what;
    bool deflate;
    uint32_t declared;
    uint32_t crc;
    const char* logged;
};
inline std::vector<DeclaredSizeCase> declaredSizeCases()
{
    const std::string& body = lyingEntryBody();
    const uint32_t first10 = zipCrc(body.substr(0, 10));
    const uint32_t twice = zipCrc(body + body);
    return {
        {"stored stream longer than declared", false, 10, first10, "longer than its declared size"},
        {"deflated stream longer than declared", true, 10, first10, "longer than its declared size"},
        {"stored stream shorter than declared", false, 2000, twice, "shorter than its declared size"},
        {"deflated stream shorter than declared", true, 2000, twice, "shorter than its declared size"},
    };
}

// Declared totals past the unpackers' limit: one entry, or two that add up.
// The entries are bigEntryName(i), each holding "small".
struct DeclaredTotalCase {
    const char* what;
    std::vector<uint32_t> sizes;
};
inline std::vector<DeclaredTotalCase> declaredTotalCases()
{
    return {{"one entry", {800u << 20}}, {"two entries", {300u << 20, 300u << 20}}};
}
inline std::string bigEntryName(size_t i) { return "big" + std::to_string(i) + ".bin"; }

// Declares sizes[i] for each bigEntryName(i) of the archive at path.
inline bool redeclareBigEntries(const std::string& path, const std::vector<uint32_t>& sizes)
{
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (!redeclareZipEntry(path, bigEntryName(i), sizes[i], zipCrc("small"))) return false;
    }
    return true;
}

} // namespace testsupport
