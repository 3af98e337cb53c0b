#pragma once
// The frame-table geometry of one slot of an AnimateInfo; all zero for a slot
// without a record.

#include <string>

#include "cocos2d.h"

class SpriteFrameInfo {
public:
    std::string name;  // frame index within its direction, as decimal text
    cocos2d::Rect rect;
    cocos2d::Vec2 offset;
    cocos2d::Size sourceSize;
    int rotated = 0;
};
