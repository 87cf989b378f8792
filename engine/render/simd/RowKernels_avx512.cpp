// The row blends in 64-byte vectors.
#define VELMORA_KERNEL_NS avx512
#define VELMORA_VECTOR_BYTES 64
#define VELMORA_KERNEL_NAME "x86-64-v4"
#define VELMORA_WIDE_SAMPLER 1
#define VELMORA_KERNEL_ID "avx512"
#include "engine/render/simd/RowKernels.inl"
