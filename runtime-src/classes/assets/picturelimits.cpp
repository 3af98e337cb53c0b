#include "assets/picturelimits.h"

#include <algorithm>

using cocos2d::ImageLimit;

namespace {

// Twice a tile side, never past the engine's side (the tile size may be huge).
int twice(unsigned side) { return int(std::min<uint64_t>(uint64_t(side) * 2, uint64_t(ImageLimit::ENGINE_SIDE))); }

} // namespace

ImageLimit PictureLimits::tile(unsigned gridWidth, unsigned gridHeight)
{
    ImageLimit limit;
    limit.maxWidth = twice(gridWidth);
    limit.maxHeight = twice(gridHeight);
    limit.maxPixels = uint64_t(limit.maxWidth) * uint64_t(limit.maxHeight);
    return limit;
}

ImageLimit PictureLimits::artwork()
{
    ImageLimit limit;
    // Without a GL context (the headless view) the engine's side holds.
    cocos2d::GLView* view = cocos2d::Director::getInstance()->getOpenGLView();
    const int glSide = view ? view->getMaxTextureSize() : 0;
    if (glSide > 0) {
        limit.maxWidth = std::min(limit.maxWidth, glSide);
        limit.maxHeight = std::min(limit.maxHeight, glSide);
    }
    limit.maxPixels = ARTWORK_PIXELS;
    return limit;
}
