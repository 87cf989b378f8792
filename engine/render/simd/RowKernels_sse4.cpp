// The row blends in 16-byte vectors with the byte shuffles of SSSE3 and SSE4.1.
#define VELMORA_KERNEL_NS sse4
#define VELMORA_VECTOR_BYTES 16
#define VELMORA_KERNEL_NAME "x86-64-v2"
#define VELMORA_KERNEL_ID "sse4"
#include "engine/render/simd/RowKernels.inl"
