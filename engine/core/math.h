// Small value types the engine and game share: vectors, quaternions, matrices, rectangles, colours.
// Left-handed, y up, z forward; Euler angles are degrees applied z, then x, then y.
// Deliberately header-only and free of SIMD tricks: clarity over the last nanosecond.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/detmath.h"

namespace engine {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    // Exact comparison with no tolerance: 0 equals -0, and a vector holding NaN does not equal
    // itself.
    constexpr bool operator==(const Vec2&) const = default;
    float length() const { return std::sqrt(x * x + y * y); }
    // Saves the square root when only comparing lengths; compare with the squared limit. (3, 4)
    // gives 25, so it is within 5.
    constexpr float sqrMagnitude() const { return x * x + y * y; }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    constexpr Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr bool operator==(const Vec3&) const = default;
    // Valid indices are 0 to 2. There is no range check: whatever is not 0 or 1 selects z.
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
    Vec3 normalized() const {
        float l = length();
        // A vector too short to have a usable direction becomes zero instead of being divided by
        // almost nothing. (0, 3, 4) has length 5 and gives (0, 0.6, 0.8).
        return l > 1e-8f ? *this / l : Vec3{};
    }
    static constexpr Vec3 zero() { return {0, 0, 0}; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
    static constexpr Vec3 up() { return {0, 1, 0}; }
    static constexpr Vec3 forward() { return {0, 0, 1}; }
    static constexpr Vec3 right() { return {1, 0, 0}; }
};

constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }
constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The order of the arguments matters: right cross up gives forward (0, 0, 1), and swapping them
// flips the sign.
constexpr Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
inline float distance(Vec3 a, Vec3 b) { return (a - b).length(); }
// t is not clamped, so values outside 0 to 1 extrapolate: lerp(10, 20, 1.5) is 25. Pass t through
// clamp01 where the result must stay between the ends.
constexpr float lerp(float a, float b, float t) { return a + (b - a) * t; }
// NaN fails both comparisons and comes back as NaN.
constexpr float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr bool operator==(const Vec4&) const = default;
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
    // Takes 0xRRGGBB: 0xFF8000 gives r = 1, g = 128/255 (about 0.502) and b = 0. Bits above the
    // lowest 24 are masked off, so opacity comes only from `alpha`.
    static constexpr Color rgb(uint32_t hex, float alpha = 1.0f) {
        return {((hex >> 16) & 0xff) / 255.0f, ((hex >> 8) & 0xff) / 255.0f, (hex & 0xff) / 255.0f, alpha};
    }
    // Scales brightness and leaves alpha alone. Nothing is clamped, so channels may exceed 1.
    constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a}; }
    constexpr Color withAlpha(float alpha) const { return {r, g, b, alpha}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color yellow() { return {1, 0.92f, 0.016f, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
};
inline Color lerp(Color a, Color b, float t) {
    return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)};
}

// A rectangle stores x, y, width and height; xMax is x + width, yMax is y + height.
// Setting xMin/yMin moves the edge and keeps the far edge; setting xMax/yMax changes the size.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    // Moves only the far edge: with x = 2 and width = 5, setXMax(10) makes the width 8. A value
    // below x gives a negative width, which contains() allows for.
    constexpr void setXMax(float v) { width = v - x; }
    constexpr void setYMax(float v) { height = v - y; }
    constexpr Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    constexpr bool contains(Vec2 p) const {
        // Sorting the edges lets a rectangle have negative size: x = 10 with width = -4 covers 6
        // to 10.
        float x0 = std::min(x, xMax()), x1 = std::max(x, xMax());
        float y0 = std::min(y, yMax()), y1 = std::max(y, yMax());
        // The low edges are inside and the high edges outside, so a point on the border shared by
        // two adjoining rectangles belongs to one of them. A rectangle of zero width or height
        // contains nothing.
        return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1;
    }
    constexpr bool operator==(const Rect&) const = default;
};

// x, y, z hold the axis times the sine of half the angle, and w the cosine. Rotating vectors and
// inverse() rely on unit length.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr bool operator==(const Quat&) const = default;
    static constexpr Quat identity() { return {0, 0, 0, 1}; }
    static Quat angleAxis(float degrees, Vec3 axis) {
        Vec3 n = axis.normalized();
        // Half the angle, because a rotation applies the quaternion on both sides of the vector.
        // 90 degrees about y gives about (0, 0.707, 0, 0.707). An axis that normalizes to zero
        // leaves x, y and z at 0, which turns nothing.
        float h = degrees * kDeg2Rad * 0.5f;
        float s = dm::sin(h);
        return {n.x * s, n.y * s, n.z * s, dm::cos(h)};
    }
    // In a * b the right factor acts first: (a * b) * v equals a * (b * v) for unit quaternions.
    // Swapping the factors generally gives another rotation.
    constexpr Quat operator*(Quat q) const {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
                w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    constexpr Vec3 operator*(Vec3 v) const {
        Vec3 u{x, y, z};
        // For a unit quaternion this equals q * v * inverse(q) with just two cross products.
        // Turning forward (0, 0, 1) by 90 degrees about y: t is about (1.414, 0, 0), t * w adds
        // (1, 0, 0), cross(u, t) adds (0, 0, -1), and the result is right (1, 0, 0).
        Vec3 t = cross(u, v) * 2.0f;
        return v + t * w + cross(u, t);
    }
    constexpr Quat inverse() const { return {-x, -y, -z, w}; }  // unit quaternions only
    Quat normalized() const {
        float l = std::sqrt(x * x + y * y + z * z + w * w);
        // An all-zero quaternion has no direction to keep, so it becomes the identity instead of
        // NaN.
        return l > 0 ? Quat{x / l, y / l, z / l, w / l} : identity();
    }
    // z, then x, then y (about the fixed axes): q = qy * qx * qz.
    static Quat euler(float xDeg, float yDeg, float zDeg) {
        return angleAxis(yDeg, {0, 1, 0}) * angleAxis(xDeg, {1, 0, 0}) * angleAxis(zDeg, {0, 0, 1});
    }
    static Quat euler(Vec3 e) { return euler(e.x, e.y, e.z); }
    // Euler angles in degrees, each in [0, 360), matching euler() above.
    Vec3 eulerAngles() const;
};

inline float wrap360(float deg) {
    // fmod keeps the sign of its input: 750 gives 30, but -30 stays -30 and needs the 360 added to
    // become 330.
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // A tiny negative such as -1e-9 rounds to exactly 360 after the addition; this brings it back
    // to 0 and keeps the range half open.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

inline Vec3 Quat::eulerAngles() const {
    // Rotation matrix rows from the quaternion; R = Ry * Rx * Rz.
    float xx = x * x, yy = y * y, zz = z * z;
    float xy = x * y, xz = x * z, yz = y * z, wx = w * x, wy = w * y, wz = w * z;
    float m12 = 2 * (yz - wx);  // row 1, col 2
    // m12 is minus the sine of the x angle. Rounding can push it slightly past 1, where an arcsine
    // is undefined.
    float sx = std::clamp(-m12, -1.0f, 1.0f);
    // The arcsine covers only -90 to 90 degrees, so a triple may come back as another one for the
    // same rotation: euler(100, 0, 0) reads back as about (80, 180, 180).
    float ex = dm::asin(sx);
    float ey, ez;
    // The limit is reached at about 89.2 degrees of x. Beyond it the y and z turns share nearly
    // one axis and cannot be told apart, so the other branch gives the whole turn to y: (90, 30,
    // 10) reads back as about (90, 20, 0).
    if (std::fabs(sx) < 0.9999f) {
        ey = dm::atan2(2 * (xz + wy), 1 - 2 * (xx + yy));   // m02, m22
        ez = dm::atan2(2 * (xy + wz), 1 - 2 * (xx + zz));   // m10, m11
    } else {
        ey = dm::atan2(-(2 * (xz - wy)), 1 - 2 * (yy + zz));  // -m20, m00
        ez = 0;
    }
    return {wrap360(ex * kRad2Deg), wrap360(ey * kRad2Deg), wrap360(ez * kRad2Deg)};
}

// Column-major 4x4 matrix: m[col*4 + row].
struct Mat4 {
    // Starts as the identity, so the builders below set only the cells that differ. Translation
    // sits in m[12] to m[14].
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static constexpr Mat4 identity() { return {}; }
    constexpr float& at(int row, int col) { return m[col * 4 + row]; }
    constexpr float at(int row, int col) const { return m[col * 4 + row]; }
    constexpr Mat4 operator*(const Mat4& o) const {
        Mat4 r;
        for (int c = 0; c < 4; ++c)
            for (int rr = 0; rr < 4; ++rr) {
                float s = 0;
                // Row of the left matrix times column of the right, so in a * b the right matrix
                // acts on a vector first.
                for (int k = 0; k < 4; ++k) s += at(rr, k) * o.at(k, c);
                r.at(rr, c) = s;
            }
        return r;
    }
    // Takes w as 1 and ignores the bottom row, which suits matrices from trs(). A perspective
    // matrix needs transform() and a division by the resulting w.
    constexpr Vec3 transformPoint(Vec3 v) const {
        return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z + at(0, 3),
                at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z + at(1, 3),
                at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z + at(2, 3)};
    }
    constexpr Vec4 transform(Vec4 v) const {
        return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z + at(0, 3) * v.w,
                at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z + at(1, 3) * v.w,
                at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z + at(2, 3) * v.w,
                at(3, 0) * v.x + at(3, 1) * v.y + at(3, 2) * v.z + at(3, 3) * v.w};
    }
    // Leaves out the translation column, since directions and offsets have no position. Scale
    // still applies, so a unit vector may not stay one.
    constexpr Vec3 transformVector(Vec3 v) const {
        return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z,
                at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z,
                at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z};
    }
    static Mat4 trs(Vec3 t, Quat q, Vec3 s) {
        Mat4 r;
        // The columns are the rotated axes, each multiplied by its own scale, so a point is
        // scaled, then rotated, then moved. With t = (5, 0, 0), no rotation and a scale of 2, the
        // point (1, 0, 0) lands at (7, 0, 0).
        Vec3 cx = q * Vec3{1, 0, 0}, cy = q * Vec3{0, 1, 0}, cz = q * Vec3{0, 0, 1};
        r.at(0, 0) = cx.x * s.x; r.at(1, 0) = cx.y * s.x; r.at(2, 0) = cx.z * s.x;
        r.at(0, 1) = cy.x * s.y; r.at(1, 1) = cy.y * s.y; r.at(2, 1) = cy.z * s.y;
        r.at(0, 2) = cz.x * s.z; r.at(1, 2) = cz.y * s.z; r.at(2, 2) = cz.z * s.z;
        r.at(0, 3) = t.x; r.at(1, 3) = t.y; r.at(2, 3) = t.z;
        return r;
    }
    // Left-handed perspective: camera looks along +z; maps z in [near, far] to clip z in [-1, 1].
    static Mat4 perspective(float fovYDeg, float aspect, float n, float f) {
        Mat4 r;
        // The cotangent of half the vertical angle: 90 degrees gives 1, so at depth z the view
        // reaches z units up and down.
        float t = 1.0f / dm::tan(fovYDeg * kDeg2Rad * 0.5f);
        // Clears the identity's diagonal; a 1 left at (3, 3) would be added to w, which must equal
        // z.
        for (float& v : r.m) v = 0;
        r.at(0, 0) = t / aspect;
        r.at(1, 1) = t;
        // n and f must differ. With n = 1 and f = 3 the two cells are 2 and -3: z = 1 gives -1 / 1
        // = -1, and z = 3 gives 3 / 3 = 1 after the division by w.
        r.at(2, 2) = (f + n) / (f - n);
        r.at(2, 3) = -2 * f * n / (f - n);
        r.at(3, 2) = 1;
        return r;
    }
    // Left-handed orthographic with half-height `size`.
    static Mat4 ortho(float size, float aspect, float n, float f) {
        Mat4 r;
        // With size 5 and aspect 2, x = 10 maps to 1. The bottom row stays that of the identity,
        // so w remains 1 and depth does not shrink anything.
        r.at(0, 0) = 1.0f / (size * aspect);
        r.at(1, 1) = 1.0f / size;
        r.at(2, 2) = 2.0f / (f - n);
        r.at(2, 3) = -(f + n) / (f - n);
        return r;
    }
    Mat4 inverse() const;
};

// Builds the adjugate cell by cell and divides it by the determinant. It works for any invertible
// matrix, projections included, and the formula holds for either storage order because transposing
// a matrix transposes its inverse.
inline Mat4 Mat4::inverse() const {
    const float* a = m;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along a[0] to a[3], reusing the cofactors already computed.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Mat4 r;
    // A matrix with no usable inverse, such as one with zero scale on an axis, yields the
    // identity, and the caller gets no other sign of it. The limit is absolute: a uniform scale of
    // 0.001 has determinant 1e-9 and still inverts.
    if (std::fabs(det) < 1e-12f) return r;
    float id = 1.0f / det;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] * id;
    return r;
}

// Because the direction has unit length, the argument of at() is a distance in world units;
// nothing here normalizes it, so whoever fills in the ray must.
struct Ray {
    Vec3 origin;
    Vec3 direction;  // unit length
    Vec3 at(float d) const { return origin + direction * d; }
};

}  // namespace engine
