// The row blends in 32-byte vectors.
#define VELMORA_KERNEL_NS avx2
#define VELMORA_VECTOR_BYTES 32
#define VELMORA_KERNEL_NAME "x86-64-v3"
#define VELMORA_WIDE_SAMPLER 1
#define VELMORA_KERNEL_ID "avx2"
#include "engine/render/simd/RowKernels.inl"
