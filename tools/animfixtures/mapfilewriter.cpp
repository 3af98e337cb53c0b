/*
 * Serialises the public fields as they stand, in layout order. Nothing checks that the runs cover
 * width x height, so a caller can also build inconsistent files.
 */
#include "mapfilewriter.h"

#include "bytesfile.h"

namespace {

void put(std::string& out, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i) out.push_back(char((value >> (8 * i)) & 0xff));
}

} // namespace

std::vector<std::pair<uint8_t, uint8_t>> MapFileWriter::runsOf(const std::vector<uint8_t>& cells)
{
    std::vector<std::pair<uint8_t, uint8_t>> out;
    for (size_t at = 0; at < cells.size();) {
        // A length is stored in one byte, so 300 equal cells become runs of 255 and 45. Empty
        // input gives no runs.
        size_t end = at + 1;
        while (end < cells.size() && end - at < 255 && cells[end] == cells[at]) ++end;
        out.emplace_back(cells[at], uint8_t(end - at));
        at = end;
    }
    return out;
}

std::string MapFileWriter::bytes() const
{
    std::string out;
    put(out, uint16_t(version), 2);
    put(out, wordA, 2);
    put(out, wordB, 2);
    put(out, width, 2);
    put(out, height, 2);
    put(out, uint8_t(flag), 1);
    // Three runs with a negative count give 6; a count of zero or more is written as given, even
    // if it disagrees with the runs.
    const int64_t field = count < 0 ? int64_t(runs.size()) * 2 : count;
    put(out, uint32_t(field), 4);
    for (const auto& run : runs) {
        out.push_back(char(run.first));
        out.push_back(char(run.second));
    }
    return out;
}

bool MapFileWriter::writeTo(const std::string& path) const { return BytesFile::write(path, bytes()); }
