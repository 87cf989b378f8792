#pragma once

// 16-byte vectors of the portable sampling loops (the compiler's vector extensions), with
// unaligned loads and stores.

#include <cstring>

#include "engine/render/Sampling.h"

namespace engine::raster::v16 {

using Bytes = u8 __attribute__((vector_size(16)));
using Lanes = u16 __attribute__((vector_size(16)));  // 16-bit lanes: two pixels
using Words = u32 __attribute__((vector_size(16)));  // one pixel a word
using Longs = u64 __attribute__((vector_size(16)));

template <class V>
inline V load(const void* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
inline void store(void* p, V v) {
    std::memcpy(p, &v, sizeof v);
}

}  // namespace engine::raster::v16
