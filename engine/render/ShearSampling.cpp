#include "engine/render/ShearSampling.h"

#include "engine/render/simd/RowKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/render/Blending.h"
#include "engine/render/RowRuns.h"
#include "engine/render/Vectors16.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELMORA_SHEAR_AVX2 1
#if defined(__SSE2__)
#define VELMORA_SHEAR_SSE2 1
#endif
#endif

namespace engine::raster {
namespace {

// The ring of filtered rows is kept under this many bytes (past it rows are filtered again).
constexpr std::size_t kMostRingBytes = std::size_t{8} << 20;

// The vertical step of n pixels (written in whole groups of 4 or 8) between the filtered rows h0,
// h1 (4 entries a pixel, stored by the row kernels as H - 32640 modulo 2^16) with the weight of
// pixel k the top byte of f + df k, which stays in [0, 2^16) for k < n.
#if !defined(VELMORA_SHEAR_SSE2)
constexpr u16 kHBias = 32640;

using namespace v16;

// t = (S + 2^15) >> 16 with S = h0 w0 + h1 w1 (w0 + w1 = 256, h < 2^16), taken over the high
// and low bytes of h so that every term stays below 2^16 (S < 255 * 2^16).
inline Lanes lerpHigh(Lanes h0, Lanes h1, Lanes w0, Lanes w1) {
    const Lanes a = (h0 >> 8) * w0 + (h1 >> 8) * w1;
    const Lanes b = (h0 & 255) * w0 + (h1 & 255) * w1;
    return (a + (b >> 8) + 128) >> 8;
}

inline Bytes narrow(Lanes low, Lanes high) {
    return __builtin_shufflevector(reinterpret_cast<Bytes>(low), reinterpret_cast<Bytes>(high), 0,
                                   2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
}

void rampPortable(const u16* h0, const u16* h1, u32 f, u32 df, int n, u8* out) {
    Words fw{f, f + df, f + 2 * df, f + 3 * df};
    const Words step{4 * df, 4 * df, 4 * df, 4 * df};
    for (int k = 0; k < n; k += 4, h0 += 16, h1 += 16, out += 16, fw += step) {
        const Lanes w = reinterpret_cast<Lanes>((fw >> 8) & 255);
        const Lanes wLow = __builtin_shufflevector(w, w, 0, 0, 0, 0, 2, 2, 2, 2);
        const Lanes wHigh = __builtin_shufflevector(w, w, 4, 4, 4, 4, 6, 6, 6, 6);
        const Lanes a0 = load<Lanes>(h0) + kHBias, a1 = load<Lanes>(h0 + 8) + kHBias;
        const Lanes b0 = load<Lanes>(h1) + kHBias, b1 = load<Lanes>(h1 + 8) + kHBias;
        store(out,
              narrow(lerpHigh(a0, b0, 256 - wLow, wLow), lerpHigh(a1, b1, 256 - wHigh, wHigh)));
    }
}
#endif

#if defined(VELMORA_SHEAR_AVX2)
// 8 pixels at a time: the biased entries of both rows side by side, channel by channel, and one
// signed multiply-add by (256 - fy, fy), S - 2^23 + 2^15, so t = (sum >> 16) + 128.
__attribute__((target("avx2"))) void rampAvx2(const u16* h0, const u16* h1, u32 f, u32 df, int n,
                                              u8* out) {
    const __m256i d = _mm256_set1_epi32(static_cast<int>(df));
    __m256i fw = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(f)),
                                  _mm256_mullo_epi32(d, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7)));
    const __m256i step = _mm256_slli_epi32(d, 3);
    const __m256i base = _mm256_set1_epi32(256);
    const __m256i round = _mm256_set1_epi16(128);
    for (int k = 0; k < n; k += 8, h0 += 32, h1 += 32, out += 32) {
        // (256 - fy, fy) as a pair of 16-bit weights in each pixel's word.
        const __m256i fy = _mm256_and_si256(_mm256_srli_epi32(fw, 8), _mm256_set1_epi32(255));
        const __m256i pair =
            _mm256_add_epi32(_mm256_sub_epi32(base, fy), _mm256_slli_epi32(fy, 16));
        fw = _mm256_add_epi32(fw, step);
        // Pixels 0-1 | 2-3 of each row in the 128-bit lanes of a01, b01; 4-5 | 6-7 in a23, b23.
        const __m256i a01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h0));
        const __m256i a23 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h0 + 16));
        const __m256i b01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h1));
        const __m256i b23 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h1 + 16));
        // Within each lane, one pixel's channels of both rows interleaved.
        const __m256i p0 = _mm256_unpacklo_epi16(a01, b01);  // pixel 0 | pixel 2
        const __m256i p1 = _mm256_unpackhi_epi16(a01, b01);  // pixel 1 | pixel 3
        const __m256i p2 = _mm256_unpacklo_epi16(a23, b23);  // pixel 4 | pixel 6
        const __m256i p3 = _mm256_unpackhi_epi16(a23, b23);  // pixel 5 | pixel 7
        // Each pixel's weight pair broadcast over its four channels (`pair` holds pixels
        // 0, 1, 4, 5 | 2, 3, 6, 7, so that each lane's shuffle finds its own).
        const __m256i w0 = _mm256_shuffle_epi32(pair, 0x00);
        const __m256i w1 = _mm256_shuffle_epi32(pair, 0x55);
        const __m256i w2 = _mm256_shuffle_epi32(pair, 0xAA);
        const __m256i w3 = _mm256_shuffle_epi32(pair, 0xFF);
        const __m256i s0 = _mm256_srai_epi32(_mm256_madd_epi16(p0, w0), 16);
        const __m256i s1 = _mm256_srai_epi32(_mm256_madd_epi16(p1, w1), 16);
        const __m256i s2 = _mm256_srai_epi32(_mm256_madd_epi16(p2, w2), 16);
        const __m256i s3 = _mm256_srai_epi32(_mm256_madd_epi16(p3, w3), 16);
        // packs within lanes: (pixel 0, pixel 1 | pixel 2, pixel 3), then (4, 5 | 6, 7).
        const __m256i t01 = _mm256_add_epi16(_mm256_packs_epi32(s0, s1), round);
        const __m256i t23 = _mm256_add_epi16(_mm256_packs_epi32(s2, s3), round);
        // Bytes (0 1 4 5 | 2 3 6 7): the 64-bit quarters back in order.
        const __m256i t = _mm256_packus_epi16(t01, t23);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute4x64_epi64(t, 0xD8));
    }
}
#endif

#if defined(VELMORA_SHEAR_SSE2)
// The same by 16-byte multiply-adds, 4 pixels at a time.
void rampSse2(const u16* h0, const u16* h1, u32 f, u32 df, int n, u8* out) {
    const __m128i d = _mm_set1_epi32(static_cast<int>(df));
    __m128i fw = _mm_setr_epi32(static_cast<int>(f), static_cast<int>(f + df),
                                static_cast<int>(f + 2 * df), static_cast<int>(f + 3 * df));
    const __m128i step = _mm_slli_epi32(d, 2);
    const __m128i base = _mm_set1_epi32(256);
    const __m128i round = _mm_set1_epi16(128);
    for (int k = 0; k < n; k += 4, h0 += 16, h1 += 16, out += 16) {
        const __m128i fy = _mm_and_si128(_mm_srli_epi32(fw, 8), _mm_set1_epi32(255));
        const __m128i pair = _mm_add_epi32(_mm_sub_epi32(base, fy), _mm_slli_epi32(fy, 16));
        fw = _mm_add_epi32(fw, step);
        const __m128i a01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h0));
        const __m128i a23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h0 + 8));
        const __m128i b01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h1));
        const __m128i b23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h1 + 8));
        const __m128i s0 = _mm_srai_epi32(
            _mm_madd_epi16(_mm_unpacklo_epi16(a01, b01), _mm_shuffle_epi32(pair, 0x00)), 16);
        const __m128i s1 = _mm_srai_epi32(
            _mm_madd_epi16(_mm_unpackhi_epi16(a01, b01), _mm_shuffle_epi32(pair, 0x55)), 16);
        const __m128i s2 = _mm_srai_epi32(
            _mm_madd_epi16(_mm_unpacklo_epi16(a23, b23), _mm_shuffle_epi32(pair, 0xAA)), 16);
        const __m128i s3 = _mm_srai_epi32(
            _mm_madd_epi16(_mm_unpackhi_epi16(a23, b23), _mm_shuffle_epi32(pair, 0xFF)), 16);
        const __m128i t01 = _mm_add_epi16(_mm_packs_epi32(s0, s1), round);
        const __m128i t23 = _mm_add_epi16(_mm_packs_epi32(s2, s3), round);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(t01, t23));
    }
}
#endif

using RampFn = void (*)(const u16*, const u16*, u32, u32, int, u8*);

RampFn rampFor(const RowKernels& k) {
#if defined(VELMORA_SHEAR_AVX2)
    const std::string_view id = k.id;
    if (id == "avx2" || id == "avx512") {
        return rampAvx2;
    }
#else
    (void)k;
#endif
#if defined(VELMORA_SHEAR_SSE2)
    return rampSse2;
#else
    return rampPortable;
#endif
}

}  // namespace

bool Sheared::setUp(const Setup& s, const Texels& t) {
    coverKept_ = false;
    if (s.ic != 0.0 || t.w < 2 || t.h < 2 || t.w > 32768 || t.h > 32768) {
        return false;
    }
    // The covered rows, and the columns they reach. U at pixel 0 is the same for every row.
    rows_.clear();
    c0_ = s.W;
    int c1 = 0;
    widest_ = 0;
    i64 u0 = 0;
    bool first = true;
    for (int j = s.rowBegin; j < s.rowEnd; ++j) {
        const Row r = rowSpan(s, j);
        rows_.push_back(r);
        if (r.end <= r.begin) {
            continue;
        }
        const i64 u = std::llround((r.bx - 0.5) * static_cast<double>(kOne));
        if (first) {
            u0 = u;
            first = false;
        } else if (u != u0) {
            return false;
        }
        c0_ = std::min(c0_, r.begin);
        c1 = std::max(c1, r.end);
        widest_ = std::max(widest_, r.end - r.begin);
    }
    if (first) {
        c0_ = 0;
        n_ = 0;
        return true;  // nothing covered
    }

    // The columns' texel pairs and weights, as the separable path sets them up.
    n_ = c1 - c0_;
    bytes_ = blockBytesFor(n_);
    offsets_.assign(bytes_ / 4, 0);
    u16* w = sized(weights_, bytes_);
    std::fill(w, w + bytes_, 0);
    i64 u = u0 + s.du * c0_;
    for (int c = 0; c < n_; ++c, u += s.du) {
        const i64 ur = std::clamp<i64>(u + kWeightRound, 0, t.umax);
        int x0 = static_cast<int>(ur >> kFracBits);
        u32 fx = static_cast<u32>(ur >> 8) & 255;
        if (ur == t.umax) {
            x0 -= 1;
            fx = 256;
        }
        offsets_[static_cast<std::size_t>(c)] = 4 * x0;
        const u64 v = static_cast<u64>(fx) * 0x0001000100010001ull;
        std::memcpy(w + 4 * c, &v, 8);
    }
    std::fill(offsets_.begin() + n_, offsets_.end(), offsets_[static_cast<std::size_t>(n_ - 1)]);
    rising_ = offsets_[static_cast<std::size_t>(n_ - 1)] >= offsets_[0];
    // first_[1 + x]: where the pairs rise, the first column whose pair starts at or right of x;
    // where they fall, the first whose pair starts at or left of x (n where none does).
    first_.assign(static_cast<std::size_t>(t.w) + 2, n_);
    for (int c = n_ - 1; c >= 0; --c) {
        first_[static_cast<std::size_t>(1 + offsets_[static_cast<std::size_t>(c)] / 4)] = c;
    }
    if (rising_) {
        for (std::size_t x = first_.size() - 1; x-- > 0;) {
            first_[x] = std::min(first_[x], first_[x + 1]);
        }
    } else {
        for (std::size_t x = 1; x < first_.size(); ++x) {
            first_[x] = std::min(first_[x], first_[x - 1]);
        }
    }
    return true;
}

template <class Run>
void Sheared::eachRun(const Setup& s, const Texels& t, const Row& r, Run&& run) const {
    const i64 dv = s.dv;
    const int count = r.end - r.begin;
    i64 vv = spanV(s, r) + kWeightRound;
    for (int i = 0; i < count;) {
        const int left = count - i;
        int n = left;
        if (vv < 0 || vv >= t.vmax) {
            // Clamped to the first or last row: weight 0.
            const bool low = vv < 0;
            if (low && dv > 0) {
                n = static_cast<int>(std::min<i64>(left, (-vv + dv - 1) / dv));
            } else if (!low && dv < 0) {
                n = static_cast<int>(std::min<i64>(left, (vv - t.vmax) / -dv + 1));
            }
            const int y = low ? 0 : t.h - 1;
            run(i, n, y, y, i64{0});
        } else {
            const int y0 = static_cast<int>(vv >> kFracBits);
            const i64 f = vv - (i64{y0} << kFracBits);
            if (dv > 0) {
                n = static_cast<int>(std::min<i64>(left, (kOne - f + dv - 1) / dv));
            } else if (dv < 0) {
                n = static_cast<int>(std::min<i64>(left, f / -dv + 1));
            }
            run(i, n, y0, y0 + 1, f);
        }
        i += n;
        vv += dv * n;
    }
}

void Sheared::opaqueWithin(const std::vector<RowRuns>& runs, const Row& r, int i, int n, int ya,
                           int yb, Span& longest, Span& current) const {
    const RowRuns& a = runs[static_cast<std::size_t>(ya)];
    const RowRuns& b = runs[static_cast<std::size_t>(yb)];
    // Pairs (x, x + 1) within both rows' runs: x in [lo, hi].
    const int lo = std::max(a.opaqueBegin, b.opaqueBegin),
              hi = std::min(a.opaqueEnd, b.opaqueEnd) - 2;
    const int from = r.begin - c0_ + i;  // column index of the run's first pixel
    Span got{0, 0};
    if (lo <= hi) {
        // The columns whose pairs start in [lo, hi] (an interval of them: the pairs run one way).
        const auto at = [&](int x) {
            return first_[static_cast<std::size_t>(
                1 + std::clamp(x, -1, static_cast<int>(first_.size()) - 2))];
        };
        const int p = std::max(from, rising_ ? at(lo) : at(hi));
        const int q = std::min(from + n, rising_ ? at(hi + 1) : at(lo - 1));
        if (p < q) {
            got = {p - from + i, q - from + i};
        }
    }
    if (got.begin < got.end && got.begin == current.end) {
        current.end = got.end;
    } else if (got.begin < got.end) {
        current = got;
    }
    if (current.end - current.begin > longest.end - longest.begin) {
        longest = current;
    }
}

namespace {

bool sameSetup(const Setup& a, const Setup& b) {
    return a.ia == b.ia && a.ib == b.ib && a.ic == b.ic && a.id == b.id && a.itx == b.itx &&
           a.ity == b.ity && a.W == b.W && a.H == b.H && a.clip == b.clip && a.w == b.w &&
           a.h == b.h && a.du == b.du && a.dv == b.dv && a.rowBegin == b.rowBegin &&
           a.rowEnd == b.rowEnd && a.colBegin == b.colBegin && a.colEnd == b.colEnd;
}

}  // namespace

Sheared& sheared() {
    static thread_local Sheared s;
    return s;
}

bool Sheared::sample(const Setup& s, const Texels& t, const Image* opaque, RowSink sink,
                     void* context) {
    // The draw whose opaque spans were just found (the incremental frame asks first) is set up.
    const bool kept = opaque != nullptr && coverKept_ && sameSetup(s, coverSetup_) &&
                      t.data == coverData_ && opaque->contentId() == coverContent_;
    if (s.ib == 0.0 || (!kept && !setUp(s, t))) {
        coverKept_ = false;
        return false;
    }
    coverKept_ = false;
    if (n_ == 0) {
        return true;
    }
    const RowKernels& k = rowKernels();
    kernels_ = &k;
    const RampFn ramp = rampFor(k);
    rowBytes_ = 4 * static_cast<std::size_t>(t.w);
    plan_.resize(k.planBytes(bytes_));
    if (!plan_.empty()) {
        k.planColumns(offsets_.data(), weights_.data(), rowBytes_, bytes_, plan_.data());
    }
    const std::vector<RowRuns>* runs = opaque != nullptr && !kept ? rowRuns(*opaque) : nullptr;

    // A ring of filtered rows as many as a row reads, and its neighbours.
    const i64 dv = s.dv;
    slot_ = bytes_ + kBlockBytes;  // a piece from any pixel reads whole groups
    std::size_t slots = static_cast<std::size_t>(
        std::min<i64>(t.h + 1, (std::abs(dv) * (widest_ - 1) >> kFracBits) + 4));
    slots =
        std::clamp<std::size_t>(slots, 3, std::max<std::size_t>(3, kMostRingBytes / (2 * slot_)));
    sized(ring_, slots * slot_);
    ringRow_.assign(slots, -1);

    for (std::size_t ri = 0; ri < rows_.size(); ++ri) {
        const Row& r = rows_[ri];
        const int count = r.end - r.begin;
        if (count <= 0) {
            continue;
        }
        u8* out = sized(out_, blockBytesFor(count) + kBlockBytes);
        const std::size_t at = 4 * static_cast<std::size_t>(r.begin - c0_);
        Span longest{0, 0}, current{0, 0};
        eachRun(s, t, r, [&](int i, int n, int ya, int yb, i64 f) {
            const std::size_t from = at + 4 * static_cast<std::size_t>(i);
            if (ya == yb) {
                const u16* h = filtered(t, ya) + from;
                k.vertical(h, h, 0, out + 4 * i, blockBytesFor(n));
            } else {
                ramp(filtered(t, ya) + from, filtered(t, yb) + from, static_cast<u32>(f),
                     static_cast<u32>(dv), n, out + 4 * i);
            }
            if (runs != nullptr) {
                opaqueWithin(*runs, r, i, n, ya, yb, longest, current);
            }
        });
        if (kept) {
            longest = coverRows_[ri];
        }
        sink(context, s.rowBegin + static_cast<int>(ri), r.begin, count, out,
             r.begin + longest.begin, r.begin + longest.end);
    }
    return true;
}

bool Sheared::opaqueCover(const Image& source, const Affine& m, Color4F modulate, BlendFunc blend,
                          int W, int H, const PixelRect& clip, std::vector<Span>& spans) {
    if (makeModulate(modulate).m[3] != 65535 || !replacesWhenOpaque(blend)) {
        return false;
    }
    Setup s{};
    if (!prepare(source, m, W, H, clip, s)) {
        return false;
    }
    const Texels t = texelsOf(source);
    const std::vector<RowRuns>* runs = nullptr;
    if (!setUp(s, t) || n_ == 0 || (runs = rowRuns(source)) == nullptr) {
        return false;
    }
    spans.assign(static_cast<std::size_t>(std::max(0, clip.y1 - clip.y0)), Span{0, 0});
    coverRows_.assign(rows_.size(), Span{0, 0});
    for (std::size_t ri = 0; ri < rows_.size(); ++ri) {
        const Row& r = rows_[ri];
        const int j = s.rowBegin + static_cast<int>(ri);
        if (r.end <= r.begin || j < clip.y0 || j >= clip.y1) {
            continue;
        }
        Span longest{0, 0}, current{0, 0};
        eachRun(s, t, r, [&](int i, int n, int ya, int yb, i64) {
            opaqueWithin(*runs, r, i, n, ya, yb, longest, current);
        });
        if (longest.begin < longest.end) {
            coverRows_[ri] = longest;
            spans[static_cast<std::size_t>(j - clip.y0)] = {r.begin + longest.begin,
                                                            r.begin + longest.end};
        }
    }
    coverKept_ = true;
    coverSetup_ = s;
    coverData_ = t.data;
    coverContent_ = source.contentId();
    return true;
}

const u16* Sheared::filtered(const Texels& t, int y) {
    const std::size_t slot = static_cast<std::size_t>(y) % ringRow_.size();
    u16* h = ring_.data() + slot * slot_;
    if (ringRow_[slot] != y) {
        ringRow_[slot] = y;
        kernels_->horizontal(t.row(y), rowBytes_, offsets_.data(), weights_.data(), plan_.data(), h,
                             bytes_);
    }
    return h;
}

}  // namespace engine::raster
