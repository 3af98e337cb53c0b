#pragma once
// One frame of an animation file's frame table: where it lies in the sprite
// sheet and where its centre goes relative to the owner's anchor.

#include <cstdint>

#include "cocos2d.h"

class BizFrame {
public:
    int32_t key = 0;  // direction * 10000 + frame index
    cocos2d::Rect rect;  // sheet pixels
    bool rotated = false;
    // Centre of the frame from the owner's anchor, less the sprite's own
    // (24, -16) placement: the sprite puts it at (24 + x, y - 16).
    cocos2d::Vec2 offset;
    cocos2d::Size sourceSize;
};
