/*
 * Pairs a width and a height with component-wise arithmetic and exact float comparison. No range
 * is checked, so a subtraction can leave a negative width.
 */
#pragma once

#include "math/vec2.h"

namespace cocos2d {

class Size {
public:
    float width = 0.0f;
    float height = 0.0f;

    Size() = default;
    Size(float w, float h) : width(w), height(h) {}
    explicit Size(const Vec2& v) : width(v.x), height(v.y) {}

    void setSize(float w, float h) { width = w; height = h; }
    bool equals(const Size& s) const { return width == s.width && height == s.height; }
    bool operator==(const Size& s) const { return equals(s); }
    bool operator!=(const Size& s) const { return !equals(s); }
    Size operator+(const Size& s) const { return Size(width + s.width, height + s.height); }
    Size operator-(const Size& s) const { return Size(width - s.width, height - s.height); }
    Size operator*(float a) const { return Size(width * a, height * a); }
    Size operator/(float a) const { return Size(width / a, height / a); }
    // Implicit, so a Size can be passed where a Vec2 is expected; the constructor for the way back
    // is explicit and must be spelled out.
    operator Vec2() const { return Vec2(width, height); }

    static const Size ZERO;
};

} // namespace cocos2d
