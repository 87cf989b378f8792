#pragma once

#include <vector>

#include "engine/render/Coverage.h"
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

class Sheared {
  public:
    // Receives each covered row's filtered texels, pixels [begin, begin + n) of canvas row `row`.
    using RowSink = void (*)(void* context, int row, int begin, int n, const u8* texels);

    // Samples the draw set up by `s` row by row into `sink`; false, having sampled nothing,
    // when the draw is not such a shear or the path does not take it (the general path then
    // does).
    bool sample(const Setup& s, const Texels& t, RowSink sink, void* context);

    template <class Emit>
    bool sample(const Setup& s, const Texels& t, Emit& emit) {
        return sample(
            s, t,
            [](void* c, int row, int begin, int n, const u8* texels) {
                (*static_cast<Emit*>(c))(row, begin, n, texels);
            },
            &emit);
    }

  private:
    // Source row y filtered horizontally over the draw's columns (biased as the row kernels
    // store it), from the ring when there.
    const u16* filtered(const Texels& t, int y);

    const RowKernels* kernels_ = nullptr;
    std::vector<Row> rows_;
    std::vector<int> offsets_;  // byte offset of each column's texel pair in a source row
    std::vector<u16> weights_;  // fx, per channel
    std::vector<u8> plan_;
    std::size_t rowBytes_ = 0;
    std::size_t bytes_ = 0;  // of the columns, whole blocks
    std::size_t slot_ = 0;   // entries of a ring slot
    std::vector<u16> ring_;
    std::vector<int> ringRow_;  // the source row in each slot, or -1
    std::vector<u8> out_;
};

}  // namespace engine::raster
