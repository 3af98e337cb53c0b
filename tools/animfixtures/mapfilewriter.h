#pragma once
// Builds map files (.mapo) from the published layout, field by field, for
// tests, benchmarks and the fixture set. Nothing here uses the client's reader.
//
// Layout, little-endian: int16 version, uint16 word A, uint16 word B, uint16
// width, uint16 height, int8 flag, int32 count, then the run list of
// (uint8 value, uint8 length) pairs.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class MapFileWriter
{
public:
    static constexpr size_t HEADER_SIZE = 15;

    int16_t version = 4;
    uint16_t wordA = 0;
    uint16_t wordB = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    int8_t flag = 0;
    // The count field; negative means "two bytes per run", the honest value.
    int64_t count = -1;
    std::vector<std::pair<uint8_t, uint8_t>> runs;

    MapFileWriter() = default;
    MapFileWriter(uint16_t w, uint16_t h, std::vector<std::pair<uint8_t, uint8_t>> r)
        : width(w), height(h), runs(std::move(r))
    {}

    // Runs that describe the given cells row by row (lengths up to 255).
    static std::vector<std::pair<uint8_t, uint8_t>> runsOf(const std::vector<uint8_t>& cells);

    std::string bytes() const;
    // Writes bytes() to path, making its folders; false when it cannot.
    bool writeTo(const std::string& path) const;
};
