// The row blends in 16-byte vectors: the baseline of every 64-bit target.
#define VELMORA_KERNEL_NS base
#define VELMORA_VECTOR_BYTES 16
#define VELMORA_KERNEL_NAME "baseline"
#define VELMORA_KERNEL_ID "baseline"
#include "engine/render/simd/RowKernels.inl"
