#pragma once
// A 4x4 matrix in column-major order (m[column * 4 + row]), as OpenGL takes it.

#include "math/vec2.h"
#include "math/vec3.h"

namespace cocos2d {

class Mat4 {
public:
    float m[16];

    Mat4();
    Mat4(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
         float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44);

    static Mat4 translation(float x, float y, float z);
    static Mat4 scaling(float x, float y, float z);
    // Rotation about the z axis by an angle in radians, counter-clockwise.
    static Mat4 rotationZ(float radians);
    static Mat4 orthographic(float left, float right, float bottom, float top, float zNear, float zFar);

    void setIdentity();
    bool isIdentity() const;
    Mat4 getInversed() const;
    bool inverse();

    void multiply(const Mat4& other);
    Mat4 operator*(const Mat4& other) const;
    // this * planar into out, for a planar transform: one that differs from
    // the identity only in m[0], m[1], m[4], m[5], m[12] and m[13] (a node's
    // transform to its parent). The terms that multiply its zeros are left
    // out, so out equals the full product (up to the sign of a zero).
    // out may be this matrix, not planar.
    void multiplyPlanar(const Mat4& planar, Mat4& out) const;
    Mat4& operator*=(const Mat4& other);
    bool operator==(const Mat4& other) const;

    void translate(float x, float y, float z);
    void scale(float x, float y, float z);
    void rotateZ(float radians);

    // Transforms a point (w = 1).
    void transformPoint(Vec3* point) const;
    Vec3 transformPoint(const Vec3& point) const;
    Vec2 transformPoint(const Vec2& point) const;
    // Transforms a direction (w = 0).
    void transformVector(Vec3* vector) const;

    static const Mat4 IDENTITY;
    static const Mat4 ZERO;
};

} // namespace cocos2d
