/*
 * Works out which canvas pixels a transformed picture covers. prepare inverts the transform once
 * and stores the per-pixel steps and the reachable rows and columns in a Setup; rowSpan then finds
 * the exact span of one row from it, and coversClip asks rowSpan about the outer rows of the clip.
 * The Setup is usable only when prepare has returned true, since a refusal can leave it partly
 * filled.
 */
#include "engine/render/Coverage.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine::raster {
namespace {

// Inverse coefficients beyond this (a picture shrunk under a billionth of a pixel) draw nothing.
constexpr double kMaxInverse = 1e9;

// The range is tested before the cast, because converting a double that an int cannot hold is
// undefined.
inline int clampToInt(double v, int lo, int hi) {
    if (!(v > lo)) {  // also NaN
        return lo;
    }
    if (v >= hi) {
        return hi;
    }
    return static_cast<int>(v);
}

// Narrows the real interval [lo, hi] of i to where minV <= base + step * i <= maxV.
void narrow(double base, double step, double minV, double maxV, double& lo, double& hi) {
    if (step > 0) {
        lo = std::max(lo, (minV - base) / step);
        hi = std::min(hi, (maxV - base) / step);
    } else if (step < 0) {
        // Dividing by a negative step turns the inequality round, so maxV now limits the low end.
        lo = std::max(lo, (maxV - base) / step);
        hi = std::min(hi, (minV - base) / step);
    } else if (!(base >= minV && base <= maxV)) {
        lo = 1;
        hi = 0;
    }
}

}  // namespace

bool prepare(const Image& source, const Affine& m, int W, int H, const PixelRect& clip, Setup& s) {
    if (source.empty() || W <= 0 || H <= 0) {
        return false;
    }
    const double a = m.a, b = m.b, c = m.c, d = m.d, tx = m.tx, ty = m.ty;
    const double det = a * d - b * c;
    if (det == 0.0 || !std::isfinite(det) || !std::isfinite(tx) || !std::isfinite(ty)) {
        return false;
    }
    s.ia = d / det;
    s.ib = -b / det;
    s.ic = -c / det;
    s.id = a / det;
    s.itx = (c * ty - d * tx) / det;
    s.ity = (b * tx - a * ty) / det;
    for (double v : {s.ia, s.ib, s.ic, s.id}) {
        if (!(std::fabs(v) <= kMaxInverse)) {
            return false;
        }
    }
    if (!std::isfinite(s.itx) || !std::isfinite(s.ity)) {
        return false;
    }
    s.W = W;
    s.H = H;
    s.w = source.width();
    s.h = source.height();
    s.du = std::llround(s.ia * static_cast<double>(kOne));
    // V counts down from the top row while source y runs up, hence the minus sign.
    s.dv = std::llround(-s.ib * static_cast<double>(kOne));

    // Rows that can be covered: the corners' vertical extent, with a margin (the spans decide).
    double minY = ty, maxY = ty, minX = tx, maxX = tx;
    for (const auto& [px, py] : {std::pair{s.w, 0}, std::pair{0, s.h}, std::pair{s.w, s.h}}) {
        const double y = b * px + d * py + ty;
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        const double x = a * px + c * py + tx;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
    }
    s.colBegin = clampToInt(std::floor(minX) - 2, clip.x0, clip.x1);
    s.colEnd = clampToInt(std::ceil(maxX) + 2, clip.x0, clip.x1);
    s.clip = clip;
    s.rowBegin = clampToInt(std::floor(H - 0.5 - maxY) - 1, clip.y0, clip.y1);
    s.rowEnd = clampToInt(std::ceil(H - 0.5 - minY) + 2, clip.y0, clip.y1);
    return s.rowBegin < s.rowEnd && clip.x0 < clip.x1;
}

Row rowSpan(const Setup& s, int j) {
    Row r;
    const double Y = s.H - j - 0.5;
    r.bx = (s.ia * 0.5 + s.ic * Y) + s.itx;
    r.by = (s.ib * 0.5 + s.id * Y) + s.ity;
    const auto covered = [&](int i) {
        const double sx = r.bx + s.ia * i;
        const double sy = r.by + s.ib * i;
        return sx >= 0 && sx < s.w && sy >= 0 && sy < s.h;
    };
    double lo = -2, hi = s.W + 2;
    narrow(r.bx, s.ia, 0, s.w, lo, hi);
    narrow(r.by, s.ib, 0, s.h, lo, hi);
    if (!(lo <= hi + 2)) {
        return r;
    }
    // The divisions may round either way, so the range is widened and covered() settles both ends.
    // For a picture 4 texels wide at scale 2 with tx = 3, bx is -1.25, lo 2.5 and hi 10.5; the
    // scans start at 1 and 12 and stop at 3 and 10, eight pixels.
    int first = clampToInt(std::floor(lo) - 1, 0, s.W);
    int last = clampToInt(std::ceil(hi) + 1, -1, s.W - 1);
    while (first <= last && !covered(first)) {
        ++first;
    }
    while (last >= first && !covered(last)) {
        --last;
    }
    // After clipping, an empty span can have begin beyond end, so test for begin < end.
    r.begin = std::max(first, s.clip.x0);
    r.end = std::min(last + 1, s.clip.x1);
    return r;
}

bool coversClip(const Setup& s) {
    // Without rotation or skew, source x depends on the column alone and source y on the row
    // alone.
    if (s.ib != 0.0 || s.ic != 0.0) {
        return false;
    }
    const Row top = rowSpan(s, s.clip.y0), bottom = rowSpan(s, s.clip.y1 - 1);
    return top.begin == s.clip.x0 && top.end == s.clip.x1 && bottom.begin == s.clip.x0 &&
           bottom.end == s.clip.x1;
}

}  // namespace engine::raster
