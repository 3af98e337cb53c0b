/*
 * Builds, multiplies, inverts and applies 4x4 float matrices for column vectors, so in a product
 * the right-hand matrix acts first. The factories start from the identity or from ZERO and set
 * only the cells that differ. translate, scale and rotateZ build such a matrix and pass it to
 * multiply, which relies on operator*. The point and vector transforms use only the top three
 * rows: the fourth is ignored and no perspective divide takes place, so they suit affine matrices.
 */
#include "math/mat4.h"

#include <cmath>
#include <cstring>

namespace cocos2d {

// Both constants are filled during static initialisation, so a static object in another source
// file may still see zeros here while it is being constructed.
const Mat4 Mat4::IDENTITY;
const Mat4 Mat4::ZERO(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

Mat4::Mat4() { setIdentity(); }

// Arguments in row order, stored by column.
Mat4::Mat4(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
           float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44)
{
    // Each line fills one column: m14, the x offset of a translation, lands in m[12].
    m[0] = m11; m[1] = m21; m[2] = m31; m[3] = m41;
    m[4] = m12; m[5] = m22; m[6] = m32; m[7] = m42;
    m[8] = m13; m[9] = m23; m[10] = m33; m[11] = m43;
    m[12] = m14; m[13] = m24; m[14] = m34; m[15] = m44;
}

void Mat4::setIdentity()
{
    std::memset(m, 0, sizeof(m));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

bool Mat4::isIdentity() const { return *this == IDENTITY; }

// Compares bit patterns, not float values: 0.0f and -0.0f count as different, so rotationZ(0),
// whose m[4] is -0.0f, does not equal IDENTITY.
bool Mat4::operator==(const Mat4& other) const { return std::memcmp(m, other.m, sizeof(m)) == 0; }

Mat4 Mat4::translation(float x, float y, float z)
{
    Mat4 r;
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

Mat4 Mat4::scaling(float x, float y, float z)
{
    Mat4 r;
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

Mat4 Mat4::rotationZ(float radians)
{
    Mat4 r;
    float c = std::cos(radians), s = std::sin(radians);
    // Column 0 is where the x axis goes and column 1 where the y axis goes. A quarter turn has c
    // near 0 and s = 1, so (1, 0) moves to (0, 1).
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    return r;
}

// Maps the given box onto -1..1 on each axis. With left 0 and right 800, m[0] is 0.0025 and m[12]
// is -1, so x = 0 gives -1 and x = 800 gives 1. m[10] is negative because the view looks down -z:
// z = -zNear gives -1. The two bounds of each axis must differ, as their difference is a divisor.
Mat4 Mat4::orthographic(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Mat4 r = ZERO;
    r.m[0] = 2.0f / (right - left);
    r.m[5] = 2.0f / (top - bottom);
    r.m[10] = -2.0f / (zFar - zNear);
    r.m[12] = -(right + left) / (right - left);
    r.m[13] = -(top + bottom) / (top - bottom);
    r.m[14] = -(zFar + zNear) / (zFar - zNear);
    r.m[15] = 1.0f;
    return r;
}

Mat4 Mat4::operator*(const Mat4& o) const
{
    // Each column of the product is a sum of this matrix's columns weighted
    // by the other's column: four independent rows the compiler keeps in one
    // vector register. The terms add in the same order as a row-by-column
    // dot product, so the result is the same to the bit.
    Mat4 r;
    for (int col = 0; col < 4; ++col) {
        // The four weights for this column of the result. With o = translation(5, 0, 0), column 3
        // has the weights 5, 0, 0, 1: five times column 0 plus column 3.
        const float* b = o.m + col * 4;
        for (int row = 0; row < 4; ++row) {
            float sum = m[row] * b[0];
            sum += m[4 + row] * b[1];
            sum += m[8 + row] * b[2];
            sum += m[12 + row] * b[3];
            r.m[col * 4 + row] = sum;
        }
    }
    return r;
}

void Mat4::multiplyPlanar(const Mat4& planar, Mat4& out) const
{
    // The sums keep operator*'s order, term by term, so the bits agree.
    const float* b = planar.m;
    for (int row = 0; row < 4; ++row) {
        // A row's three sums are complete before out is written, and later rows never read this
        // row's cells again, which is why out may be this matrix. planar is read anew for every
        // row, so writing into it would spoil the rows after the first.
        const float x = m[row];
        const float y = m[4 + row];
        float c0 = x * b[0];
        c0 += y * b[1];
        float c1 = x * b[4];
        c1 += y * b[5];
        float c3 = x * b[12];
        c3 += y * b[13];
        // planar's m[15] is 1, so this matrix's last column is added whole.
        c3 += m[12 + row];
        out.m[row] = c0;
        out.m[4 + row] = c1;
        out.m[8 + row] = m[8 + row];
        out.m[12 + row] = c3;
    }
}

// The product is a finished temporary before it is assigned, so a matrix can be multiplied by
// itself.
Mat4& Mat4::operator*=(const Mat4& other)
{
    *this = *this * other;
    return *this;
}

void Mat4::multiply(const Mat4& other) { *this = *this * other; }

// These three put the new transform on the right, so it acts before what the matrix already holds:
// translate(10, 0, 0) followed by scale(2, 2, 2) sends x = 1 to 12, not 22.
void Mat4::translate(float x, float y, float z) { multiply(translation(x, y, z)); }
void Mat4::scale(float x, float y, float z) { multiply(scaling(x, y, z)); }
void Mat4::rotateZ(float radians) { multiply(rotationZ(radians)); }

// Divides the matrix of cofactors, already transposed, by the determinant. The cofactors go to a
// separate array because each one reads original cells, and so a false return leaves the matrix
// unchanged.
bool Mat4::inverse()
{
    const float* a = m;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along the first column, reusing the cofactors already in inv.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Keeps the reciprocal finite, at about 5e36 at most. The limit is absolute: a uniform scale
    // of 1e-12 has a determinant near 1e-36 and still inverts, while 1e-13 does not.
    if (std::fabs(det) <= 2e-37f) return false;
    det = 1.0f / det;
    for (int i = 0; i < 16; ++i) m[i] = inv[i] * det;
    return true;
}

// Drops the result of inverse(), so a singular matrix comes back as an unchanged copy; call
// inverse() where failure matters.
Mat4 Mat4::getInversed() const
{
    Mat4 r = *this;
    r.inverse();
    return r;
}

void Mat4::transformPoint(Vec3* p) const
{
    // Copied first, because p is overwritten while the later sums still need the old values.
    float x = p->x, y = p->y, z = p->z;
    p->x = m[0] * x + m[4] * y + m[8] * z + m[12];
    p->y = m[1] * x + m[5] * y + m[9] * z + m[13];
    p->z = m[2] * x + m[6] * y + m[10] * z + m[14];
}

Vec3 Mat4::transformPoint(const Vec3& point) const
{
    Vec3 r = point;
    transformPoint(&r);
    return r;
}

Vec2 Mat4::transformPoint(const Vec2& point) const
{
    Vec3 r(point.x, point.y, 0.0f);
    transformPoint(&r);
    return Vec2(r.x, r.y);
}

void Mat4::transformVector(Vec3* v) const
{
    float x = v->x, y = v->y, z = v->z;
    // m[12] to m[14] are left out, so a translation does not move a direction.
    v->x = m[0] * x + m[4] * y + m[8] * z;
    v->y = m[1] * x + m[5] * y + m[9] * z;
    v->z = m[2] * x + m[6] * y + m[10] * z;
}

} // namespace cocos2d
