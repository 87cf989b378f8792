#include "engine/render/simd/RowKernels.h"

#include <array>

namespace engine {
namespace rowkernels {
namespace base {
extern const RowKernels kernels;
}
#ifdef VELMORA_X86_KERNELS
namespace avx2 {
extern const RowKernels kernels;
}
namespace avx512 {
extern const RowKernels kernels;
}
#endif
}  // namespace rowkernels

namespace {

struct Available {
    std::array<const RowKernels*, 3> sets{};
    std::size_t count = 0;

    Available() {
        sets[count++] = &rowkernels::base::kernels;
#ifdef VELMORA_X86_KERNELS
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) {
            sets[count++] = &rowkernels::avx2::kernels;
        }
        if (__builtin_cpu_supports("avx512bw")) {
            sets[count++] = &rowkernels::avx512::kernels;
        }
#endif
    }
};

const Available& available() {
    static const Available a;
    return a;
}

const RowKernels*& current() {
    static const RowKernels* chosen = available().sets[available().count - 1];
    return chosen;
}

}  // namespace

std::span<const RowKernels* const> availableRowKernels() {
    return {available().sets.data(), available().count};
}

const RowKernels& rowKernels() {
    return *current();
}

void useRowKernels(const RowKernels& kernels) {
    current() = &kernels;
}

}  // namespace engine
