// The general bilinear sampler of the 32- and 64-byte sets, included by RowKernels.inl inside its
// namespace (it uses the helpers there). kPixels pixels a group. U and V are stepped in 32-bit
// lanes modulo 2^32 (exact: the caller sees to it that the true values of the n pixels fit),
// rounded to the weight grid and clamped to the picture.
//
// A pixel's four taps, the pairs (x0, x0 + 1) of rows y0 and y0 + 1, fill one 16-byte lane: two
// 8-byte loads (the processor's gathers measure slower than loads one by one), or at 64 bytes a
// permute of two runs of texels where the whole group reads two rows within a run. Register j holds
// pixels 4L + j in its lanes L, so that the in-lane packs at the end put the pixels back in order,
// and each pixel's weights are spread over its lane by one in-lane shuffle. Per lane, a byte
// shuffle puts each channel's pairs side by side and the filter is the exact integer sum:
//   H = t0 (256 - fx) + t1 fx = (t0 - 128)(255 - fx) + (t1 - 128) fx + t0 + 32640,
// one byte multiply-add (weights 0 to 255 unsigned, texels signed) kept as H - 32640 in a signed
// 16-bit lane, upper and lower row side by side; then S = H0 (256 - fy) + H1 fy as one 16-bit
// multiply-add into 32 bits gives S - 2^23 + 2^15, so t = (S + 2^15) >> 16 is (sum >> 16) + 128.
// Where U is clamped to the last texel the pairs (w - 2, w - 1) are read and their second texel
// taken twice with fx = 0 (the same H); where V is, fy = 256.

#if VELMORA_VECTOR_BYTES == 64
// (GCC's AVX-512F intrinsics without a mask start from an undefined vector, which its
// -Wmaybe-uninitialized takes for a read: these take a full mask.)
using Reg = __m512i;
template <int Imm>
inline Reg spread32(Reg v) {
    return _mm512_maskz_shuffle_epi32(0xFFFF, v, static_cast<_MM_PERM_ENUM>(Imm));
}
inline Reg byteShuffle(Reg v, Reg index) {
    return _mm512_shuffle_epi8(v, index);
}
inline Reg madd8(Reg unsignedBytes, Reg signedBytes) {
    return _mm512_maddubs_epi16(unsignedBytes, signedBytes);
}
inline Reg madd16(Reg a, Reg b) {
    return _mm512_madd_epi16(a, b);
}
inline Reg packSigned32(Reg a, Reg b) {
    return _mm512_packs_epi32(a, b);
}
inline Reg packUnsigned16(Reg a, Reg b) {
    return _mm512_packus_epi16(a, b);
}
// The words of `upper` (index 0 to 15) and `lower` (16 to 31) picked by `index`.
inline Reg pickWords(Reg upper, Reg lower, Reg index) {
    return _mm512_maskz_permutex2var_epi32(0xFFFF, upper, index, lower);
}
#else
using Reg = __m256i;
template <int Imm>
inline Reg spread32(Reg v) {
    return _mm256_shuffle_epi32(v, Imm);
}
inline Reg byteShuffle(Reg v, Reg index) {
    return _mm256_shuffle_epi8(v, index);
}
inline Reg madd8(Reg unsignedBytes, Reg signedBytes) {
    return _mm256_maddubs_epi16(unsignedBytes, signedBytes);
}
inline Reg madd16(Reg a, Reg b) {
    return _mm256_madd_epi16(a, b);
}
inline Reg packSigned32(Reg a, Reg b) {
    return _mm256_packs_epi32(a, b);
}
inline Reg packUnsigned16(Reg a, Reg b) {
    return _mm256_packus_epi16(a, b);
}
#endif

template <class V>
inline Reg reg(V v) {
    static_assert(sizeof(V) == sizeof(Reg));
    return reinterpret_cast<Reg>(v);
}
using Ints = std::int32_t __attribute__((vector_size(kBytes)));
constexpr int kLanes = kBytes / 16;  // pixels a register

// A group's taps: register j holds those of pixels 4L + j in its lanes L (t00 t01 t10 t11).
struct GroupTaps {
    Reg q[4];
};

// The taps at byte offsets `offsets` (upper row) and a stride below. The offsets are read back
// from memory: taking them out of the vector lane by lane costs more.
[[gnu::always_inline]] inline GroupTaps loadedTaps(const u8* data, std::size_t stride,
                                                   Words offsets) {
    std::uint32_t at[kPixels];
    storeAs(at, offsets);
    asm("" : "+m"(at));
    const u8* below = data + stride;
    // A pixel's lane: a load of the upper pair, and one of the lower pair into its high half.
    const auto lane = [&](int p) {
        const __m128d upper =
            _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + at[p])));
        return _mm_castpd_si128(
            _mm_loadh_pd(upper, reinterpret_cast<const double*>(below + at[p])));
    };
    const auto lanes = [&](int p, int q) {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(lane(p)), lane(q), 1);
    };
#if VELMORA_VECTOR_BYTES == 64
    // The lanes joined by 256- and 512-bit inserts. (Masked broadcasts straight into place took
    // a 512-bit merge a pair: more work for the vector units, which bound this loop.)
    const auto taps = [&](int j) {
        return _mm512_maskz_inserti64x4(0xFF, _mm512_castsi256_si512(lanes(j, 4 + j)),
                                        lanes(8 + j, 12 + j), 1);
    };
#else
    const auto taps = [&](int j) { return lanes(j, 4 + j); };
#endif
    return {{taps(0), taps(1), taps(2), taps(3)}};
}

#if VELMORA_VECTOR_BYTES == 64
// Where a group's pixels all read the same two rows and their columns lie within a run of
// kPixels texels (a picture turned a little and not shrunk), its taps are picked from the two
// runs by permutes: the same texels as loaded. (With 32-byte vectors, two permutes and a blend a
// register, this measured slower than the loads.)
[[gnu::always_inline]] inline bool tapsFromRuns(const u8* data, std::size_t stride, int w, Words us,
                                                Words vs, GroupTaps& t) {
    const Words y = vs >> 16, x = us >> 16;
    const std::uint32_t first = x[0], last = x[kPixels - 1];
    const std::uint32_t left = lesser(first, last);
    if (y[0] != y[kPixels - 1] || greater(first, last) - left > kPixels - 2 ||
        left + kPixels > static_cast<std::uint32_t>(w)) {
        return false;
    }
    const u8* top = data + stride * y[0] + 4 * std::size_t{left};
    const Reg upper = reg(loadAs<Words>(top)), lower = reg(loadAs<Words>(top + stride));
    const Reg at = reg(x - left);
    // x, x + 1 of the upper run, the same of the lower one, in every lane.
    Words next;
    for (int i = 0; i < kPixels; ++i) {
        next[i] = static_cast<std::uint32_t>((i & 1) + (i & 2 ? kPixels : 0));
    }
    t.q[0] = pickWords(upper, lower, reg(reinterpret_cast<Words>(spread32<0x00>(at)) + next));
    t.q[1] = pickWords(upper, lower, reg(reinterpret_cast<Words>(spread32<0x55>(at)) + next));
    t.q[2] = pickWords(upper, lower, reg(reinterpret_cast<Words>(spread32<0xAA>(at)) + next));
    t.q[3] = pickWords(upper, lower, reg(reinterpret_cast<Words>(spread32<0xFF>(at)) + next));
    return true;
}
#endif

// t of the pixels of register q (taps as above) with the weights of its pixels spread over their
// lanes: bytes (255 - fx, fx) in `wx`, words (256 - fy, fy) in `wy`; `order` picks the bytes of
// each channel's pairs (upper, lower) side by side.
[[gnu::always_inline]] inline Reg filterLanes(Reg q, Reg wx, Reg wy, Reg order) {
    const Bytes p = reinterpret_cast<Bytes>(byteShuffle(q, order));
    const SignedLanes h = reinterpret_cast<SignedLanes>(madd8(wx, reg(p ^ 0x80))) +
                          reinterpret_cast<SignedLanes>(reinterpret_cast<Lanes>(p) & 0xFF);
    return reg(reinterpret_cast<Ints>(madd16(reg(h), wy)) >> 16);
}

// The filtered texels of a group, in pixel order. `second`: -1 where the pairs' second texel is
// taken twice (there fx is 0).
[[gnu::always_inline]] inline Words filterGroup(const GroupTaps& t, Words fx, Words fy,
                                                Words second) {
    // Per lane, channel c: t00, t01 (bytes c, 4 + c), then t10, t11 (8 + c, 12 + c).
    Bytes order;
    for (int i = 0; i < kBytes; ++i) {
        const int k = i & 15;
        order[i] = static_cast<u8>((k >> 2) + 4 * (k & 3));
    }
    // (t01, t01) and (t11, t11): 4 added to the first byte of each pair.
    const Reg swaps = reg(second & 0x00040004u);
    const Words wx = (255 - fx) | (fx << 8);
    const Reg wxs = reg(wx | (wx << 16)), wys = reg((256 - fy) | (fy << 16));
    const auto lanes = [&]<int Spread>(Reg q, std::integral_constant<int, Spread>) {
        const Bytes o = order + reinterpret_cast<Bytes>(spread32<Spread>(swaps));
        return filterLanes(q, spread32<Spread>(wxs), spread32<Spread>(wys), reg(o));
    };
    const Reg t0 = lanes(t.q[0], std::integral_constant<int, 0x00>{});
    const Reg t1 = lanes(t.q[1], std::integral_constant<int, 0x55>{});
    const Reg t2 = lanes(t.q[2], std::integral_constant<int, 0xAA>{});
    const Reg t3 = lanes(t.q[3], std::integral_constant<int, 0xFF>{});
    const SignedLanes low = reinterpret_cast<SignedLanes>(packSigned32(t0, t1)) + 128;
    const SignedLanes high = reinterpret_cast<SignedLanes>(packSigned32(t2, t3)) + 128;
    return reinterpret_cast<Words>(packUnsigned16(reg(low), reg(high)));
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
    const std::uint32_t groupU = du32 * kPixels, groupV = dv32 * kPixels;
    const std::int64_t spanU = du * (kPixels - 1), spanV = dv * (kPixels - 1);
    const auto inside = [](std::int64_t c, std::int64_t max) { return c >= 0 && c < max; };
    for (int i = 0; i < n; i += kPixels, out += kBytes) {
        if (inside(u, umax) && inside(u + spanU, umax) && inside(v, vmax) &&
            inside(v + spanV, vmax)) {
            GroupTaps t;
#if VELMORA_VECTOR_BYTES == 64
            if (!tapsFromRuns(data, stride, w, us, vs, t))
#endif
            {
                t = loadedTaps(data, stride, (vs >> 16) * step + ((us >> 16) << 2));
            }
            store(out, filterGroup(t, (us >> 8) & 255, (vs >> 8) & 255, Words{}));
        } else {
            Ints ur = reinterpret_cast<Ints>(us), vr = reinterpret_cast<Ints>(vs);
            ur = ur < 0 ? 0 : ur;
            ur = ur > umaxs ? umaxs : ur;
            vr = vr < 0 ? 0 : vr;
            vr = vr > vmaxs ? vmaxs : vr;
            const Ints ue = ur == umaxs, ve = vr == vmaxs;  // -1 where clamped to the last texel
            const Words x0 = reinterpret_cast<Words>((ur >> 16) + ue);
            const Words y0 = reinterpret_cast<Words>((vr >> 16) + ve);
            const Words fx = reinterpret_cast<Words>(ue ? Ints{} : (ur >> 8) & 255);
            const Words fy = reinterpret_cast<Words>(ve ? Ints{} + 256 : (vr >> 8) & 255);
            store(out, filterGroup(loadedTaps(data, stride, y0 * step + (x0 << 2)), fx, fy,
                                   reinterpret_cast<Words>(ue)));
        }
        u += du * kPixels;
        v += dv * kPixels;
        us += groupU;
        vs += groupV;
    }
}

// The fused OVER of source values (a turned draw's sampled rows) with each vector tested first:
// where every pixel's alpha is 255 the result is the source itself (d (255 - 255) / 255 rounds to
// 0), and where every byte is 0 the destination stays as it is (d 255 / 255 is d); neither then
// reads the destination. At these widths the test is one compare and a mask test, and turned
// sprites are mostly opaque bodies and clear corners. (A pixel of alpha 0 with a colour is still
// blended.) The fused vertical pass has no such test: an axis-aligned draw already copies its
// rows' opaque runs and passes over their clear ends, and the test there only added instructions.
#if VELMORA_VECTOR_BYTES == 64
inline bool allOpaque(Words s) {
    return _mm512_cmplt_epu32_mask(reg(s), _mm512_set1_epi32(static_cast<int>(0xFF000000u))) == 0;
}
inline bool allClear(Words s) {
    return _mm512_test_epi32_mask(reg(s), reg(s)) == 0;
}
// The same of two groups' source values in 16-bit lanes (each lane at most 255).
inline bool allOpaque(Wide s0, Wide s1) {
    constexpr __mmask32 kAlphas = 0x88888888u;
    return _mm512_mask_cmpneq_epi16_mask(kAlphas, reg(s0 & s1), _mm512_set1_epi16(255)) == 0;
}
inline bool allClear(Wide s0, Wide s1) {
    return _mm512_test_epi16_mask(reg(s0 | s1), reg(s0 | s1)) == 0;
}
#else
// (testc: every bit of the mask set in s.)
inline bool allOpaque(Words s) {
    return _mm256_testc_si256(reg(s), _mm256_set1_epi32(static_cast<int>(0xFF000000u))) != 0;
}
inline bool allClear(Words s) {
    return _mm256_testz_si256(reg(s), reg(s)) != 0;
}
inline bool allOpaque(Wide s0, Wide s1) {
    return _mm256_testc_si256(reg(s0 & s1), _mm256_set1_epi64x(0x00FF000000000000)) != 0;
}
inline bool allClear(Wide s0, Wide s1) {
    return _mm256_testz_si256(reg(s0 | s1), reg(s0 | s1)) != 0;
}
#endif

void overRowTested(u8* dst, const u8* src, int n) {
    int i = 0;
    for (; i + kPixels <= n; i += kPixels) {
        const Words s = load(src + 4 * i);
        if (allOpaque(s)) {
            store(dst + 4 * i, s);
        } else if (!allClear(s)) {
            store(dst + 4 * i, over(s, load(dst + 4 * i)));
        }
    }
    if (i < n) {
        overRow(dst + 4 * i, src + 4 * i, n - i);
    }
}

// compositeGroups under OVER, two groups (a vector) tested at a time; the groups left go as
// there.
template <bool Modulated, class Texels>
inline void overGroupsTested(u8* dst, int n, Wide m, const Texels& texels) {
    const std::size_t whole = static_cast<std::size_t>(n / kGroup);
    std::size_t g = 0;
    for (; g + 2 <= whole; g += 2) {
        u8* p = dst + kGroupBytes * g;
        const Wide s0 = Modulated ? modulated(texels(g), m) : texels(g);
        const Wide s1 = Modulated ? modulated(texels(g + 1), m) : texels(g + 1);
        if (allClear(s0, s1)) {
            continue;
        }
        if (allOpaque(s0, s1)) {
            store(p, narrowedPair(s0, s1));
            continue;
        }
        const Wide d0 = widen(loadAs<Narrow>(p)), d1 = widen(loadAs<Narrow>(p + kGroupBytes));
        store(p, narrowedPair(OverOp::apply(s0, d0), OverOp::apply(s1, d1)));
    }
    compositeGroups<OverOp, Modulated>(dst + kGroupBytes * g, n - kGroup * static_cast<int>(g), m,
                                       [&](std::size_t k) { return texels(g + k); });
}

template <>
void composite<OverOp>(u8* dst, const u8* src, const u16* m, int n) {
    if (m == nullptr) {
        overRowTested(dst, src, n);
        return;
    }
    const std::size_t whole = static_cast<std::size_t>(n / kGroup);
    overGroupsTested<true>(dst, n, modulateLanes(m), [&](std::size_t g) {
        if (g < whole) {
            return widen(loadAs<Narrow>(src + kGroupBytes * g));
        }
        return widen(
            loadPart<Narrow>(src + kGroupBytes * g, 4ul * static_cast<unsigned long>(n % kGroup)));
    });
}
