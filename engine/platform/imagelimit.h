#pragma once
// The largest picture a load accepts: a width, a height and an area, all in
// pixels. The default is the engine's own limit, which holds for every
// picture; a caller that knows what a picture is for (a map tile, a sheet)
// gives a tighter one, checked from the file's header before the picture is
// decoded in full, so a forged or mistaken file costs neither the memory nor
// the time of its decode.

#include <cstdint>
#include <string>

namespace cocos2d {

struct ImageLimit {
    // The engine's own limit: a side of 16384 and 64 megapixels.
    static constexpr int ENGINE_SIDE = 16384;
    static constexpr uint64_t ENGINE_PIXELS = 64ull * 1024 * 1024;

    int maxWidth = ENGINE_SIDE;
    int maxHeight = ENGINE_SIDE;
    uint64_t maxPixels = ENGINE_PIXELS;

    // Within both this limit and the engine's.
    bool allows(int width, int height) const
    {
        if (width <= 0 || height <= 0 || width > ENGINE_SIDE || height > ENGINE_SIDE) return false;
        const uint64_t area = uint64_t(width) * uint64_t(height);
        return width <= maxWidth && height <= maxHeight && area <= maxPixels && area <= ENGINE_PIXELS;
    }

    // "1024 x 512", with the area when it binds tighter than the sides.
    std::string describe() const
    {
        std::string text = std::to_string(maxWidth) + " x " + std::to_string(maxHeight);
        if (maxPixels < uint64_t(maxWidth) * uint64_t(maxHeight)) {
            text += " and " + std::to_string(maxPixels) + " pixels";
        }
        return text;
    }
};

} // namespace cocos2d
