/*
 * Provides a vector of two floats whose arithmetic returns new values; only set, setZero,
 * normalize and the compound assignments change it in place. Comparisons are exact except in
 * fuzzyEquals.
 */
#pragma once

#include <cmath>

namespace cocos2d {

class Vec2 {
public:
    float x = 0.0f;
    float y = 0.0f;

    Vec2() = default;
    Vec2(float xx, float yy) : x(xx), y(yy) {}

    void set(float xx, float yy) { x = xx; y = yy; }
    void setZero() { x = y = 0.0f; }
    bool isZero() const { return x == 0.0f && y == 0.0f; }

    float length() const { return std::sqrt(x * x + y * y); }
    float lengthSquared() const { return x * x + y * y; }
    float distance(const Vec2& v) const { return (*this - v).length(); }
    // Skips the square root, which is enough for comparing distances: from (0, 0) to (3, 4) it
    // gives 25, where distance() gives 5.
    float distanceSquared(const Vec2& v) const { return (*this - v).lengthSquared(); }
    float dot(const Vec2& v) const { return x * v.x + y * v.y; }
    // Positive when v lies counter-clockwise from this vector, zero when they are parallel: (1, 0)
    // with (0, 1) gives 1.
    float cross(const Vec2& v) const { return x * v.y - y * v.x; }
    // In radians from -pi to pi, measured from the x axis.
    float getAngle() const { return std::atan2(y, x); }
    Vec2 getNormalized() const
    {
        float len = length();
        // A zero vector is returned as it is, since 0 / 0 would give NaN.
        return len == 0.0f ? *this : Vec2(x / len, y / len);
    }
    void normalize() { *this = getNormalized(); }
    // alpha is not clamped, so values outside 0..1 extrapolate. From (0, 0) to (10, 20), 0.25
    // gives (2.5, 5).
    Vec2 lerp(const Vec2& target, float alpha) const { return *this * (1.0f - alpha) + target * alpha; }

    Vec2 operator+(const Vec2& v) const { return Vec2(x + v.x, y + v.y); }
    Vec2 operator-(const Vec2& v) const { return Vec2(x - v.x, y - v.y); }
    Vec2 operator-() const { return Vec2(-x, -y); }
    Vec2 operator*(float s) const { return Vec2(x * s, y * s); }
    Vec2 operator/(float s) const { return Vec2(x / s, y / s); }
    Vec2& operator+=(const Vec2& v) { x += v.x; y += v.y; return *this; }
    Vec2& operator-=(const Vec2& v) { x -= v.x; y -= v.y; return *this; }
    Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    bool operator==(const Vec2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vec2& v) const { return !(*this == v); }
    // Orders by x, then by y, consistently with operator== as long as no component is NaN.
    bool operator<(const Vec2& v) const { return x == v.x ? y < v.y : x < v.x; }
    bool equals(const Vec2& v) const { return *this == v; }
    bool fuzzyEquals(const Vec2& v, float var) const
    {
        // Tests each axis alone: with var 1, (0, 0) and (1, 1) match although they are 1.41 apart.
        return std::fabs(x - v.x) <= var && std::fabs(y - v.y) <= var;
    }

    static const Vec2 ZERO;
    static const Vec2 ONE;
    static const Vec2 UNIT_X;
    static const Vec2 UNIT_Y;
    static const Vec2 ANCHOR_MIDDLE;
    static const Vec2 ANCHOR_BOTTOM_LEFT;
    static const Vec2 ANCHOR_TOP_LEFT;
    static const Vec2 ANCHOR_BOTTOM_RIGHT;
    static const Vec2 ANCHOR_TOP_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_LEFT;
    static const Vec2 ANCHOR_MIDDLE_TOP;
    static const Vec2 ANCHOR_MIDDLE_BOTTOM;
};

inline Vec2 operator*(float s, const Vec2& v) { return v * s; }

using Point = Vec2;

} // namespace cocos2d
