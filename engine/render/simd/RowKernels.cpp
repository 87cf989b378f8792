/*
 * Gathers the kernel sets this processor can run and keeps a pointer to the one in use. The list
 * is built on first request and stays fixed. The pointer is first set when rowKernels() or
 * useRowKernels() is called, from VELMORA_KERNELS or else from the end of the list, and only
 * useRowKernels() moves it afterwards.
 */
#include "engine/render/simd/RowKernels.h"

#include <array>
#include <cstdlib>
#include <stdexcept>

namespace engine {
namespace rowkernels {
namespace base {
extern const RowKernels kernels;
}
#ifdef VELMORA_X86_KERNELS
namespace sse4 {
extern const RowKernels kernels;
}
namespace avx2 {
extern const RowKernels kernels;
}
namespace avx512 {
extern const RowKernels kernels;
}
#endif
}  // namespace rowkernels

namespace {

#ifdef VELMORA_X86_KERNELS
// Its size is also the capacity of Available::sets, so a set added there needs its id here.
constexpr std::array<const char*, 4> kKnown = {"baseline", "sse4", "avx2", "avx512"};
#else
constexpr std::array<const char*, 1> kKnown = {"baseline"};
#endif

struct Available {
    std::array<const RowKernels*, kKnown.size()> sets{};
    std::size_t count = 0;

    // Order matters: chosenAtStart() takes the last entry as the default. With AVX2 but no
    // AVX-512BW, the list is baseline, sse4, avx2, so count is 3 and index 2 is chosen.
    Available() {
        sets[count++] = &rowkernels::base::kernels;
#ifdef VELMORA_X86_KERNELS
        __builtin_cpu_init();
        if (__builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1")) {
            sets[count++] = &rowkernels::sse4::kernels;
        }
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

const RowKernels* chosenAtStart() {
    const char* id = std::getenv("VELMORA_KERNELS");
    if (id == nullptr || *id == '\0') {
        // The baseline is added unconditionally, so count is at least 1 here.
        return available().sets[available().count - 1];
    }
    std::string error;
    const RowKernels* k = rowKernelsNamed(id, &error);
    if (k == nullptr) {
        throw std::runtime_error("VELMORA_KERNELS=" + std::string(id) + ": " + error);
    }
    return k;
}

// If chosenAtStart() throws, the static stays uninitialised and the next call tries again.
const RowKernels*& current() {
    static const RowKernels* chosen = chosenAtStart();
    return chosen;
}

}  // namespace

std::span<const RowKernels* const> availableRowKernels() {
    return {available().sets.data(), available().count};
}

std::span<const char* const> knownRowKernels() {
    return kKnown;
}

const RowKernels* rowKernelsNamed(std::string_view id, std::string* error) {
    for (const RowKernels* k : availableRowKernels()) {
        if (id == k->id) {
            return k;
        }
    }
    std::string known;
    bool isKnown = false;
    for (const char* k : kKnown) {
        known += known.empty() ? k : std::string(", ") + k;
        isKnown = isKnown || id == k;
    }
    if (error != nullptr) {
        *error = isKnown ? "this processor lacks the instruction set of kernel set '" +
                               std::string(id) + "'"
                         : "no kernel set '" + std::string(id) + "' (known: " + known + ")";
    }
    return nullptr;
}

const RowKernels& rowKernels() {
    return *current();
}

// As a first call this still runs chosenAtStart(), so a bad VELMORA_KERNELS throws here too.
void useRowKernels(const RowKernels& kernels) {
    current() = &kernels;
}

}  // namespace engine
