#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"
#include "engine/render/Coverage.h"
#include "engine/render/Image.h"
#include "engine/render/Sampling.h"

// Draws whose picture columns stay canvas columns (a shear along y, with any scale: ic = 0):
// U depends on the canvas column alone, so each source row is filtered horizontally once for
// every column of the draw (as the separable path does), and a destination row takes the
// vertical step between two such rows, the pair constant over runs of columns, its weight
// stepping with V. The pixels are those of the general sampler.
namespace engine {
struct RowKernels;
}

namespace engine::raster {

struct RowRuns;

class Sheared {
  public:
    struct Span {
        int begin, end;
    };
    // Receives each covered row's filtered texels, pixels [begin, begin + n) of canvas row `row`,
    // and the longest span of them [opaqueBegin, opaqueEnd) that reads only opaque texels (empty
    // unless asked for).
    using RowSink = void (*)(void* context, int row, int begin, int n, const u8* texels,
                             int opaqueBegin, int opaqueEnd);

    // Samples the draw set up by `s` row by row into `sink`; false, having sampled nothing,
    // when the draw is not such a shear or the path does not take it (the general path then
    // does). `opaque`: the picture whose opaque texels the rows' spans are to be told of, or
    // null.
    bool sample(const Setup& s, const Texels& t, const Image* opaque, RowSink sink, void* context);

    template <class Emit>
    bool sample(const Setup& s, const Texels& t, const Image* opaque, Emit& emit) {
        return sample(
            s, t, opaque,
            [](void* c, int row, int begin, int n, const u8* texels, int ob, int oe) {
                (*static_cast<Emit*>(c))(row, begin, n, texels, ob, oe);
            },
            &emit);
    }

    // For a draw whose columns stay columns (sheared along y or axis-aligned) of an opaque
    // modulate under a blend that takes an opaque source as it is: for each row of `clip`, from
    // its top, the longest span of pixels the draw sets whatever lies under them (those it
    // covers that read only opaque texels). False where that is not known (every pixel may then
    // depend on what lies under it).
    bool opaqueCover(const Image& source, const Affine& m, Color4F modulate, BlendFunc blend, int W,
                     int H, const PixelRect& clip, std::vector<Span>& spans);

  private:
    // The draw's rows and columns; false where U at a row's first pixel is not that of a
    // column (not such a draw).
    bool setUp(const Setup& s, const Texels& t);
    // Calls run(i, n, ya, yb, f) for each run of the row's pixels [i, i + n) (from its first)
    // reading the same source rows ya, yb (the same row where clamped to an edge, weight 0) with
    // the weight's 16-bit fraction f at pixel i.
    template <class Run>
    void eachRun(const Setup& s, const Texels& t, const Row& r, Run&& run) const;
    // Extends the row's spans of pixels reading only opaque texels by run [i, i + n) of rows
    // ya, yb: `current` the one that reaches the run, `longest` the longest so far.
    void opaqueWithin(const std::vector<RowRuns>& runs, const Row& r, int i, int n, int ya, int yb,
                      Span& longest, Span& current) const;
    // Source row y filtered horizontally over the draw's columns (biased as the row kernels
    // store it), from the ring when there.
    const u16* filtered(const Texels& t, int y);

    const RowKernels* kernels_ = nullptr;
    std::vector<Row> rows_;
    int c0_ = 0;                // the first column of the draw
    int n_ = 0;                 // columns
    int widest_ = 0;            // the longest row
    std::vector<int> offsets_;  // byte offset of each column's texel pair in a source row
    std::vector<u16> weights_;  // fx, per channel
    bool rising_ = false;       // the pairs rise with the columns
    std::vector<int> first_;    // by texel column: see setUp
    std::vector<u8> plan_;
    std::size_t rowBytes_ = 0;
    std::size_t bytes_ = 0;  // of the columns, whole blocks
    std::size_t slot_ = 0;   // entries of a ring slot
    std::vector<u16> ring_;
    std::vector<int> ringRow_;  // the source row in each slot, or -1
    std::vector<u8> out_;
    // The draw of the last opaqueCover while it stays set up, and its rows' spans.
    bool coverKept_ = false;
    Setup coverSetup_{};
    const u8* coverData_ = nullptr;
    std::uint64_t coverContent_ = 0;
    std::vector<Span> coverRows_;
};

// The thread's instance, which the canvas's draws and the incremental frame's questions share
// (a draw asked about is then set up once).
Sheared& sheared();

}  // namespace engine::raster
