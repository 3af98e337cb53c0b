#pragma once
// One line of an offset file: an anchor correction for one animation file
// of one part type.

#include <cstdint>

#include "cocos2d.h"

class changeOffset {
public:
    int64_t key = 0;  // id * 100 + type, in 64 bits: the id comes from a file
    int32_t type = -1;
    cocos2d::Vec2 offset;
};
