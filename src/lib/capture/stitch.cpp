#include "capture/stitch.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/log.hpp"

namespace orvanta::capture {

namespace {

using image::RgbaImage;

constexpr uint32_t kMinHeight = 200;        // lower frames are never matched
constexpr uint32_t kNeedleRows = 100;
constexpr uint32_t kNeedleMargin = 102;     // the needle plus the energy scan's last row pair
constexpr uint32_t kEnergyStride = 20;      // candidate needle rows
constexpr uint32_t kMinShift = 6;
constexpr double kMaxNeedleScore = 14.0;
constexpr uint32_t kMinOverlap = 80;
constexpr double kMaxFullScore = 6.0;
// Printed where a score was not computed.
constexpr double kNoScore = std::numeric_limits<double>::max();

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

// The row of `newer` where the needle starts: the candidate with the most
// vertical detail (strictly most; ties keep the upper row).
uint32_t needle_row(const RgbaImage& newer, uint32_t wmin, uint32_t h) {
    const uint32_t start = h / 12;
    const uint32_t limit = std::min(h / 4, h - kNeedleMargin);
    uint32_t y0 = start;
    uint64_t best = 0;
    for (uint32_t y = start; y < limit; y += kEnergyStride) {
        uint64_t energy = 0;
        for (uint32_t r = 0; r < kNeedleRows; r += 2)
            energy += row_distance(newer.row(y + r), newer.row(y + r + 1), wmin, 8);
        if (energy > best) {
            best = energy;
            y0 = y;
        }
    }
    return y0;
}

// Mean colour difference per sample over the overlap of the two frames at
// shift s: every third row, every fourth column.
double full_score(const RgbaImage& older, const RgbaImage& newer, uint32_t wmin, uint32_t overlap, uint32_t s) {
    uint64_t sum = 0, pixels = 0;
    const uint64_t per_row = (uint64_t(wmin) + 3) / 4;
    for (uint32_t r = 0; r < overlap; r += 3) {
        sum += row_distance(older.row(r + s), newer.row(r), wmin, 4);
        pixels += per_row;
    }
    return double(sum) / (3.0 * double(pixels));
}

void log_skip(size_t i, uint32_t s, double needle) {
    log_line("[scroll/stitch] {}->{}: skip (s={}, needle={:.1f})", i - 1, i, s, needle);
}

void log_reject(size_t i, uint32_t s, double needle, double full) {
    log_line("[scroll/stitch] {}->{}: reject (s={}, needle={:.1f}, full={:.1f})", i - 1, i, s, needle, full);
}

// One attempt at matching a pair: the shift found and how well it fits.
struct Match {
    enum Kind { Skip, Reject, Accept } kind;
    uint32_t s = 0;
    double needle = kNoScore;
    double full = kNoScore;
};

Match try_match(const RgbaImage& older, const RgbaImage& newer, uint32_t wmin, uint32_t h, uint32_t y0,
                uint32_t coarse_step) {
    const uint32_t max_shift = h >= y0 + kNeedleMargin ? h - (y0 + kNeedleMargin) : 0;
    if (max_shift <= 3) return {Match::Skip};

    // Coarse: every `coarse_step`th shift, every 8th column of every 2nd
    // needle row.
    uint64_t best = std::numeric_limits<uint64_t>::max();
    uint32_t s = 2;
    for (uint32_t t = 2; t <= max_shift; t += coarse_step) {
        const uint64_t v = needle_sad(older, newer, y0, wmin, t, 8, 2, best);
        if (v < best) {
            best = v;
            s = t;
        }
    }
    // Fine: the nine shifts around the coarse best, every 4th column of
    // every needle row; never below a shift of 2.
    uint32_t lo = s >= 4 ? s - 4 : 0;
    if (lo < 3) lo = 2;
    const uint32_t hi = std::min(s + 4, max_shift);
    best = std::numeric_limits<uint64_t>::max();
    for (uint32_t t = lo; t <= hi; ++t) {
        const uint64_t v = needle_sad(older, newer, y0, wmin, t, 4, 1, best);
        if (v < best) {
            best = v;
            s = t;
        }
    }
    const double needle = double(best) / (double((uint64_t(wmin) + 3) / 4) * 300.0);
    if (s < kMinShift || needle > kMaxNeedleScore) return {Match::Skip, s, needle};
    const uint32_t overlap = h - s;
    if (overlap < kMinOverlap) return {Match::Reject, s, needle};
    const double full = full_score(older, newer, wmin, overlap, s);
    if (full > kMaxFullScore) return {Match::Reject, s, needle, full};
    return {Match::Accept, s, needle, full};
}

// The shift of the content from `older` to `newer`, or 0 when the pair is
// left out (already logged).
uint32_t match_pair(const RgbaImage& older, const RgbaImage& newer, size_t i, uint32_t w0, uint32_t h0) {
    const uint32_t wmin = std::min(w0, older.width);
    const uint32_t h = std::min(h0, older.height);
    if (wmin == 0 || h < kMinHeight) {
        log_skip(i, 0, kNoScore);
        return 0;
    }
    Match match = try_match(older, newer, wmin, h, needle_row(newer, wmin, h), 4);
    if (match.kind != Match::Accept) {
        // The detailed needle row can sit too low to find a long scroll, and
        // every fourth shift can step over the true one on fine text: try
        // once more from the topmost needle row with every shift, so a pair
        // that matches is not left out as a gap.
        Match second = try_match(older, newer, wmin, h, h / 12, 1);
        if (second.kind == Match::Accept) match = second;
    }
    switch (match.kind) {
        case Match::Skip:
            log_skip(i, match.s, match.needle);
            return 0;
        case Match::Reject:
            log_reject(i, match.s, match.needle, match.full);
            return 0;
        case Match::Accept:
            break;
    }
    log_line("[scroll/stitch] {}->{}: +{}px (needle={:.1f}, full={:.1f})", i - 1, i, match.s, match.needle,
             match.full);
    return match.s;
}

// Draws rows [from, from + rows) of src onto the transparent canvas at row
// `at`: source-over onto transparent black keeps the source pixel, and a
// fully transparent one stays transparent black.
void draw_rows(RgbaImage& canvas, uint32_t at, const RgbaImage& src, uint32_t from, uint32_t rows) {
    const size_t bytes = std::min(canvas.stride(), src.stride());
    for (uint32_t r = 0; r < rows; ++r) {
        uint8_t* out = canvas.row(at + r);
        std::memcpy(out, src.row(from + r), bytes);
        for (size_t x = 3; x < bytes; x += 4)
            if (out[x] == 0) std::memset(out + x - 3, 0, 3);
    }
}

}  // namespace

uint64_t needle_sad(const RgbaImage& older, const RgbaImage& newer, uint32_t y0, uint32_t wmin, uint32_t shift,
                    uint32_t col_step, uint32_t row_step, uint64_t bound) {
    uint64_t sum = 0;
    for (uint32_t f = 0; f < kNeedleRows; f += row_step) {
        const uint8_t* c = newer.row(y0 + f);
        const uint8_t* p = older.row(y0 + shift + f);
        const uint64_t row = row_distance(c, p, wmin, col_step);
        if (sum + row >= bound) {
            // The bound falls inside this row: walk it pixel by pixel to stop
            // exactly where the running sum reaches it.
            const size_t stride = size_t(col_step) * 4;
            for (uint32_t x = 0; x < wmin; x += col_step, c += stride, p += stride) {
                sum += distance(c, p);
                if (sum >= bound) return sum;
            }
        }
        sum += row;
    }
    return sum;
}

RgbaImage stitch_frames(const std::vector<RgbaImage>& frames) {
    if (frames.empty()) return RgbaImage();
    const RgbaImage& first = frames[0];
    const uint32_t w0 = first.width, h0 = first.height;

    struct Band {
        size_t frame;
        uint32_t rows;  // the bottom rows of that frame
    };
    std::vector<Band> bands;
    uint64_t total = h0;
    for (size_t i = 1; i < frames.size(); ++i) {
        const RgbaImage& newer = frames[i];
        if (newer.width != w0 || newer.height != h0) continue;
        const uint32_t s = match_pair(frames[i - 1], newer, i, w0, h0);
        if (s == 0) continue;
        bands.push_back({i, s});
        total += s;
    }

    RgbaImage canvas(w0, uint32_t(std::max<uint64_t>(total, 1)));
    draw_rows(canvas, 0, first, 0, h0);
    uint32_t at = h0;
    for (const Band& b : bands) {
        draw_rows(canvas, at, frames[b.frame], h0 - b.rows, b.rows);
        at += b.rows;
    }
    log_line("[scroll/stitch] done: {} parts → {}x{}", bands.size() + 1, w0, total);
    return canvas;
}

}  // namespace orvanta::capture
