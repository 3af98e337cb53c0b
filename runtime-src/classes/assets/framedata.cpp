/*
 * Keeps animation frames in one flat array, so a lookup is a bounds check and one index; resize
 * sets the shape that at and place test against.
 */
#include "assets/framedata.h"

BizFrame* FrameData::GetInfo(int8_t dir, int16_t frame) { return at(dir, frame); }

BizFrame* FrameData::at(int dir, int frame) const
{
    // Both upper bounds matter: with 8 frames a row, direction 0 frame 9 would read direction 1
    // frame 1.
    if (dir < 0 || frame < 0 || dir >= dirCount || frame >= frameCount) return nullptr;
    return frames[size_t(dir) * frameCount + size_t(frame)].get();
}

bool FrameData::resize(int dirs, int frameTotal)
{
    frames.clear();
    dirCount = 0;
    frameCount = 0;
    if (dirs < 0 || frameTotal < 0 || dirs > 255 || frameTotal > kMaxFrameCount) return false;
    if (int64_t(dirs) * frameTotal > kMaxSlots) return false;
    dirCount = uint8_t(dirs);
    frameCount = uint16_t(frameTotal);
    frames.resize(size_t(dirs) * size_t(frameTotal));
    return true;
}

bool FrameData::place(std::unique_ptr<BizFrame> record)
{
    if (!record || record->key < 0) return false;
    // Key 30012 is direction 3, frame 12.
    const int dir = record->key / 10000;
    const int frame = record->key % 10000;
    if (dir >= dirCount || frame >= frameCount) return false;
    frames[size_t(dir) * frameCount + size_t(frame)] = std::move(record);
    return true;
}

int FrameData::recordCount() const
{
    int count = 0;
    for (const auto& slot : frames) {
        if (slot) ++count;
    }
    return count;
}
