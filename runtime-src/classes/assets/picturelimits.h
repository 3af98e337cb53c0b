#pragma once
// The largest picture the client accepts for each role, checked from the
// picture's header before it is decoded (see cocos2d::ImageLimit): a ground
// tile may be twice the tile size in each direction (room for tile sets that
// overlap their neighbours); a minimap or an artwork sheet no side over the
// GL maximum texture size and no more than ARTWORK_PIXELS (4096 x 4096).
// Every other picture has the engine's own limit. Main thread (the view is
// asked for its texture size).

#include "cocos2d.h"

class PictureLimits {
public:
    static constexpr uint64_t ARTWORK_PIXELS = 4096ull * 4096ull;

    static cocos2d::ImageLimit tile(unsigned gridWidth, unsigned gridHeight);
    static cocos2d::ImageLimit artwork();
};
