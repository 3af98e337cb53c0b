#pragma once
// What items and traps, the ghosts that lie on one cell, share: placing the
// root sprite on its cell with the depth of the map's ghosts, the touch test
// of the cell, and the outlined name label.

#include "cocos2d.h"

class GroundGhostParts
{
public:
    // Moves root to the cell's top-left corner in map pixels with local z
    // PixesHeight - y; nothing without a current map (or when the cell's
    // corner is the zero point, as the conversion gives without a map).
    static void placeAtCell(cocos2d::Node* root, unsigned x, unsigned y);
    // Whether point (world space) lies in the cell, 48 x 32 pixels below its
    // corner, taken to world space through the current map's layer. False
    // without a current map or while the map is on no layer.
    static bool touchesCell(const cocos2d::Vec2& point, unsigned x, unsigned y);
    // An empty label in the default font, outlined, centred; null when the
    // engine cannot make one.
    static cocos2d::Label* makeNameLabel(float fontSize);
};
