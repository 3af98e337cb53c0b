#pragma once
// Builds a binary frame-table file (the layout BinManager::loadBiz reads):
// an int32 entry count, then per entry the file id, two spare words, the
// record count, the directions and frames per direction, and one 22-byte
// record (key dir * 10000 + frame, sheet rectangle, offsets, source size,
// rotation) per direction and frame. Little-endian throughout.

#include <functional>
#include <string>

class FrameTableWriter {
public:
    // Where one frame lies in its sheet and how it hangs from the anchor:
    // offX and offY are the frame's left and top edges relative to the
    // anchor, y growing down.
    struct Cell {
        int x = 0, y = 0, w = 0, h = 0, offX = 0, offY = 0;
    };
    using CellOf = std::function<Cell(int dir, int frame)>;

    // Appends an entry with a record for every direction and frame.
    void add(int id, int dirs, int frames, const CellOf& cell);
    int count() const { return _count; }
    std::string bytes() const;
    // Writes bytes() to path, making its folders; false when it cannot.
    bool writeTo(const std::string& path) const;

private:
    int _count = 0;
    std::string _entries;
};
