/*
 * Turns a row of 4-byte pixels into its PNG-filtered form, led by the filter type byte. One pass
 * computes the candidate filters into scratch space and sums a cost for each; the cheapest
 * permitted one is then copied out. Where SSE2 exists it takes the whole 16-byte blocks and the
 * scalar loop finishes the row, both adding to the same five sums, so the two must agree byte for
 * byte. Each call overwrites the scratch space, so one RowFilter must not serve two threads at
 * once.
 */
#include "image/png_filter.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvanta::image {

namespace {

constexpr size_t kBpp = 4;

// |v| of a byte read as signed.
inline uint32_t cost(uint8_t v) { return v < 128 ? v : 256u - v; }

// With a = 10, b = 20, c = 12 the estimate p is 18, so pa = 8, pb = 2, pc = 6 and b is returned. A
// PNG decoder repeats this choice, so ties must resolve in the order a, b, c.
inline uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
    const int pa = b > c ? b - c : c - b;            // |p - a| with p = a + b - c
    const int pb = a > c ? a - c : c - a;            // |p - b|
    const int pc = a + b - 2 * c < 0 ? 2 * c - a - b : a + b - 2 * c;
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Filters bytes [begin, end) of the row into the four outputs and adds the
// costs of all five filters to sums.
void filter_scalar(const uint8_t* x, const uint8_t* b, size_t begin, size_t end, uint8_t* sub,
                   uint8_t* up, uint8_t* avg, uint8_t* pae, uint64_t* sums) {
    uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    for (size_t i = begin; i < end; ++i) {
        // The first pixel has no left neighbour and takes 0. Neighbours come from the unfiltered
        // rows, so starting at a later begin needs nothing from the filtered output.
        const uint8_t a = i >= kBpp ? x[i - kBpp] : 0;
        const uint8_t c = i >= kBpp ? b[i - kBpp] : 0;
        const uint8_t v = x[i];
        sub[i] = uint8_t(v - a);
        up[i] = uint8_t(v - b[i]);
        // The sum is taken as int, so 255 + 255 halves to 255 instead of wrapping first.
        avg[i] = uint8_t(v - ((a + b[i]) >> 1));
        pae[i] = uint8_t(v - paeth(a, b[i], c));
        s0 += cost(v);
        s1 += cost(sub[i]);
        s2 += cost(up[i]);
        s3 += cost(avg[i]);
        s4 += cost(pae[i]);
    }
    sums[0] += s0;
    sums[1] += s1;
    sums[2] += s2;
    sums[3] += s3;
    sums[4] += s4;
}

#if defined(__SSE2__)

// The unsigned minimum of v and -v is the signed magnitude: 240 negates to 16, giving 16, and 128
// stays 128. The sum lands in two 64-bit lanes, one per eight bytes.
inline __m128i cost_sad(__m128i v, __m128i zero) {
    const __m128i m = _mm_min_epu8(v, _mm_sub_epi8(zero, v));
    return _mm_sad_epu8(m, zero);
}

inline __m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// Paeth predictor of eight 16-bit lanes.
inline __m128i paeth16(__m128i a, __m128i b, __m128i c) {
    const __m128i pa = abs16(_mm_sub_epi16(b, c));
    const __m128i pb = abs16(_mm_sub_epi16(a, c));
    const __m128i pc = abs16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
    // take a where pa <= pb and pa <= pc; else b where pb <= pc; else c
    const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i not_b = _mm_cmpgt_epi16(pb, pc);
    // Each mask lane is all ones or all zeros, so and/andnot picks whole values without a branch.
    const __m128i bc = _mm_or_si128(_mm_and_si128(not_b, c), _mm_andnot_si128(not_b, b));
    return _mm_or_si128(_mm_and_si128(not_a, bc), _mm_andnot_si128(not_a, a));
}

// Widened to 16 bits because the differences are signed and reach 510 in size. The chosen values
// are still 0 to 255, so the saturating pack leaves them unchanged.
inline __m128i paeth8(__m128i a, __m128i b, __m128i c) {
    const __m128i z = _mm_setzero_si128();
    const __m128i lo = paeth16(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z), _mm_unpacklo_epi8(c, z));
    const __m128i hi = paeth16(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z), _mm_unpackhi_epi8(c, z));
    return _mm_packus_epi16(lo, hi);
}

// Filters whole 16-byte blocks from the row's start; returns how many bytes
// it did.
size_t filter_sse2(const uint8_t* x, const uint8_t* b, size_t n, uint8_t* sub, uint8_t* up,
                   uint8_t* avg, uint8_t* pae, uint64_t* sums) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    __m128i s0 = zero, s1 = zero, s2 = zero, s3 = zero, s4 = zero;
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i vx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        __m128i va, vc;
        // Loading from four bytes earlier would read before the row, so the first block is shifted
        // instead, which brings in four zero bytes as the missing left pixel.
        if (i == 0) {
            va = _mm_slli_si128(vx, 4);
            vc = _mm_slli_si128(vb, 4);
        } else {
            va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i - kBpp));
            vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i - kBpp));
        }
        const __m128i fs = _mm_sub_epi8(vx, va);
        const __m128i fu = _mm_sub_epi8(vx, vb);
        // floor((a + b) / 2): the rounding-up average minus the carried bit
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(va, vb), _mm_and_si128(_mm_xor_si128(va, vb), one));
        const __m128i fa = _mm_sub_epi8(vx, mean);
        const __m128i fp = _mm_sub_epi8(vx, paeth8(va, vb, vc));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sub + i), fs);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(up + i), fu);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(avg + i), fa);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pae + i), fp);
        s0 = _mm_add_epi64(s0, cost_sad(vx, zero));
        s1 = _mm_add_epi64(s1, cost_sad(fs, zero));
        s2 = _mm_add_epi64(s2, cost_sad(fu, zero));
        s3 = _mm_add_epi64(s3, cost_sad(fa, zero));
        s4 = _mm_add_epi64(s4, cost_sad(fp, zero));
    }
    // Same order as the scalar sums: None, Sub, Up, Average, Paeth.
    const __m128i acc[5] = {s0, s1, s2, s3, s4};
    for (int k = 0; k < 5; ++k) {
        uint64_t lanes[2];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), acc[k]);
        sums[k] += lanes[0] + lanes[1];
    }
    return i;
}

#endif

}  // namespace

// The buffers are sized from row_bytes_, which must therefore stay declared before them. allowed_
// is indexed by filter type.
RowFilter::RowFilter(uint32_t width, uint32_t height)
    : row_bytes_(size_t(width) * kBpp),
      allowed_{true, width > 1, height > 1, width > 1 && height > 1, width > 1 && height > 1},
      zeros_(row_bytes_, 0),
      scratch_(row_bytes_ * 4) {}

void RowFilter::filter(const uint8_t* row, const uint8_t* prior, uint8_t* out) {
    const size_t n = row_bytes_;
    // A row of zeros stands in above the first row, so the loops need no special case.
    const uint8_t* b = prior ? prior : zeros_.data();
    uint8_t* sub = scratch_.data();
    uint8_t* up = sub + n;
    uint8_t* avg = up + n;
    uint8_t* pae = avg + n;
    uint64_t sums[5] = {0, 0, 0, 0, 0};
    size_t done = 0;
#if defined(__SSE2__)
    done = filter_sse2(row, b, n, sub, up, avg, pae, sums);
#endif
    // Continues at the first byte the blocks left over, or does the whole row when done is 0.
    filter_scalar(row, b, done, n, sub, up, avg, pae, sums);

    // None is permitted at every size, so it is a valid starting choice; the strict comparison
    // below keeps the earlier filter on a tie.
    int best = 0;
    for (int k = 1; k < 5; ++k)
        if (allowed_[k] && sums[k] < sums[best]) best = k;
    const uint8_t* outputs[5] = {row, sub, up, avg, pae};
    // The index doubles as PNG's filter type number, so the order of outputs, sums and allowed_
    // must match it. out needs room for n + 1 bytes.
    out[0] = uint8_t(best);
    std::memcpy(out + 1, outputs[best], n);
}

}  // namespace orvanta::image
