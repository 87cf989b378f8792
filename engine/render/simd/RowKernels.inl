// The rasteriser's row loops, the blends in vectors of VELMORA_VECTOR_BYTES bytes, in the namespace
// VELMORA_KERNEL_NS. Included by one source file per instruction set, each built with that set's
// flags; so that nothing built here can stand in for code of the other sets, everything is
// internal and no library template is instantiated.
//
// Four bytes a pixel. Seen as 16-bit lanes, the low bytes of the lanes are r and b, the high
// bytes g and a. round(x / 255) = ((x + 128) * 257) >> 16, exact for x <= 255 * 255.

#include <cstdint>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

#include "engine/render/simd/RowKernels.h"

// Vectors wider than the baseline's registers are passed only between internal functions, so the
// calling-convention note about them does not apply.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wpsabi"
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace engine::rowkernels::VELMORA_KERNEL_NS {
namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

constexpr int kBytes = VELMORA_VECTOR_BYTES;
constexpr int kPixels = kBytes / 4;

// Internal (not the library's, whose instances one set's build could lend another).
template <class T>
inline T lesser(T a, T b) {
    return b < a ? b : a;
}
template <class T>
inline T greater(T a, T b) {
    return a < b ? b : a;
}

using Words = u32 __attribute__((vector_size(kBytes)));  // a pixel a word
using Lanes = u16 __attribute__((vector_size(kBytes)));

inline Words load(const u8* p) {
    Words v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
inline void store(u8* p, Words v) {
    __builtin_memcpy(p, &v, sizeof v);
}
// The first `bytes` bytes at p (fewer than a V's), the rest 0, and their store: at 32 and 64
// bytes by masked loads (a padded copy read as one vector waits for the copy's stores to retire)
// and, with AVX-512, masked stores.
template <class V>
inline V loadPart(const u8* p, unsigned long bytes) {
#if defined(__AVX512BW__) && defined(__AVX512VL__)
    if constexpr (sizeof(V) == 64) {
        return reinterpret_cast<V>(_mm512_maskz_loadu_epi8((1ull << bytes) - 1, p));
    } else if constexpr (sizeof(V) == 32) {
        return reinterpret_cast<V>(_mm256_maskz_loadu_epi8((1u << bytes) - 1, p));
    }
#elif defined(__AVX2__)
    using Ints8 = std::int32_t __attribute__((vector_size(32)));
    const Ints8 mask = Ints8{0, 1, 2, 3, 4, 5, 6, 7} < static_cast<int>(bytes / 4);
    if constexpr (sizeof(V) == 32) {
        return reinterpret_cast<V>(_mm256_maskload_epi32(reinterpret_cast<const int*>(p),
                                                         reinterpret_cast<__m256i>(mask)));
    } else if constexpr (sizeof(V) == 16) {
        return reinterpret_cast<V>(
            _mm_maskload_epi32(reinterpret_cast<const int*>(p),
                               _mm256_castsi256_si128(reinterpret_cast<__m256i>(mask))));
    }
#endif
    u8 b[sizeof(V)] = {};
    __builtin_memcpy(b, p, bytes);
    V v;
    __builtin_memcpy(&v, b, sizeof v);
    return v;
}
template <class V>
inline void storePart(u8* p, V v, unsigned long bytes) {
#if defined(__AVX512BW__) && defined(__AVX512VL__)
    if constexpr (sizeof(V) == 64) {
        _mm512_mask_storeu_epi8(p, (1ull << bytes) - 1, reinterpret_cast<__m512i>(v));
        return;
    } else if constexpr (sizeof(V) == 32) {
        _mm256_mask_storeu_epi8(p, (1u << bytes) - 1, reinterpret_cast<__m256i>(v));
        return;
    }
#endif
    u8 b[sizeof(V)];
    __builtin_memcpy(b, &v, sizeof v);
    __builtin_memcpy(p, b, bytes);
}
inline Lanes lanes(Words v) {
    return reinterpret_cast<Lanes>(v);
}
inline Words words(Lanes v) {
    return reinterpret_cast<Words>(v);
}

// 255 - alpha of each pixel, in both 16-bit lanes of the pixel.
inline Lanes inverseAlpha(Words s) {
    const Words k = 255 - (s >> 24);
    return lanes(k | (k << 16));
}

// The high 16 bits of each lane's 32-bit product.
inline Lanes mulHigh(Lanes a, Lanes b) {
#if defined(__AVX512BW__) && VELMORA_VECTOR_BYTES == 64
    return reinterpret_cast<Lanes>(
        _mm512_mulhi_epu16(reinterpret_cast<__m512i>(a), reinterpret_cast<__m512i>(b)));
#elif defined(__AVX2__) && VELMORA_VECTOR_BYTES == 32
    return reinterpret_cast<Lanes>(
        _mm256_mulhi_epu16(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
#elif defined(__SSE2__) && VELMORA_VECTOR_BYTES == 16
    return reinterpret_cast<Lanes>(
        _mm_mulhi_epu16(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
#else
    using LanesWords = u32 __attribute__((vector_size(2 * kBytes)));
    return __builtin_convertvector(
        (__builtin_convertvector(a, LanesWords) * __builtin_convertvector(b, LanesWords)) >> 16,
        Lanes);
#endif
}

// round(x / 255) = ((x + 128) * 257) >> 16 per lane, for x <= 255 * 255.
inline Lanes div255(Lanes x) {
    return mulHigh(x + 128, Lanes{} + 257);
}

// round(x * k / 255) per lane (x, k <= 255).
inline Lanes mulDiv255(Lanes x, Lanes k) {
    return div255(x * k);
}

// min(255, x) per lane, for x < 2^15 (every sum saturated here is at most 2 * 255): a signed
// minimum, which every set has (an unsigned one of 16-bit lanes is missing from SSE2).
inline Lanes saturate(Lanes x) {
#if defined(__AVX512BW__) && VELMORA_VECTOR_BYTES == 64
    return reinterpret_cast<Lanes>(
        _mm512_min_epi16(reinterpret_cast<__m512i>(x), _mm512_set1_epi16(255)));
#elif defined(__AVX2__) && VELMORA_VECTOR_BYTES == 32
    return reinterpret_cast<Lanes>(
        _mm256_min_epi16(reinterpret_cast<__m256i>(x), _mm256_set1_epi16(255)));
#elif defined(__SSE2__) && VELMORA_VECTOR_BYTES == 16
    return reinterpret_cast<Lanes>(
        _mm_min_epi16(reinterpret_cast<__m128i>(x), _mm_set1_epi16(255)));
#else
    using Signed = std::int16_t __attribute__((vector_size(sizeof(Lanes))));
    const Signed v = reinterpret_cast<Signed>(x), top = Signed{} + 255;
    return reinterpret_cast<Lanes>(v < top ? v : top);
#endif
}

// dst = min(255, src + dst (1 - srcA)).
inline Words over(Words s, Words d) {
    const Lanes k = inverseAlpha(s);
    const Lanes sl = lanes(s), dl = lanes(d);
    const Lanes low = saturate(mulDiv255(dl & 255, k) + (sl & 255));
    const Lanes high = saturate(mulDiv255(dl >> 8, k) + (sl >> 8));
    return words(low | (high << 8));
}

// dst *= 1 - srcA.
inline Words eraseAlpha(Words s, Words d) {
    const Lanes k = inverseAlpha(s);
    const Lanes dl = lanes(d);
    return words(mulDiv255(dl & 255, k) | (mulDiv255(dl >> 8, k) << 8));
}

// dst channel *= 1 - src channel.
inline Words eraseColor(Words s, Words d) {
    const Lanes sl = lanes(s), dl = lanes(d);
    const Lanes low = mulDiv255(dl & 255, 255 - (sl & 255));
    const Lanes high = mulDiv255(dl >> 8, 255 - (sl >> 8));
    return words(low | (high << 8));
}

// Runs `op` over the row a vector at a time; the last pixels go through a padded vector. (Wholly
// clear or opaque stretches would give the same result through a skip or a copy, but telling
// them apart costs as much as blending them.)
template <class Op>
inline void blendRow(u8* dst, const u8* src, int n, Op op) {
    int i = 0;
    for (; i + kPixels <= n; i += kPixels) {
        store(dst + 4 * i, op(load(src + 4 * i), load(dst + 4 * i)));
    }
    if (i < n) {
        const unsigned long bytes = 4ul * static_cast<unsigned long>(n - i);
        storePart(dst + 4 * i,
                  op(loadPart<Words>(src + 4 * i, bytes), loadPart<Words>(dst + 4 * i, bytes)),
                  bytes);
    }
}

// dst = min(255, src + dst) per channel.
inline Words add(Words s, Words d) {
    using Bytes = u8 __attribute__((vector_size(kBytes)));
    const Bytes sum = reinterpret_cast<Bytes>(s) + reinterpret_cast<Bytes>(d);
    return reinterpret_cast<Words>(sum < reinterpret_cast<Bytes>(s) ? Bytes{} + 255 : sum);
}

void overRow(u8* dst, const u8* src, int n) {
    blendRow(dst, src, n, over);
}

void eraseAlphaRow(u8* dst, const u8* src, int n) {
    blendRow(dst, src, n, eraseAlpha);
}

void eraseColorRow(u8* dst, const u8* src, int n) {
    blendRow(dst, src, n, eraseColor);
}

void addRow(u8* dst, const u8* src, int n) {
    blendRow(dst, src, n, add);
}

// The filter, modulate and fused loops work on groups of kGroup pixels, a channel a 16-bit lane:
// a group's kGroupBytes bytes as one register of lanes.
constexpr int kGroup = kPixels / 2;
constexpr int kGroupBytes = 4 * kGroup;
using Narrow = u8 __attribute__((vector_size(kGroupBytes)));
using Wide = u16 __attribute__((vector_size(2 * kGroupBytes)));
using Longs = std::uint64_t __attribute__((vector_size(2 * kGroupBytes)));  // a word a pixel
using GroupWords = u32 __attribute__((vector_size(kGroupBytes)));

template <class V>
inline V loadAs(const void* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
inline void storeAs(void* p, V v) {
    __builtin_memcpy(p, &v, sizeof v);
}

inline Wide widen(Narrow b) {
#if VELMORA_VECTOR_BYTES == 16
    // Interleaved with zeros (one unpack; the conversion of an 8-byte vector compiles to more).
    return reinterpret_cast<Wide>(
        __builtin_shufflevector(b, Narrow{}, 0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15));
#else
    return __builtin_convertvector(b, Wide);
#endif
}
inline Narrow narrowed(Wide l) {
    return __builtin_convertvector(l, Narrow);
}
// Two groups' lanes (each at most 255) as the bytes of their 2 kGroup pixels.
template <std::size_t... I>
inline Words narrowedPair(Wide a, Wide b, std::index_sequence<I...>) {
#if defined(__SSE2__) && VELMORA_VECTOR_BYTES == 16
    (void)sizeof...(I);
    return reinterpret_cast<Words>(
        _mm_packus_epi16(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
#else
    return reinterpret_cast<Words>(__builtin_shufflevector(narrowed(a), narrowed(b), I...));
#endif
}
inline Words narrowedPair(Wide a, Wide b) {
    return narrowedPair(a, b, std::make_index_sequence<2 * kGroupBytes>{});
}

// The texel pairs of a group's pixels at `offsets` in `row`: two loads a 16-byte lane, the
// lanes joined (hardware gathers measure slower).
inline Longs gatherPairs(const u8* row, const int* offsets) {
    using Longs2 = std::uint64_t __attribute__((vector_size(16)));
    const auto lane = [&](int k) {
        return Longs2{loadAs<std::uint64_t>(row + offsets[k]),
                      loadAs<std::uint64_t>(row + offsets[k + 1])};
    };
#if VELMORA_VECTOR_BYTES == 16
    return lane(0);
#else
    using Longs4 = std::uint64_t __attribute__((vector_size(32)));
    const Longs4 low = __builtin_shufflevector(lane(0), lane(2), 0, 1, 2, 3);
#if VELMORA_VECTOR_BYTES == 32
    return low;
#else
    const Longs4 high = __builtin_shufflevector(lane(4), lane(6), 0, 1, 2, 3);
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
#endif
#endif
}

#if (defined(__AVX512F__) && VELMORA_VECTOR_BYTES == 64) || \
    (defined(__AVX2__) && VELMORA_VECTOR_BYTES == 32)
template <class V, std::size_t... I>
inline auto concatenated(V low, V high, std::index_sequence<I...>) {
    return __builtin_shufflevector(low, high, I...);
}
template <class V, std::size_t... I>
inline GroupWords half(V v, std::index_sequence<I...>, std::integral_constant<std::size_t, 0>) {
    return __builtin_shufflevector(v, v, I...);
}
template <class V, std::size_t... I>
inline GroupWords half(V v, std::index_sequence<I...>, std::integral_constant<std::size_t, 1>) {
    return __builtin_shufflevector(v, v, (I + kGroup)...);
}
// The words of `v` picked by `index`.
template <class V>
inline V permuted(V v, V index) {
#if VELMORA_VECTOR_BYTES == 64
    return reinterpret_cast<V>(_mm512_maskz_permutexvar_epi32(
        0xFFFF, reinterpret_cast<__m512i>(index), reinterpret_cast<__m512i>(v)));
#else
    return reinterpret_cast<V>(_mm256_permutevar8x32_epi32(reinterpret_cast<__m256i>(v),
                                                           reinterpret_cast<__m256i>(index)));
#endif
}
#endif

// The first and second texels of a group's pixels, from a run of texels in one register picked
// by a permute where the group's pairs lie within it (a picture drawn at least a little enlarged),
// else from the pairs loaded one by one.
inline void groupTexels(const u8* row, std::size_t rowBytes, const int* offsets, Wide& t0,
                        Wide& t1) {
#if (defined(__AVX512F__) && VELMORA_VECTOR_BYTES == 64) || \
    (defined(__AVX2__) && VELMORA_VECTOR_BYTES == 32)
    using Run = u32 __attribute__((vector_size(kBytes)));  // 2 kGroup texels
    const int base = lesser(offsets[0], offsets[kGroup - 1]);
    const int top = greater(offsets[0], offsets[kGroup - 1]);
    if (top - base <= 4 * (2 * kGroup - 2) &&
        static_cast<std::size_t>(base) + sizeof(Run) <= rowBytes) {
        const GroupWords first = (loadAs<GroupWords>(offsets) - base) >> 2;
        const Run index = concatenated(first, first + 1, std::make_index_sequence<2 * kGroup>{});
        const Run texels = permuted(loadAs<Run>(row + base), index);
        using Halves = std::make_index_sequence<kGroup>;
        t0 = widen(reinterpret_cast<Narrow>(
            half(texels, Halves{}, std::integral_constant<std::size_t, 0>{})));
        t1 = widen(reinterpret_cast<Narrow>(
            half(texels, Halves{}, std::integral_constant<std::size_t, 1>{})));
        return;
    }
#endif
    (void)rowBytes;
    const Longs pairs = gatherPairs(row, offsets);
#if VELMORA_VECTOR_BYTES == 16
    // Both pairs widened, then their first and second texels joined (unpacks, no word shuffles).
    using Bytes16 = u8 __attribute__((vector_size(16)));
    const Bytes16 b = reinterpret_cast<Bytes16>(pairs), z = {};
    const Wide first = reinterpret_cast<Wide>(
        __builtin_shufflevector(b, z, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
    const Wide second = reinterpret_cast<Wide>(__builtin_shufflevector(
        b, z, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
    t0 = __builtin_shufflevector(first, second, 0, 1, 2, 3, 8, 9, 10, 11);
    t1 = __builtin_shufflevector(first, second, 4, 5, 6, 7, 12, 13, 14, 15);
#else
    t0 = widen(reinterpret_cast<Narrow>(__builtin_convertvector(pairs, GroupWords)));
    t1 = widen(reinterpret_cast<Narrow>(__builtin_convertvector(pairs >> 32, GroupWords)));
#endif
}

#if VELMORA_VECTOR_BYTES == 16 && (defined(__SSSE3__) || defined(__ARM_NEON))
using Bytes16 = u8 __attribute__((vector_size(16)));
// The bytes of `table` picked by `index`; an index of 0xFF picks 0.
inline Bytes16 byteShuffle(Bytes16 table, Bytes16 index) {
#if defined(__SSSE3__)
    return reinterpret_cast<Bytes16>(
        _mm_shuffle_epi8(reinterpret_cast<__m128i>(table), reinterpret_cast<__m128i>(index)));
#else
    return vqtbl1q_u8(table, index);
#endif
}

// The texels of two groups (four pixels) picked by byte shuffles from one run of four texels,
// where all their pairs lie within it (a picture drawn at least half as large again), widened to
// 16-bit lanes by the same shuffles.
inline bool twoGroupsFromRun(const u8* row, std::size_t rowBytes, const int* offsets, Wide* t) {
    const int base = lesser(offsets[0], offsets[3]);
    const int top = greater(offsets[0], offsets[3]);
    if (top - base > 8 || static_cast<std::size_t>(base) + 16 > rowBytes) {
        return false;
    }
    using Ints4 = std::int32_t __attribute__((vector_size(16)));
    const Bytes16 at = reinterpret_cast<Bytes16>(loadAs<Ints4>(offsets) - base);  // 0 to 8
    constexpr u8 Z = 0xFF;
    const Bytes16 first = {0, Z, 1, Z, 2, Z, 3, Z, 0, Z, 1, Z, 2, Z, 3, Z};
    const Bytes16 second = first + 4;  // Z + 4 wraps, but only where `at` below is Z
    const Bytes16 low = byteShuffle(at, Bytes16{0, Z, 0, Z, 0, Z, 0, Z, 4, Z, 4, Z, 4, Z, 4, Z});
    const Bytes16 high =
        byteShuffle(at, Bytes16{8, Z, 8, Z, 8, Z, 8, Z, 12, Z, 12, Z, 12, Z, 12, Z});
    const Bytes16 zeros = {0, Z, 0, Z, 0, Z, 0, Z, 0, Z, 0, Z, 0, Z, 0, Z};
    const Bytes16 run = loadAs<Bytes16>(row + base);
    t[0] = reinterpret_cast<Wide>(byteShuffle(run, (low + first) | zeros));
    t[1] = reinterpret_cast<Wide>(byteShuffle(run, (low + second) | zeros));
    t[2] = reinterpret_cast<Wide>(byteShuffle(run, (high + first) | zeros));
    t[3] = reinterpret_cast<Wide>(byteShuffle(run, (high + second) | zeros));
    return true;
}
#endif

// The first and second texels of two groups (t[0], t[1]; t[2], t[3]).
inline void twoGroupTexels(const u8* row, std::size_t rowBytes, const int* offsets, Wide* t) {
#if VELMORA_VECTOR_BYTES == 16 && (defined(__SSSE3__) || defined(__ARM_NEON))
    if (twoGroupsFromRun(row, rowBytes, offsets, t)) {
        return;
    }
#endif
    groupTexels(row, rowBytes, offsets, t[0], t[1]);
    groupTexels(row, rowBytes, offsets + kGroup, t[2], t[3]);
}

// The stored H of the horizontal pass: H - 32640 modulo 2^16, a signed 16-bit lane. The vertical
// pass's signed sums over two rows are then S - 2^23 + 2^15 (the weights add up to 256), so
// t = (sum >> 16) + 128, exactly the rounded S.
constexpr u16 kHBias = 32640;

#if defined(__SSSE3__)
// The horizontal pass by a column plan (made once a draw, row by row the same): a group is one
// load (a run of texels holding all its pixels' pairs, else the pairs loaded one by one), each
// channel's pair (first, second) put side by side (at 16 bytes by one byte shuffle; wider, by a
// permute of the texels into the pixels' pairs and a fixed byte shuffle within them) and one
// multiply-add of bytes, the texels taken as signed (t - 128) and the weights as unsigned:
// (t0 - 128)(256 - fx) + (t1 - 128) fx = H - 32768. Where fx is 0 or 256 a weight would not fit
// a byte: the pair is then one texel twice at 128, 128.
#define VELMORA_PLANNED_COLUMNS 1
using Bytes = u8 __attribute__((vector_size(kBytes)));
using SignedLanes = std::int16_t __attribute__((vector_size(kBytes)));
constexpr std::size_t kPlanGroupBytes = 2 * kBytes;  // the picks, then the weights

// 2 kBytes a group, then an int32 a group: the byte offset of its run, or -1.
std::size_t planBytes(std::size_t bytes) {
    return bytes / kGroupBytes * (kPlanGroupBytes + 4);
}

void planColumns(const int* offsets, const u16* weights, std::size_t rowBytes, std::size_t bytes,
                 u8* plan) {
    const std::size_t groups = bytes / kGroupBytes;
    for (std::size_t g = 0; g < groups; ++g) {
        const int* o = offsets + kGroup * g;
        const int base = lesser(o[0], o[kGroup - 1]), top = greater(o[0], o[kGroup - 1]);
        const bool run =
            top + 8 - base <= kBytes && static_cast<std::size_t>(base) + kBytes <= rowBytes;
        u8 pick[kBytes], weigh[kBytes];
        for (int k = 0; k < kGroup; ++k) {
            const unsigned fx = weights[4 * (kGroup * g + static_cast<std::size_t>(k))];
            const bool one = fx == 0 || fx == 256;
            const int at = run ? o[k] - base : 8 * k;  // the pair's first byte in the load
            const int first = at + (fx == 256 ? 4 : 0), second = at + (fx == 0 ? 0 : 4);
            for (int c = 0; c < 4; ++c) {
#if VELMORA_VECTOR_BYTES == 16
                pick[8 * k + 2 * c] = static_cast<u8>(first + c);
                pick[8 * k + 2 * c + 1] = static_cast<u8>(second + c);
#endif
                weigh[8 * k + 2 * c] = static_cast<u8>(one ? 128 : 256 - fx);
                weigh[8 * k + 2 * c + 1] = static_cast<u8>(one ? 128 : fx);
            }
#if VELMORA_VECTOR_BYTES != 16
            const u32 words[2] = {static_cast<u32>(first / 4), static_cast<u32>(second / 4)};
            __builtin_memcpy(pick + 8 * k, words, 8);
#endif
        }
        __builtin_memcpy(plan + kPlanGroupBytes * g, pick, kBytes);
        __builtin_memcpy(plan + kPlanGroupBytes * g + kBytes, weigh, kBytes);
        const int stored = run ? base : -1;
        __builtin_memcpy(plan + kPlanGroupBytes * groups + 4 * g, &stored, 4);
    }
}

inline Bytes shuffledBytes(Bytes table, Bytes index) {
#if VELMORA_VECTOR_BYTES == 64
    return reinterpret_cast<Bytes>(
        _mm512_shuffle_epi8(reinterpret_cast<__m512i>(table), reinterpret_cast<__m512i>(index)));
#elif VELMORA_VECTOR_BYTES == 32
    return reinterpret_cast<Bytes>(
        _mm256_shuffle_epi8(reinterpret_cast<__m256i>(table), reinterpret_cast<__m256i>(index)));
#else
    return reinterpret_cast<Bytes>(
        _mm_shuffle_epi8(reinterpret_cast<__m128i>(table), reinterpret_cast<__m128i>(index)));
#endif
}

// Unsigned bytes `w` times signed bytes `t`, adjacent products added.
inline SignedLanes multiplyAddBytes(Bytes w, Bytes t) {
#if VELMORA_VECTOR_BYTES == 64
    return reinterpret_cast<SignedLanes>(
        _mm512_maddubs_epi16(reinterpret_cast<__m512i>(w), reinterpret_cast<__m512i>(t)));
#elif VELMORA_VECTOR_BYTES == 32
    return reinterpret_cast<SignedLanes>(
        _mm256_maddubs_epi16(reinterpret_cast<__m256i>(w), reinterpret_cast<__m256i>(t)));
#else
    return reinterpret_cast<SignedLanes>(
        _mm_maddubs_epi16(reinterpret_cast<__m128i>(w), reinterpret_cast<__m128i>(t)));
#endif
}

void horizontalRow(const u8* row, std::size_t, const int* offsets, const u16*, const u8* plan,
                   u16* out, std::size_t bytes) {
    const std::size_t groups = bytes / kGroupBytes;
    const u8* bases = plan + kPlanGroupBytes * groups;
#if VELMORA_VECTOR_BYTES != 16
    Bytes interleave;  // each pair's texels, channel by channel
    for (int i = 0; i < kBytes; ++i) {
        interleave[i] = static_cast<u8>((i & ~7) | ((i & 7) >> 1) | ((i & 1) << 2));
    }
#endif
    for (std::size_t g = 0; g < groups; ++g) {
        const int base = loadAs<int>(bases + 4 * g);
        const Bytes src = base >= 0
                              ? loadAs<Bytes>(row + base)
                              : reinterpret_cast<Bytes>(gatherPairs(row, offsets + kGroup * g));
        const u8* p = plan + kPlanGroupBytes * g;
#if VELMORA_VECTOR_BYTES == 16
        const Bytes pairs = shuffledBytes(src, loadAs<Bytes>(p));
#else
        const Bytes pairs = shuffledBytes(
            reinterpret_cast<Bytes>(permuted(reinterpret_cast<Words>(src), loadAs<Words>(p))),
            interleave);
#endif
        const SignedLanes h = multiplyAddBytes(loadAs<Bytes>(p + kBytes), pairs ^ 0x80);
        storeAs(out + kGroupBytes * g, h + static_cast<std::int16_t>(128));
    }
}
#else
std::size_t planBytes(std::size_t) {
    return 0;
}

void planColumns(const int*, const u16*, std::size_t, std::size_t, u8*) {}

// H = t0 (256 - w) + t1 w, two groups at a time.
void horizontalRow(const u8* row, std::size_t rowBytes, const int* offsets, const u16* weights,
                   const u8*, u16* out, std::size_t bytes) {
    for (std::size_t j = 0; j < bytes; j += 2 * kGroupBytes, offsets += 2 * kGroup) {
        Wide t[4];
        twoGroupTexels(row, rowBytes, offsets, t);
        for (std::size_t g = 0; g < 2; ++g) {
            const Wide w = loadAs<Wide>(weights + j + g * kGroupBytes);
            const Wide sum = t[2 * g] * (256 - w) + t[2 * g + 1] * w;
            storeAs(out + j + g * kGroupBytes, sum - kHBias);
        }
    }
}
#endif

#if defined(__SSE2__)
// The 32-bit lanes (of a register as wide as the set's) shifted right by 16, arithmetically.
template <class V>
inline V shiftedSums(V v) {
    using Sums = std::int32_t __attribute__((vector_size(kBytes)));
    static_assert(sizeof(V) == sizeof(Sums));
    return reinterpret_cast<V>(reinterpret_cast<Sums>(v) >> 16);
}
#endif

// t from the stored H of two rows and the weights w0 = 256 - fy, w1 = fy: the signed sums of
// 32 bits, shifted and narrowed (the lanes of x86's unpacks and packs keep the pixels' order).
inline Wide lerpRows(Wide a, Wide b, std::int16_t w0, std::int16_t w1) {
    using Signed = std::int16_t __attribute__((vector_size(sizeof(Wide))));
#if defined(__AVX512BW__) && VELMORA_VECTOR_BYTES == 64
    const __m512i x = reinterpret_cast<__m512i>(a), y = reinterpret_cast<__m512i>(b);
    const __m512i w = _mm512_set1_epi32(
        static_cast<int>(static_cast<u32>(static_cast<u16>(w1)) << 16 | static_cast<u16>(w0)));
    const __m512i lo = shiftedSums(_mm512_madd_epi16(_mm512_unpacklo_epi16(x, y), w));
    const __m512i hi = shiftedSums(_mm512_madd_epi16(_mm512_unpackhi_epi16(x, y), w));
    const Signed t = reinterpret_cast<Signed>(_mm512_packs_epi32(lo, hi));
#elif defined(__AVX2__) && VELMORA_VECTOR_BYTES == 32
    const __m256i x = reinterpret_cast<__m256i>(a), y = reinterpret_cast<__m256i>(b);
    const __m256i w = _mm256_set1_epi32(
        static_cast<int>(static_cast<u32>(static_cast<u16>(w1)) << 16 | static_cast<u16>(w0)));
    const __m256i lo = shiftedSums(_mm256_madd_epi16(_mm256_unpacklo_epi16(x, y), w));
    const __m256i hi = shiftedSums(_mm256_madd_epi16(_mm256_unpackhi_epi16(x, y), w));
    const Signed t = reinterpret_cast<Signed>(_mm256_packs_epi32(lo, hi));
#elif defined(__SSE2__) && VELMORA_VECTOR_BYTES == 16
    const __m128i x = reinterpret_cast<__m128i>(a), y = reinterpret_cast<__m128i>(b);
    const __m128i w = _mm_set1_epi32(
        static_cast<int>(static_cast<u32>(static_cast<u16>(w1)) << 16 | static_cast<u16>(w0)));
    const __m128i lo = shiftedSums(_mm_madd_epi16(_mm_unpacklo_epi16(x, y), w));
    const __m128i hi = shiftedSums(_mm_madd_epi16(_mm_unpackhi_epi16(x, y), w));
    const Signed t = reinterpret_cast<Signed>(_mm_packs_epi32(lo, hi));
#elif defined(__ARM_NEON) && VELMORA_VECTOR_BYTES == 16
    const int16x8_t x = vreinterpretq_s16_u16(a), y = vreinterpretq_s16_u16(b);
    const int32x4_t lo =
        vmlal_s16(vmull_s16(vget_low_s16(x), vdup_n_s16(w0)), vget_low_s16(y), vdup_n_s16(w1));
    const int32x4_t hi = vmlal_high_s16(vmull_high_s16(x, vdupq_n_s16(w0)), y, vdupq_n_s16(w1));
    const Signed t = vcombine_s16(vshrn_n_s32(lo, 16), vshrn_n_s32(hi, 16));
#else
    using Ints32 = std::int32_t __attribute__((vector_size(2 * sizeof(Wide))));
    const Ints32 sum = __builtin_convertvector(reinterpret_cast<Signed>(a), Ints32) * w0 +
                       __builtin_convertvector(reinterpret_cast<Signed>(b), Ints32) * w1;
    const Signed t = __builtin_convertvector(sum >> 16, Signed);
#endif
    return reinterpret_cast<Wide>(t + static_cast<std::int16_t>(128));
}

// The filtered texels of group g of two such rows. For fy = 0, t = (H + 128) >> 8.
template <bool Single>
struct VerticalTaps {
    const u16* h0;
    const u16* h1;
    std::int16_t w0, w1;

    VerticalTaps(const u16* a, const u16* b, unsigned fy)
        : h0(a),
          h1(b),
          w0(static_cast<std::int16_t>(256 - fy)),
          w1(static_cast<std::int16_t>(fy)) {}

    Wide operator()(std::size_t g) const {
        const Wide a = loadAs<Wide>(h0 + kGroupBytes * g);
        if constexpr (Single) {
            return (a + static_cast<u16>(kHBias + 128)) >> 8;
        } else {
            return lerpRows(a, loadAs<Wide>(h1 + kGroupBytes * g), w0, w1);
        }
    }
};

template <bool Single>
void verticalRows(const VerticalTaps<Single>& taps, u8* out, std::size_t bytes) {
    for (std::size_t g = 0; g * kGroupBytes < bytes; ++g) {
        storeAs(out + g * kGroupBytes, narrowed(taps(g)));
    }
}

void verticalRow(const u16* h0, const u16* h1, unsigned fy, u8* out, std::size_t bytes) {
    if (fy == 0) {
        verticalRows(VerticalTaps<true>(h0, h1, fy), out, bytes);
    } else {
        verticalRows(VerticalTaps<false>(h0, h1, fy), out, bytes);
    }
}

// The modulate of every channel lane: m[channel].
template <std::size_t... I>
inline Wide modulateLanes(const u16* m, std::index_sequence<I...>) {
    return Wide{m[I % 4]...};
}
inline Wide modulateLanes(const u16* m) {
    return modulateLanes(m, std::make_index_sequence<kGroupBytes>{});
}

// (t M + 2^15) >> 16: the high half of t M plus the top bit of its low half.
inline Wide modulated(Wide t, Wide m) {
    return mulHigh(t, m) + ((t * m) >> 15);
}

void modulateRow(u8* out, const u8* t, const u16* m, std::size_t bytes) {
    const Wide mul = modulateLanes(m);
    for (std::size_t j = 0; j < bytes; j += kGroupBytes) {
        storeAs(out + j, narrowed(modulated(widen(loadAs<Narrow>(t + j)), mul)));
    }
}

// 255 - alpha in every lane of each pixel.
template <std::size_t... I>
inline Wide inverseAlpha(Wide s, std::index_sequence<I...>) {
    return 255 - __builtin_shufflevector(s, s, ((I & ~std::size_t{3}) | 3)...);
}
inline Wide inverseAlpha(Wide s) {
    return inverseAlpha(s, std::make_index_sequence<kGroupBytes>{});
}

struct CopyOp {
    static constexpr bool kReadsDestination = false;
    static Wide apply(Wide s, Wide) { return s; }
};
struct OverOp {
    static constexpr bool kReadsDestination = true;
    static Wide apply(Wide s, Wide d) { return saturate(s + div255(d * inverseAlpha(s))); }
};
struct EraseAlphaOp {
    static constexpr bool kReadsDestination = true;
    static Wide apply(Wide s, Wide d) { return div255(d * inverseAlpha(s)); }
};
struct EraseColorOp {
    static constexpr bool kReadsDestination = true;
    static Wide apply(Wide s, Wide d) { return div255(d * (255 - s)); }
};
struct AddOp {
    static constexpr bool kReadsDestination = true;
    static Wide apply(Wide s, Wide d) { return saturate(s + d); }
};

// One group of source values t into the pixels at dst.
template <class Op, bool Modulated>
inline void compositeGroup(u8* dst, Wide t, Wide m) {
    const Wide s = Modulated ? modulated(t, m) : t;
    const Wide d = Op::kReadsDestination ? widen(loadAs<Narrow>(dst)) : Wide{};
    storeAs(dst, narrowed(Op::apply(s, d)));
}

// The groups of n pixels, `texels(g)` giving group g's source values; the last, partial group
// goes through a padded copy of the destination.
template <class Op, bool Modulated, class Texels>
inline void compositeGroups(u8* dst, int n, Wide m, const Texels& texels) {
    const std::size_t whole = static_cast<std::size_t>(n / kGroup);
    std::size_t g = 0;
    // Two groups at a time, narrowed and stored together.
    for (; g + 2 <= whole; g += 2) {
        u8* p = dst + kGroupBytes * g;
        const Wide s0 = Modulated ? modulated(texels(g), m) : texels(g);
        const Wide s1 = Modulated ? modulated(texels(g + 1), m) : texels(g + 1);
        const Wide d0 = Op::kReadsDestination ? widen(loadAs<Narrow>(p)) : Wide{};
        const Wide d1 = Op::kReadsDestination ? widen(loadAs<Narrow>(p + kGroupBytes)) : Wide{};
        store(p, narrowedPair(Op::apply(s0, d0), Op::apply(s1, d1)));
    }
    for (; g < whole; ++g) {
        compositeGroup<Op, Modulated>(dst + kGroupBytes * g, texels(g), m);
    }
    if (const int rest = n % kGroup; rest > 0) {
        const unsigned long bytes = 4ul * static_cast<unsigned long>(rest);
        u8* p = dst + kGroupBytes * whole;
        const Wide s = Modulated ? modulated(texels(whole), m) : texels(whole);
        const Wide d = Op::kReadsDestination ? widen(loadPart<Narrow>(p, bytes)) : Wide{};
        storePart(p, narrowed(Op::apply(s, d)), bytes);
    }
}

template <class Op>
void composite(u8* dst, const u8* src, const u16* m, int n) {
    if (m != nullptr) {
        const std::size_t whole = static_cast<std::size_t>(n / kGroup);
        compositeGroups<Op, true>(dst, n, modulateLanes(m), [&](std::size_t g) {
            if (g < whole) {
                return widen(loadAs<Narrow>(src + kGroupBytes * g));
            }
            return widen(loadPart<Narrow>(src + kGroupBytes * g,
                                          4ul * static_cast<unsigned long>(n % kGroup)));
        });
    } else if constexpr (!Op::kReadsDestination) {
        __builtin_memcpy(dst, src, 4ul * static_cast<unsigned long>(n));
    } else if constexpr (__is_same(Op, OverOp)) {
        overRow(dst, src, n);
    } else if constexpr (__is_same(Op, EraseAlphaOp)) {
        eraseAlphaRow(dst, src, n);
    } else if constexpr (__is_same(Op, AddOp)) {
        addRow(dst, src, n);
    } else {
        eraseColorRow(dst, src, n);
    }
}

template <class Op, bool Single>
void verticalInto(const VerticalTaps<Single>& taps, const u16* m, u8* dst, int n) {
    if (m != nullptr) {
        compositeGroups<Op, true>(dst, n, modulateLanes(m), taps);
    } else {
        compositeGroups<Op, false>(dst, n, Wide{}, taps);
    }
}

template <class Op>
void verticalComposite(const u16* h0, const u16* h1, unsigned fy, const u16* m, u8* dst, int n) {
    if (fy == 0) {
        verticalInto<Op>(VerticalTaps<true>(h0, h1, fy), m, dst, n);
    } else {
        verticalInto<Op>(VerticalTaps<false>(h0, h1, fy), m, dst, n);
    }
}

#if VELMORA_VECTOR_BYTES == 16 && defined(__SSE2__)
// Columns first (x86's 16-byte sets; with SSSE3 too, where it ran faster than rows first by the
// column plan):
// the vertical step over the source columns a row's pixels read, V = t0 (256 - fy) + t1 fy per
// channel, stored as V - 32640 for each column c beside that of c + 1, channel by channel; then
// each pixel is one 16-bit multiply-add of its column's entry by (256 - fx, fx), the same exact
// sum S and rounding as rows first.
#define VELMORA_COLUMNS_FIRST 1

// V - 32640 of two columns (8 lanes) from 8 bytes of each row.
inline Wide columnSums(const u8* a, const u8* b, Wide w0, Wide w1) {
    return widen(loadAs<Narrow>(a)) * w0 + widen(loadAs<Narrow>(b)) * w1 - kHBias;
}

void columnPairs(const u8* r0, const u8* r1, std::size_t rowBytes, unsigned fy, int first,
                 int count, u16* pairs) {
    const Wide w0 = Wide{} + static_cast<u16>(256 - fy), w1 = Wide{} + static_cast<u16>(fy);
    const int columns = static_cast<int>(rowBytes / 4);
    // V of columns c, c + 1; those past the row's end read as 0.
    const auto sums = [&](int c) {
        if (c + 2 <= columns) {
            return columnSums(r0 + 4 * c, r1 + 4 * c, w0, w1);
        }
        u8 a[8] = {}, b[8] = {};
        if (c < columns) {
            __builtin_memcpy(a, r0 + 4 * c, 4);
            __builtin_memcpy(b, r1 + 4 * c, 4);
        }
        return columnSums(a, b, w0, w1);
    };
    // Columns c, c + 1 beside c + 1, c + 2: entries c and c + 1, two columns a step.
    // (Entry c + 1 past the last is written too: c + 1 is still a column of the row.)
    const int end = first + count;
    const auto entries = [&](int c, Wide here, Wide ahead) {
        const Wide next = __builtin_shufflevector(here, ahead, 4, 5, 6, 7, 8, 9, 10, 11);
        storeAs(pairs + 8 * c, __builtin_shufflevector(here, next, 0, 8, 1, 9, 2, 10, 3, 11));
        storeAs(pairs + 8 * c + 8, __builtin_shufflevector(here, next, 4, 12, 5, 13, 6, 14, 7, 15));
    };
    int c = first;
    // Four columns a step from 16-byte loads, while the next four are in the row.
    using Bytes16 = u8 __attribute__((vector_size(16)));
    const auto steps = [&](auto four) {
        Wide low, high;
        four(c, low, high);
        const int stop = lesser(end, columns - 7);
        // Eight columns a step while there are: the registers carried over are then moved half
        // as often.
        for (; c + 4 < stop; c += 8) {
            Wide low1, high1, low2, high2;
            four(c + 4, low1, high1);
            entries(c, low, high);
            entries(c + 2, high, low1);
            four(c + 8, low2, high2);
            entries(c + 4, low1, high1);
            entries(c + 6, high1, low2);
            low = low2;
            high = high2;
        }
        for (; c < stop; c += 4) {
            Wide nextLow, nextHigh;
            four(c + 4, nextLow, nextHigh);
            entries(c, low, high);
            entries(c + 2, high, nextLow);
            low = nextLow;
            high = nextHigh;
        }
    };
    // 16-bit products of the widened texels.
    const auto laneSums = [&](int at, Wide& low, Wide& high) {
        const Bytes16 a = loadAs<Bytes16>(r0 + 4 * at), b = loadAs<Bytes16>(r1 + 4 * at);
        const Bytes16 z = {};
        low = reinterpret_cast<Wide>(__builtin_shufflevector(a, z, 0, 16, 1, 17, 2, 18, 3, 19, 4,
                                                             20, 5, 21, 6, 22, 7, 23)) *
                  w0 +
              reinterpret_cast<Wide>(__builtin_shufflevector(b, z, 0, 16, 1, 17, 2, 18, 3, 19, 4,
                                                             20, 5, 21, 6, 22, 7, 23)) *
                  w1 -
              kHBias;
        high = reinterpret_cast<Wide>(__builtin_shufflevector(a, z, 8, 24, 9, 25, 10, 26, 11, 27,
                                                              12, 28, 13, 29, 14, 30, 15, 31)) *
                   w0 +
               reinterpret_cast<Wide>(__builtin_shufflevector(b, z, 8, 24, 9, 25, 10, 26, 11, 27,
                                                              12, 28, 13, 29, 14, 30, 15, 31)) *
                   w1 -
               kHBias;
    };
    if (c + 8 <= columns) {
#if defined(__SSSE3__)
        if (fy != 0) {
            // One byte multiply-add a channel pair: (t0 - 128)(256 - fy) + (t1 - 128) fy =
            // V - 32768 (256 - fy fits a byte for fy > 0).
            const __m128i w = _mm_set1_epi16(static_cast<short>(fy << 8 | (256 - fy)));
            const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
            const __m128i bias = _mm_set1_epi16(128);
            steps([&](int at, Wide& low, Wide& high) {
                const __m128i a = _mm_xor_si128(loadAs<__m128i>(r0 + 4 * at), flip);
                const __m128i b = _mm_xor_si128(loadAs<__m128i>(r1 + 4 * at), flip);
                low = reinterpret_cast<Wide>(
                    _mm_add_epi16(_mm_maddubs_epi16(w, _mm_unpacklo_epi8(a, b)), bias));
                high = reinterpret_cast<Wide>(
                    _mm_add_epi16(_mm_maddubs_epi16(w, _mm_unpackhi_epi8(a, b)), bias));
            });
        } else {
            steps(laneSums);
        }
#else
        steps(laneSums);
#endif
    }
    Wide here = sums(c);
    for (const int inPlace = lesser(end, columns - 3); c < inPlace; c += 2) {
        const Wide ahead = columnSums(r0 + 4 * c + 8, r1 + 4 * c + 8, w0, w1);
        entries(c, here, ahead);
        here = ahead;
    }
    for (; c < end; c += 2) {
        const Wide ahead = sums(c + 2);
        entries(c, here, ahead);
        here = ahead;
    }
}

// The filtered texels of group g (two pixels): each pixel's column entry (offsets are 4 x0, the
// entries 8 lanes a column) by its weights, t = (sum >> 16) + 128.
struct ColumnTaps {
    const u16* pairs;  // 16-byte aligned, as every entry: the multiply-add reads it from memory
    const int* offsets;
    const u16* weights;  // (256 - fx, fx) a pixel: small, so a row's stay cached beside its entries

    Wide operator()(std::size_t g) const {
        // Both pixels' weights in one load, each spread over its channels.
        const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights + 4 * g));
        const auto sums = [&](std::size_t k, __m128i wk) {
            const __m128i e = _mm_load_si128(
                reinterpret_cast<const __m128i*>(pairs + 2 * static_cast<std::size_t>(offsets[k])));
            return shiftedSums(_mm_madd_epi16(e, wk));
        };
        const __m128i t = _mm_packs_epi32(sums(2 * g, _mm_shuffle_epi32(w, 0x00)),
                                          sums(2 * g + 1, _mm_shuffle_epi32(w, 0x55)));
        using Signed = std::int16_t __attribute__((vector_size(16)));
        return reinterpret_cast<Wide>(reinterpret_cast<Signed>(t) + static_cast<std::int16_t>(128));
    }
};

// Pixel i's texel pairs multiplied by its weights (lane 0 or 1 of `w`) and summed: a 32-bit sum
// a channel.
inline __m128i pairSums(const u16* pairs, const int* offsets, int i, __m128i w, int lane) {
    const __m128i e = _mm_load_si128(
        reinterpret_cast<const __m128i*>(pairs + 2 * static_cast<std::size_t>(offsets[i])));
    return _mm_madd_epi16(e, lane == 0 ? _mm_shuffle_epi32(w, 0x00) : _mm_shuffle_epi32(w, 0x55));
}

// Four pixels' t - 128 (each sum's high half, which fits a signed byte) as 16-bit lanes, pixels
// k, k + 1 in `low` and k + 2, k + 3 in `high`.
inline void fourPairs(const u16* pairs, const int* offsets, const u16* weights, int k, __m128i& low,
                      __m128i& high) {
    const auto sums = [&](int i, __m128i w, int lane) {
        return shiftedSums(pairSums(pairs, offsets, i, w, lane));
    };
    const __m128i w01 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights + 2 * k));
    const __m128i w23 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights + 2 * k + 4));
    low = _mm_packs_epi32(sums(k, w01, 0), sums(k + 1, w01, 1));
    high = _mm_packs_epi32(sums(k + 2, w23, 0), sums(k + 3, w23, 1));
}

// Four pixels' t - 128 as signed bytes, in the pixels' order.
inline __m128i fourBytes(const u16* pairs, const int* offsets, const u16* weights, int k) {
#if defined(__SSE4_1__)
    // The sums' high halves of two pixels interleaved by one word blend, put back in order by a
    // byte shuffle after the pack (two shifts and a pack fewer than fourPairs).
    const auto sums = [&](int i, __m128i w, int lane) {
        return pairSums(pairs, offsets, i, w, lane);
    };
    const __m128i w01 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights + 2 * k));
    const __m128i w23 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights + 2 * k + 4));
    const __m128i t01 =
        _mm_blend_epi16(_mm_srli_epi32(sums(k, w01, 0), 16), sums(k + 1, w01, 1), 0xAA);
    const __m128i t23 =
        _mm_blend_epi16(_mm_srli_epi32(sums(k + 2, w23, 0), 16), sums(k + 3, w23, 1), 0xAA);
    return _mm_shuffle_epi8(_mm_packs_epi16(t01, t23),
                            _mm_setr_epi8(0, 2, 4, 6, 1, 3, 5, 7, 8, 10, 12, 14, 9, 11, 13, 15));
#else
    __m128i t01, t23;
    fourPairs(pairs, offsets, weights, k, t01, t23);
    return _mm_packs_epi16(t01, t23);
#endif
}

// The copy of unmodulated pixels, eight a step while there are (the loop's own instructions
// then count half): the bytes t - 128 with their top bit flipped (no add of 128).
int copyPairs(const u16* pairs, const int* offsets, const u16* weights, u8* dst, int n) {
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        storeAs(dst + 4 * k, _mm_xor_si128(fourBytes(pairs, offsets, weights, k), flip));
        storeAs(dst + 4 * k + 16, _mm_xor_si128(fourBytes(pairs, offsets, weights, k + 4), flip));
    }
    if (k + 4 <= n) {
        storeAs(dst + 4 * k, _mm_xor_si128(fourBytes(pairs, offsets, weights, k), flip));
        k += 4;
    }
    return k;
}

// OVER (or with `Erase`, ZERO / ONE_MINUS_SRC_ALPHA) four pixels a step, in bytes: the source
// bytes s (unmodulated, from the packs as in copyPairs), 255 - s by a flip of the bits, and
// min(255, s + round(d (255 - sa) / 255)) a saturating byte add (both terms are bytes); the erase
// keeps the second term alone. `m`: the modulate, or null.
template <bool Modulated, bool Erase = false>
int overPairs(const u16* pairs, const int* offsets, const u16* weights, const u16* m, u8* dst,
              int n) {
    const __m128i zero = _mm_setzero_si128();
    const Wide mul = Modulated ? modulateLanes(m) : Wide{};
    const auto scaled = [](__m128i d, __m128i k) {  // round(d k / 255) = ((d k + 128) 257) >> 16
        return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(d, k), _mm_set1_epi16(128)),
                               _mm_set1_epi16(257));
    };
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        __m128i s;
#if !defined(__SSSE3__)
        __m128i k01, k23;
        // top - each pixel's alpha lane, spread over its four lanes by word shuffles.
        const auto spread = [](__m128i t, short top) {
            return _mm_sub_epi16(_mm_set1_epi16(top),
                                 _mm_shufflehi_epi16(_mm_shufflelo_epi16(t, 0xFF), 0xFF));
        };
#endif
        if constexpr (Modulated) {
            __m128i t01, t23;
            fourPairs(pairs, offsets, weights, k, t01, t23);
            const auto source = [&](__m128i t) {
                const Wide v = reinterpret_cast<Wide>(_mm_add_epi16(t, _mm_set1_epi16(128)));
                return reinterpret_cast<__m128i>(modulated(v, mul));
            };
            const __m128i s01 = source(t01), s23 = source(t23);
            s = _mm_packus_epi16(s01, s23);
#if !defined(__SSSE3__)
            k01 = spread(s01, 255);
            k23 = spread(s23, 255);
#endif
        } else {
#if defined(__SSSE3__)
            s = _mm_xor_si128(fourBytes(pairs, offsets, weights, k),
                              _mm_set1_epi8(static_cast<char>(0x80)));
#else
            __m128i t01, t23;
            fourPairs(pairs, offsets, weights, k, t01, t23);
            s = _mm_xor_si128(_mm_packs_epi16(t01, t23), _mm_set1_epi8(static_cast<char>(0x80)));
            k01 = spread(t01, 127);  // 255 - t = 127 - (t - 128)
            k23 = spread(t23, 127);
#endif
        }
#if defined(__SSSE3__)
        // 255 - sa, each pixel's spread over its four lanes.
        const __m128i inverse = _mm_xor_si128(s, _mm_cmpeq_epi8(s, s));
        const __m128i k01 = _mm_shuffle_epi8(
            inverse, _mm_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1));
        const __m128i k23 = _mm_shuffle_epi8(
            inverse, _mm_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1));
#endif
        const __m128i d = loadAs<__m128i>(dst + 4 * k);
        const __m128i kept = _mm_packus_epi16(scaled(_mm_unpacklo_epi8(d, zero), k01),
                                              scaled(_mm_unpackhi_epi8(d, zero), k23));
        storeAs(dst + 4 * k, Erase ? kept : _mm_adds_epu8(s, kept));
    }
    return k;
}

template <class Op>
void pairsComposite(const u16* pairs, const int* offsets, const u16* weights, const u16* m, u8* dst,
                    int n) {
    int done = 0;
    if constexpr (__is_same(Op, CopyOp)) {
        done = m == nullptr ? copyPairs(pairs, offsets, weights, dst, n) : 0;
    } else if constexpr (__is_same(Op, OverOp)) {
        done = m == nullptr ? overPairs<false>(pairs, offsets, weights, m, dst, n)
                            : overPairs<true>(pairs, offsets, weights, m, dst, n);
    } else if constexpr (__is_same(Op, EraseAlphaOp)) {
        done = m == nullptr ? overPairs<false, true>(pairs, offsets, weights, m, dst, n)
                            : overPairs<true, true>(pairs, offsets, weights, m, dst, n);
    }
    offsets += done;
    weights += 2 * done;
    dst += 4 * done;
    n -= done;
    const ColumnTaps taps{pairs, offsets, weights};
    if (m != nullptr) {
        compositeGroups<Op, true>(dst, n, modulateLanes(m), taps);
    } else {
        compositeGroups<Op, false>(dst, n, Wide{}, taps);
    }
}
#define VELMORA_PAIRS_COMPOSITE                                                        \
    columnPairs,                                                                       \
        {pairsComposite<CopyOp>, pairsComposite<OverOp>, pairsComposite<EraseAlphaOp>, \
         pairsComposite<EraseColorOp>, pairsComposite<AddOp>},
#else
#define VELMORA_PAIRS_COMPOSITE nullptr, {},
#endif

#if defined(VELMORA_WIDE_SAMPLER)
// The wide sets' own: a pixel's taps in one lane, byte and word multiply-adds.
#include "engine/render/simd/RowKernels_wide.inl"
#else
// The general bilinear sampler, kPixels pixels a group. U and V are stepped in 32-bit lanes
// modulo 2^32 (exact: the caller sees to it that the true values of the n pixels fit), rounded to
// the weight grid and clamped to the picture; each pixel's taps are two adjacent pairs, and where
// a coordinate is clamped to the last texel the pair ends there with weight 256 for it (the same
// sum). The filter works on the low bytes (r, b) and the high bytes (g, a) of the 16-bit lanes
// apart, with each pixel's weight in both its lanes: the exact integer sum, each product taken as
// a (256 - w) + b w = 256 a + (b - a) w modulo 2^16 (the true value is below 2^16).
using Ints = std::int32_t __attribute__((vector_size(kBytes)));
using Quads = std::uint64_t __attribute__((vector_size(2 * kBytes)));  // a texel pair a pixel

template <int... I>
struct Indices {};
template <int N, int... I>
struct MakeIndices {
    using type = typename MakeIndices<N - 1, N - 1, I...>::type;
};
template <int... I>
struct MakeIndices<0, I...> {
    using type = Indices<I...>;
};
using PixelIndices = MakeIndices<kPixels>::type;

// Each pixel's two texel pairs, at its offset in the upper row and a stride below. The offsets
// are read back from memory: taking them out of the vector lane by lane costs more.
template <int... I>
inline void gatherPairs(const u8* data, std::size_t stride, Words offsets, Quads& top,
                        Quads& bottom, Indices<I...>) {
    std::uint32_t at[kPixels];
    storeAs(at, offsets);
    asm("" : "+m"(at));
    top = Quads{loadAs<std::uint64_t>(data + at[I])...};
    bottom = Quads{loadAs<std::uint64_t>(data + stride + at[I])...};
}

// The filter of a group from its texel pairs (upper row, lower row) and weights (in both 16-bit
// lanes of each pixel), on the low bytes (r, b) and the high bytes (g, a) of the lanes apart.
inline Words filterTaps(Lanes t00, Lanes t01, Lanes t10, Lanes t11, Lanes wx, Lanes wy) {
    const Lanes vx = 256 - wx, vy = 256 - wy;
    // The horizontal sums (below 2^16), then S = 256 A + B over their high and low bytes:
    // t = (A + (B >> 8) + 128) >> 8, every term below 2^16.
    const auto half = [&](Lanes a0, Lanes a1, Lanes b0, Lanes b1) {
        const Lanes upper = a0 * vx + a1 * wx, lower = b0 * vx + b1 * wx;
        const Lanes a = (upper >> 8) * vy + (lower >> 8) * wy;
        const Lanes b = (upper & 255) * vy + (lower & 255) * wy;
        return a + (b >> 8) + 128;
    };
    const Lanes low = half(t00 & 255, t01 & 255, t10 & 255, t11 & 255) >> 8;
    const Lanes high = half(t00 >> 8, t01 >> 8, t10 >> 8, t11 >> 8) & 0xFF00;
    return words(low | high);
}
inline Words filterPairs(Quads top, Quads bottom, Lanes wx, Lanes wy) {
    return filterTaps(lanes(__builtin_convertvector(top, Words)),
                      lanes(__builtin_convertvector(top >> 32, Words)),
                      lanes(__builtin_convertvector(bottom, Words)),
                      lanes(__builtin_convertvector(bottom >> 32, Words)), wx, wy);
}

void sampleGeneralRow(const u8* data, std::size_t stride, int w, int h, std::int64_t u,
                      std::int64_t v, std::int64_t du, std::int64_t dv, int n, u8* out) {
    const std::int64_t umax = std::int64_t{w - 1} << 16, vmax = std::int64_t{h - 1} << 16;
    const Ints umaxs = Ints{} + static_cast<std::int32_t>(umax);
    const Ints vmaxs = Ints{} + static_cast<std::int32_t>(vmax);
    const Words step = Words{} + static_cast<std::uint32_t>(stride);
    Words k;
    for (int i = 0; i < kPixels; ++i) {
        k[i] = static_cast<std::uint32_t>(i);
    }
    u += 128;
    v += 128;
    const auto du32 = static_cast<std::uint32_t>(du), dv32 = static_cast<std::uint32_t>(dv);
    Words us = static_cast<std::uint32_t>(u) + du32 * k,
          vs = static_cast<std::uint32_t>(v) + dv32 * k;
    // In the interior, the weights step by du, dv modulo 2^16 in the 16-bit lanes.
    const Lanes su = lanes((du32 * k & 0xFFFF) * 0x10001),
                sv = lanes((dv32 * k & 0xFFFF) * 0x10001);
    const Lanes groupSu = lanes(Words{} + (du32 * kPixels & 0xFFFF) * 0x10001);
    const Lanes groupSv = lanes(Words{} + (dv32 * kPixels & 0xFFFF) * 0x10001);
    Lanes fu = lanes(Words{} + (static_cast<std::uint32_t>(u) & 0xFFFF) * 0x10001) + su;
    Lanes fv = lanes(Words{} + (static_cast<std::uint32_t>(v) & 0xFFFF) * 0x10001) + sv;
    const std::uint32_t groupU = du32 * kPixels, groupV = dv32 * kPixels;
    const std::int64_t spanU = du * (kPixels - 1), spanV = dv * (kPixels - 1);
    const auto inside = [](std::int64_t c, std::int64_t max) { return c >= 0 && c < max; };
    for (int i = 0; i < n; i += kPixels, out += kBytes) {
        Quads top, bottom;
        if (inside(u, umax) && inside(u + spanU, umax) && inside(v, vmax) &&
            inside(v + spanV, vmax)) {
            const Words offsets = (vs >> 16) * step + ((us >> 16) << 2);
            gatherPairs(data, stride, offsets, top, bottom, PixelIndices{});
            store(out, filterPairs(top, bottom, fu >> 8, fv >> 8));
        } else {
            Ints ur = reinterpret_cast<Ints>(us), vr = reinterpret_cast<Ints>(vs);
            ur = ur < 0 ? 0 : ur;
            ur = ur > umaxs ? umaxs : ur;
            vr = vr < 0 ? 0 : vr;
            vr = vr > vmaxs ? vmaxs : vr;
            const Ints ue = ur == umaxs, ve = vr == vmaxs;  // -1 where clamped to the last texel
            const Words x0 = reinterpret_cast<Words>((ur >> 16) + ue);
            const Words y0 = reinterpret_cast<Words>((vr >> 16) + ve);
            const Words fx = reinterpret_cast<Words>(ue ? Ints{} + 256 : (ur >> 8) & 255);
            const Words fy = reinterpret_cast<Words>(ve ? Ints{} + 256 : (vr >> 8) & 255);
            gatherPairs(data, stride, y0 * step + (x0 << 2), top, bottom, PixelIndices{});
            store(out, filterPairs(top, bottom, lanes(fx | fx << 16), lanes(fy | fy << 16)));
        }
        u += du * kPixels;
        v += dv * kPixels;
        us += groupU;
        vs += groupV;
        fu += groupSu;
        fv += groupSv;
    }
}

#endif

}  // namespace

extern const RowKernels kernels;
const RowKernels kernels{
    VELMORA_KERNEL_NAME,
    VELMORA_KERNEL_ID,
    overRow,
    eraseAlphaRow,
    eraseColorRow,
    addRow,
    horizontalRow,
    planBytes,
    planColumns,
    verticalRow,
    modulateRow,
    {composite<CopyOp>, composite<OverOp>, composite<EraseAlphaOp>, composite<EraseColorOp>,
     composite<AddOp>},
    {verticalComposite<CopyOp>, verticalComposite<OverOp>, verticalComposite<EraseAlphaOp>,
     verticalComposite<EraseColorOp>, verticalComposite<AddOp>},
    VELMORA_PAIRS_COMPOSITE sampleGeneralRow};

}  // namespace engine::rowkernels::VELMORA_KERNEL_NS
