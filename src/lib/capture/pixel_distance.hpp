// Colour distances between pixels and sampled rows of RGBA frames:
// |dR| + |dG| + |dB|, alpha never counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvanta::capture {

inline uint32_t distance(const uint8_t* a, const uint8_t* b) {
    auto d = [](uint8_t x, uint8_t y) { return uint32_t(x > y ? x - y : y - x); };
    return d(a[0], b[0]) + d(a[1], b[1]) + d(a[2], b[2]);
}

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Sum of the colour distances between the pixels 0, step, 2*step, ... below
// width of two rows.
inline uint64_t row_distance(const uint8_t* a, const uint8_t* b, uint32_t width, uint32_t step) {
    uint64_t sum = 0;
    const size_t stride = size_t(step) * 4;
    const size_t samples = (size_t(width) + step - 1) / step;
    size_t i = 0;
#if defined(__SSE2__)
    if (step == 2) {
        // Every other pixel of four neighbouring ones: one load, the odd
        // pixels masked off with alpha.
        const __m128i even = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
        __m128i acc = _mm_setzero_si128();
        uint32_t x = 0;
        for (; x + 4 <= width; x += 4) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + size_t(x) * 4));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + size_t(x) * 4));
            acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_and_si128(va, even), _mm_and_si128(vb, even)));
        }
        uint64_t lanes[2];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), acc);
        sum = lanes[0] + lanes[1];
        for (; x < width; x += 2) sum += distance(a + size_t(x) * 4, b + size_t(x) * 4);
        return sum;
    }
    // Four samples at a time: alpha masked off, then one sum of absolute
    // byte differences.
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    __m128i acc = _mm_setzero_si128();
    for (; i + 4 <= samples; i += 4, a += 4 * stride, b += 4 * stride) {
        const __m128i va = _mm_set_epi32(int(load32(a + 3 * stride)), int(load32(a + 2 * stride)),
                                         int(load32(a + stride)), int(load32(a)));
        const __m128i vb = _mm_set_epi32(int(load32(b + 3 * stride)), int(load32(b + 2 * stride)),
                                         int(load32(b + stride)), int(load32(b)));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_and_si128(va, rgb), _mm_and_si128(vb, rgb)));
    }
    uint64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), acc);
    sum = lanes[0] + lanes[1];
#endif
    for (; i < samples; ++i, a += stride, b += stride) sum += distance(a, b);
    return sum;
}

// Sum of the colour distances over runs of four neighbouring pixels, one run
// starting every `step` columns (a multiple of 4) from 0 below width: as many
// samples as every (step / 4)th pixel, at a quarter of the loads.
inline uint64_t row_distance_runs(const uint8_t* a, const uint8_t* b, uint32_t width, uint32_t step) {
    uint64_t sum = 0;
    uint32_t x = 0;
#if defined(__SSE2__)
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    __m128i acc = _mm_setzero_si128();
    for (; x + 4 <= width; x += step) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + size_t(x) * 4));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + size_t(x) * 4));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_and_si128(va, rgb), _mm_and_si128(vb, rgb)));
    }
    uint64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), acc);
    sum = lanes[0] + lanes[1];
#endif
    for (; x < width; x += step)
        for (uint32_t i = x; i < x + 4 && i < width; ++i) sum += distance(a + size_t(i) * 4, b + size_t(i) * 4);
    return sum;
}

}  // namespace orvanta::capture
