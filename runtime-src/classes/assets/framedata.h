#pragma once
// The frame table of one animation file: dirCount rows of frameCount slots,
// each holding a BizFrame or nothing. The table owns its records. Tracked for
// the scripts: a table they still hold after its owner dropped it is refused,
// never read.

#include <cstdint>
#include <memory>
#include <vector>

#include "assets/bizframe.h"
#include "scripting/lua/luatrackedobject.h"

class FrameData : public cocos2d::LuaTrackedObject {
public:
    // Caps that keep a hostile file from asking for huge tables.
    static constexpr int kMaxFrameCount = 10000;
    static constexpr int kMaxSlots = 65536;

    FrameData() = default;
    ~FrameData() override = default;
    FrameData(const FrameData&) = delete;
    FrameData& operator=(const FrameData&) = delete;

    // Null for a negative or too large direction or frame, or an empty slot.
    virtual BizFrame* GetInfo(int8_t dir, int16_t frame);

    // GetInfo over the whole direction range (0..255) for native callers.
    BizFrame* at(int dir, int frame) const;

    int FileID() const { return fileID; }
    uint8_t DirCount() const { return dirCount; }
    uint16_t FrameCount() const { return frameCount; }

    // Makes an empty table of dirs x frames slots; false (and no table) when
    // frames > kMaxFrameCount or dirs * frames > kMaxSlots.
    bool resize(int dirs, int frames);
    // Stores record at (key / 10000, key % 10000), replacing what was there;
    // false (record dropped) when the key has no slot in the table.
    bool place(std::unique_ptr<BizFrame> record);
    // Number of slots holding a record.
    int recordCount() const;

    int32_t fileID = 0;

private:
    uint8_t dirCount = 0;
    uint16_t frameCount = 0;
    std::vector<std::unique_ptr<BizFrame>> frames;  // row-major, dir * frameCount + frame
};
