/*
 * Collects entries as bytes in memory and puts the count in front only when the bytes are asked
 * for, so add may be called repeatedly before writeTo.
 */
#include "frametablewriter.h"

#include <cstdint>

#include "bytesfile.h"

namespace {

void put(std::string& out, int64_t value, int bytes)
{
    // Negative offsets come out in two's complement: -8 in two bytes is F8 FF.
    for (int i = 0; i < bytes; ++i) out.push_back(char((uint64_t(value) >> (8 * i)) & 0xff));
}

} // namespace

void FrameTableWriter::add(int id, int dirs, int frames, const CellOf& cell)
{
    put(_entries, id, 4);
    put(_entries, 0, 2);
    put(_entries, 0, 2);
    // Must fit 16 bits; 8 directions of 6 frames give 48.
    put(_entries, dirs * frames, 2);
    put(_entries, dirs, 2);
    put(_entries, frames, 2);
    for (int dir = 0; dir < dirs; ++dir) {
        for (int frame = 0; frame < frames; ++frame) {
            const Cell c = cell(dir, frame);
            put(_entries, dir * 10000 + frame, 4);
            // The source size repeats w and h, so a frame counts as untrimmed.
            for (int v : {c.x, c.y, c.w, c.h, c.offX, c.offY, c.w, c.h, 0}) put(_entries, v, 2);
        }
    }
    ++_count;
}

std::string FrameTableWriter::bytes() const
{
    std::string out;
    put(out, _count, 4);
    return out + _entries;
}

bool FrameTableWriter::writeTo(const std::string& path) const { return BytesFile::write(path, bytes()); }
