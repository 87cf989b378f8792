/*
 * Small value types for 2D geometry: points, sizes, rectangles and affine transforms. They hold
 * plain floats and own nothing, so they can be copied freely. Rect builds on Vec2 and Size, and
 * Affine maps points, vectors and rectangles from one space to another; transforms are chained
 * with operator* and undone with inverse.
 */
#pragma once

#include <algorithm>
#include <cmath>

namespace engine {

constexpr float kPi = 3.14159265358979323846f;

inline float degreesToRadians(float degrees) {
    return degrees * kPi / 180.0f;
}

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2& operator+=(Vec2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr Vec2& operator-=(Vec2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr bool operator==(const Vec2&) const = default;

    float length() const { return std::sqrt(x * x + y * y); }
    float distance(Vec2 o) const { return (*this - o).length(); }
    constexpr float dot(Vec2 o) const { return x * o.x + y * o.y; }
};

struct Size {
    float width = 0.0f;
    float height = 0.0f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr bool operator==(const Size&) const = default;
};

// Axis-aligned rectangle. Edges are inside; a rectangle with no area holds no point.
struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(Vec2 o, Size s) : origin(o), size(s) {}
    constexpr bool operator==(const Rect&) const = default;

    constexpr float getMinX() const { return origin.x; }
    constexpr float getMaxX() const { return origin.x + size.width; }
    constexpr float getMidX() const { return origin.x + size.width * 0.5f; }
    constexpr float getMinY() const { return origin.y; }
    constexpr float getMaxY() const { return origin.y + size.height; }
    constexpr float getMidY() const { return origin.y + size.height * 0.5f; }

    // Written as negated comparisons so that a NaN width or height also counts as empty; width <=
    // 0 would be false for NaN.
    constexpr bool isEmpty() const { return !(size.width > 0.0f) || !(size.height > 0.0f); }

    constexpr bool containsPoint(Vec2 p) const {
        return !isEmpty() && p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() &&
               p.y <= getMaxY();
    }

    // Edges count, so rectangles that only touch do intersect: x from 0 to 10 meets x from 10 to
    // 20. An empty rectangle intersects nothing, not even one that surrounds it.
    constexpr bool intersectsRect(const Rect& o) const {
        return !isEmpty() && !o.isEmpty() && getMinX() <= o.getMaxX() && o.getMinX() <= getMaxX() &&
               getMinY() <= o.getMaxY() && o.getMinY() <= getMaxY();
    }
};

// 2D affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;

    static constexpr Affine identity() { return {}; }
    static constexpr Affine translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static constexpr Affine scaling(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }

    constexpr Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Leaves out tx and ty, for directions and distances, which do not change when the origin
    // moves.
    constexpr Vec2 applyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }

    // (this * o) applies o first, then this.
    constexpr Affine operator*(const Affine& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }

    // The signed factor by which areas grow; 0 means the plane is squashed onto a line or a point
    // and cannot be undone.
    constexpr float determinant() const { return a * d - b * c; }

    // The inverse; all zeros for a transform that has none, or whose inverse a float cannot
    // hold (a scale so small that undoing it overflows).
    constexpr Affine inverse() const {
        const float det = determinant();
        // Also reached when a tiny determinant underflows: a scale of 1e-30 on both axes gives
        // 1e-60, which a float holds as 0.
        if (det == 0.0f) {
            return {0, 0, 0, 0, 0, 0};
        }
        const float inv = 1.0f / det;
        // Scaling by (2, 4) with translation (10, 20) has determinant 8, so a = 4/8 = 0.5, d = 2/8
        // = 0.25, tx = -40/8 = -5 and ty = -40/8 = -5. That takes (10, 20) back to (0, 0).
        const Affine m{
            d * inv, -b * inv, -c * inv, a * inv, (c * ty - d * tx) * inv, (b * tx - a * ty) * inv};
        constexpr float kFloatMax = 3.40282347e38f;
        for (float v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) {
            // The negated range test catches NaN as well as both infinities, since comparisons
            // with NaN are false.
            if (!(v >= -kFloatMax && v <= kFloatMax)) {
                return {0, 0, 0, 0, 0, 0};
            }
        }
        return m;
    }

    // Axis-aligned box of a transformed rectangle.
    Rect applyRect(const Rect& r) const {
        // All four corners are needed, because a rotation can make any of them the extreme one. A
        // quarter turn (a 0, b 1, c -1, d 0) takes the box (0, 0, 2, 1) to (-1, 0, 1, 2).
        const Vec2 p0 = apply({r.getMinX(), r.getMinY()});
        const Vec2 p1 = apply({r.getMaxX(), r.getMinY()});
        const Vec2 p2 = apply({r.getMinX(), r.getMaxY()});
        const Vec2 p3 = apply({r.getMaxX(), r.getMaxY()});
        const float minX = std::min({p0.x, p1.x, p2.x, p3.x});
        const float maxX = std::max({p0.x, p1.x, p2.x, p3.x});
        const float minY = std::min({p0.y, p1.y, p2.y, p3.y});
        const float maxY = std::max({p0.y, p1.y, p2.y, p3.y});
        return {minX, minY, maxX - minX, maxY - minY};
    }
};

}  // namespace engine
