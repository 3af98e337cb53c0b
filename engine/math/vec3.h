/*
 * Holds three floats, zero by default, with component-wise arithmetic and exact comparison; Mat4
 * transforms it as a point or as a direction.
 */
#pragma once

namespace cocos2d {

class Vec3 {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vec3() = default;
    Vec3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}
    bool operator==(const Vec3& v) const { return x == v.x && y == v.y && z == v.z; }
    Vec3 operator+(const Vec3& v) const { return Vec3(x + v.x, y + v.y, z + v.z); }
    Vec3 operator-(const Vec3& v) const { return Vec3(x - v.x, y - v.y, z - v.z); }
    Vec3 operator*(float s) const { return Vec3(x * s, y * s, z * s); }
};

} // namespace cocos2d
