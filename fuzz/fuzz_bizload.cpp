// Frame-table and offset files from the resource server: loadDiff text then
// loadBiz bytes into one manager, then every table read back slot by slot.
// Input: one byte n, then n bytes of offset-file text, then the frame table.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "assets/binmanager.h"
#include "cocos2d.h"
#include "fuzzsupport.h"

using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cocos2d::Log::setConsoleEcho(false);
    if (size == 0) return 0;
    const size_t textLength = std::min<size_t>(data[0], size - 1);
    const std::string diff(reinterpret_cast<const char*>(data + 1), textLength);
    const uint8_t* table = data + 1 + textLength;
    const size_t tableSize = size - 1 - textLength;

    BinManager bins;
    // Type 7 has no plist fallback, so look-ups stay in memory.
    bins.loadDiffText(7, diff);
    bins.loadBizData(7, table, tableSize, "fuzz");

    // Every id the data could name in its first entries, read back whole.
    for (size_t at = 4; at + 4 <= tableSize && at < 4096; ++at) {
        int32_t id = 0;
        for (int i = 0; i < 4; ++i) id |= int32_t(uint32_t(table[at + size_t(i)]) << (8 * i));
        FrameData* frames = bins.getFrameData(7, id);
        if (!frames) continue;
        require(frames->FrameCount() <= FrameData::kMaxFrameCount);
        require(int(frames->DirCount()) * frames->FrameCount() <= FrameData::kMaxSlots);
        for (int d = -1; d <= frames->DirCount(); ++d) {
            for (int f = -1; f <= frames->FrameCount(); ++f) {
                BizFrame* frame = frames->at(d, f);
                if (frame) require(frame->key == d * 10000 + f);
            }
        }
        (void)bins.getChangeOffset(7, id);
    }
    return 0;
}
