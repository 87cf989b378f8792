#pragma once

#include "engine/core/Geometry.h"
#include "engine/render/Image.h"
#include "engine/render/Sampling.h"

// Coverage: which pixels of the canvas a draw covers, row by row, and the texel coordinates of
// their centres.
namespace engine::raster {

// A draw set up: the inverse transform and the rows and columns it can reach.
struct Setup {
    double ia, ib, ic, id, itx, ity;
    int W, H;        // canvas
    PixelRect clip;  // the part of the canvas drawn into
    int w, h;        // source
    i64 du, dv;      // per-pixel steps of U, V
    int rowBegin, rowEnd;
    int colBegin, colEnd;  // the columns the draw can reach (with a margin)
};

// Sets up the draw of `source` mapped by `m` into a canvas W x H within `clip`; false when it
// draws nothing (an empty or degenerate picture or transform, or nothing inside the clip).
bool prepare(const Image& source, const Affine& m, int W, int H, const PixelRect& clip, Setup& s);

struct Row {
    int begin = 0;  // covered pixels [begin, end)
    int end = 0;
    double bx = 0;  // source point at pixel 0 of the row
    double by = 0;
};

// The covered span of row j, within the clip.
Row rowSpan(const Setup& s, int j);

// Whether an axis-aligned draw covers every pixel of the clip (rows between two covered ones are
// covered with the same span).
bool coversClip(const Setup& s);

// U and V at the first pixel of a row's span.
inline i64 spanU(const Setup& s, const Row& r) {
    return std::llround((r.bx - 0.5) * static_cast<double>(kOne)) + s.du * r.begin;
}
inline i64 spanV(const Setup& s, const Row& r) {
    return std::llround((s.h - 0.5 - r.by) * static_cast<double>(kOne)) + s.dv * r.begin;
}

}  // namespace engine::raster
