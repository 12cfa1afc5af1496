#include "capture/frame_match.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <tuple>

#include "capture/pixel_distance.hpp"

namespace orvanta::capture {

namespace {

using image::RgbaImage;

// Coarse search: every shift, every 4th row and about 64 columns of each
// row (every column of a narrow content, up to every 32nd of a wide one).
constexpr uint32_t kCoarseRows = 4, kCoarseSamples = 64, kCoarseMaxStep = 32;
// Fine search: around the best coarse shifts, every 2nd row and a quarter
// of the columns (runs of four every 16; every column of a narrow content).
constexpr uint32_t kFineRows = 2, kFineColumns = 4, kFineRunStep = 16, kFineWindow = 3, kCandidates = 6;
constexpr uint32_t kNarrowContent = 256;
constexpr uint32_t kNeedleRows = 100, kNeedleStride = 20;
static_assert(kNeedleStride % 2 == 0, "needle bands start on the same row pairs");
// The best shift must beat every other one clearly: the runner-up's score is
// at least twice the best one's plus this.
constexpr double kClearMargin = 0.5;
constexpr uint32_t kRivalDistance = 16;
// Row votes: the shift most rows vote for is taken without the full search
// when at least this many rows vote for it and this many times more than
// for any distant shift (plus that many).
constexpr uint32_t kMinVotes = 16, kVoteMargin = 4;
// Of the tiles with detail, this share of the worst matching ones is left
// out of the overlap check: a small thing fixed on the screen or changing by
// itself that the mask does not know yet.
constexpr uint32_t kDroppedTileShare = 8;
// A quiet pair changes in at most this many tile rows (or a fifth of them).
constexpr uint32_t kQuietTileRows = 6;
// A row matches another when its mean colour difference is at most this.
constexpr double kRowMatch = 2.0;
// A column at either side is fixed when, at the shift found, more than one
// sampled row in this many differs from its counterpart by more than
// kColumnDiff; at most a quarter of the content width is taken so.
constexpr uint32_t kFixedColumnShare = 100, kColumnDiff = 24;
// Two rows show the same content under a colour blend when, in every channel
// whose values spread by more than kBlendDetail in both, they correlate by at
// least kBlendCorrelation (a highlight blended over the content keeps it
// linear; other content does not correlate).
constexpr double kBlendDetail = 4.0, kBlendCorrelation = 0.8;
// A hover's tint is learnt only when the rows it spoilt fit one blend this
// closely (root mean square, per channel).
constexpr double kTintFit = 3.0;

struct Sum {
    uint64_t sum = 0, samples = 0;
    void add(const Sum& o) {
        sum += o.sum;
        samples += o.samples;
    }
    double mean() const { return samples ? double(sum) / (3.0 * double(samples)) : kNoScore; }
};

using Runs = std::vector<std::pair<uint32_t, uint32_t>>;

// The part of the frames that takes part in matching: rows [top, end) and
// columns [x0, x1).
struct Area {
    uint32_t top, end, x0, x1;
    uint32_t width() const { return x1 - x0; }
};

// The tiles left out of matching in each frame of a pair: the self-changing
// ones in both, and in each the rows its own pointer's hover may have
// repainted (the older frame also shows the hover left at the row the
// pointer was over before its step; the newer one shows it where the older
// frame's pointer rows went, which those rows leave out already).
struct PairMask {
    const PatchMask& older;
    const PatchMask& newer;
    PairMask(const PatchMask& both) : older(both), newer(both) {}
    PairMask(const PatchMask& o, const PatchMask& n) : older(o), newer(n) {}
};

// Samples at the columns phase, phase + step, phase + 2 step, ... inside
// [from, to). A step of 16 or more takes runs of four neighbouring pixels
// every 4 step columns instead: as many samples, loaded four at a time.
Sum compare_segment(const uint8_t* a, const uint8_t* b, uint32_t from, uint32_t to, uint32_t step,
                    uint32_t phase = 0) {
    const uint32_t stride = step >= 16 ? step * 4 : step;
    const uint32_t first = (from + stride - 1 - phase % stride) / stride * stride + phase % stride;
    if (first >= to) return {};
    const uint32_t width = to - first;
    if (stride == step)
        return {row_distance(a + size_t(first) * 4, b + size_t(first) * 4, width, step), (width + step - 1) / step};
    const uint64_t runs = (width + stride - 1) / stride;
    const uint32_t last = width - uint32_t(runs - 1) * stride;
    return {row_distance_runs(a + size_t(first) * 4, b + size_t(first) * 4, width, stride),
            (runs - 1) * 4 + std::min(last, 4u)};
}

// Row rc of `c` against row rp of `p` over the sampled columns of [x0, x1)
// (from `phase` on), the masked runs of either row left out.
Sum compare_rows(const RgbaImage& c, uint32_t rc, const RgbaImage& p, uint32_t rp, uint32_t x0, uint32_t x1,
                 uint32_t step, const PairMask& mask, uint32_t phase = 0) {
    const uint8_t* a = c.row(rc);
    const uint8_t* b = p.row(rp);
    const Runs& ra = mask.newer.runs(rc);
    const Runs& rb = mask.older.runs(rp);
    if (ra.empty() && rb.empty()) return compare_segment(a, b, x0, x1, step, phase);
    Runs merged(ra);
    merged.insert(merged.end(), rb.begin(), rb.end());
    std::sort(merged.begin(), merged.end());
    Sum total;
    uint32_t x = x0;
    for (auto [from, to] : merged) {
        if (from > x) total.add(compare_segment(a, b, x, std::min(from, x1), step, phase));
        x = std::max(x, to);
        if (x >= x1) break;
    }
    if (x < x1) total.add(compare_segment(a, b, x, x1, step, phase));
    return total;
}

bool rows_equal(const RgbaImage& a, const RgbaImage& b, uint32_t y, uint32_t x0, uint32_t x1,
                const PatchMask& mask) {
    const uint8_t* pa = a.row(y);
    const uint8_t* pb = b.row(y);
    uint32_t x = x0;
    for (auto [from, to] : mask.runs(y)) {
        if (from > x && x < x1 &&
            std::memcmp(pa + size_t(x) * 4, pb + size_t(x) * 4, size_t(std::min(from, x1) - x) * 4))
            return false;
        x = std::max(x, to);
        if (x >= x1) return true;
    }
    return x >= x1 || std::memcmp(pa + size_t(x) * 4, pb + size_t(x) * 4, size_t(x1 - x) * 4) == 0;
}

// Row r of `newer` shows row r + s of `older` (a mean difference of at most
// kRowMatch over every column of the area; a row masked whole counts as
// showing it, nothing speaks against it).
bool row_matches(const RgbaImage& older, const RgbaImage& newer, uint32_t r, uint32_t s, const Area& a,
                 const PairMask& mask) {
    const Sum d = compare_rows(newer, r, older, r + s, a.x0, a.x1, 1, mask);
    return !d.samples || d.mean() <= kRowMatch;
}

// How many leading pixels of two rows are equal, up to `limit`.
uint32_t equal_prefix(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    uint32_t x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= limit; x += 4) {
        const __m128i eq = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + size_t(x) * 4)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + size_t(x) * 4)));
        if (const uint32_t differ = ~uint32_t(_mm_movemask_epi8(eq)) & 0xFFFF) return x + uint32_t(__builtin_ctz(differ)) / 4;
    }
#endif
    while (x < limit && load32(a + size_t(x) * 4) == load32(b + size_t(x) * 4)) ++x;
    return x;
}

// How many trailing pixels of two rows `width` pixels long are equal, up to `limit`.
uint32_t equal_suffix(const uint8_t* a, const uint8_t* b, uint32_t width, uint32_t limit) {
    uint32_t x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= limit; x += 4) {
        const size_t at = size_t(width - x - 4) * 4;
        const __m128i eq = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at)));
        if (const uint32_t differ = ~uint32_t(_mm_movemask_epi8(eq)) & 0xFFFF)
            return x + uint32_t(__builtin_clz(differ << 16)) / 4;
    }
#endif
    while (x < limit && load32(a + size_t(width - 1 - x) * 4) == load32(b + size_t(width - 1 - x) * 4)) ++x;
    return x;
}

// The columns at the left and the right that are equal in both frames from
// top to bottom (or over rows [from, to)): a fixed sidebar, a margin, the
// blank right of a terminal's short lines. What lies between them always
// differs somewhere.
std::pair<uint32_t, uint32_t> equal_columns(const RgbaImage& a, const RgbaImage& b, uint32_t from = 0,
                                            uint32_t to = UINT32_MAX) {
    const uint32_t w = a.width;
    uint32_t left = w, right = w;
    for (uint32_t y = from; y < std::min(to, a.height) && (left || right); ++y) {
        const uint8_t* pa = a.row(y);
        const uint8_t* pb = b.row(y);
        left = equal_prefix(pa, pb, left);
        right = equal_suffix(pa, pb, w, right);
    }
    if (uint64_t(left) + right >= w) return {0, 0};
    return {left, right};
}

struct Search {
    uint32_t shift = 0;
    double best = kNoScore;
    double runner_up = kNoScore;
    bool by_prior = false;
};

// The mean difference of the overlap at shift s, sampled every `row_step`
// rows and `col_step` columns. The sampled columns move on from row to row,
// so thin strokes (a terminal's glyphs) are never all between them. Stops
// once the score can only be above `bound`.
double overlap_score(const RgbaImage& older, const RgbaImage& newer, const Area& a, uint32_t s, uint32_t row_step,
                     uint32_t col_step, const PairMask& mask, double bound = kNoScore) {
    // Samples without the mask: at least as many as are taken, so the
    // bound never stops a shift that could still win.
    const uint64_t rows = (a.end - s - a.top + row_step - 1) / row_step;
    const double limit = bound < kNoScore ? bound * 3.0 * double(rows * (a.width() / col_step + 4)) : kNoScore;
    Sum total;
    for (uint32_t r = a.top; r + s < a.end; r += row_step) {
        total.add(compare_rows(newer, r, older, r + s, a.x0, a.x1, col_step, mask, (r * 13) % (col_step * 4)));
        if (double(total.sum) > limit) return kNoScore;
    }
    return total.mean();
}

uint32_t distance_of(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// A hash of a row from two pixels in every eight (rows that differ only
// between them vote alike, which only makes fewer rows unique), in four
// independent lanes.
uint64_t row_hash(const uint8_t* p, size_t bytes) {
    constexpr size_t kHashAhead = 4096;
    // The lanes are named values, not an array, so that they stay in
    // registers: through memory every step would wait on a store.
    uint64_t l0 = 0x9E3779B97F4A7C15ull, l1 = 0xC2B2AE3D27D4EB4Full, l2 = 0x165667B19E3779F9ull,
             l3 = 0x27D4EB2F165667C5ull;
    auto mix = [](uint64_t& lane, const uint8_t* q) {
        uint64_t w;
        std::memcpy(&w, q, 8);
        lane = (lane ^ w) * 0x100000001B3ull;
        lane ^= lane >> 29;
    };
    size_t i = 0;
    for (; i + 128 <= bytes; i += 128) {
        // Rows are hashed one after the other: the lines a little ahead (into
        // the next row) are asked for early, the mixing waits on memory otherwise.
        // (An address, not a pointer: it may lie past the frame's end.)
        const uintptr_t ahead = reinterpret_cast<uintptr_t>(p) + i + kHashAhead;
        __builtin_prefetch(reinterpret_cast<const void*>(ahead));
        __builtin_prefetch(reinterpret_cast<const void*>(ahead + 64));
        mix(l0, p + i);
        mix(l1, p + i + 32);
        mix(l2, p + i + 64);
        mix(l3, p + i + 96);
    }
    for (; i + 8 <= bytes; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        l0 = (l0 ^ w) * 0x100000001B3ull;
    }
    for (; i < bytes; ++i) l1 = (l1 ^ p[i]) * 0x100000001B3ull;
    return l0 ^ (l1 * 3) ^ (l2 * 5) ^ (l3 * 7);
}

// The shift most rows vote for: every row of the newer frame that equals
// exactly one row of the older frame (no other row of the older frame is
// like it) votes for the shift between them. Screen content scrolls pixel
// for pixel, so the true shift gets most votes at the cost of hashing each
// row once, where the full search scores every shift. Decisive only when
// enough rows agree and no distant shift comes near; otherwise nothing, and
// the full search decides (content whose lines look alike, a page redrawn
// differently, too few rows unlike the others).
std::optional<uint32_t> voted_shift(const Area& a, const PairMask& mask, uint32_t max_shift, RowHashes& older_rows,
                                    RowHashes& newer_rows) {
    // Hash → its only row, or -1 when several rows have it: a table of
    // twice as many slots as rows, probed one slot on, in one allocation.
    constexpr int64_t kFree = INT64_MIN;
    size_t slots = 16;
    while (slots < size_t(a.end - a.top) * 2) slots *= 2;
    std::vector<std::pair<uint64_t, int64_t>> rows(slots, {0, kFree});
    auto slot = [&](uint64_t hash) -> std::pair<uint64_t, int64_t>& {
        size_t i = size_t(hash ^ (hash >> 32)) & (slots - 1);
        while (rows[i].second != kFree && rows[i].first != hash) i = (i + 1) & (slots - 1);
        return rows[i];
    };
    for (uint32_t r = a.top; r < a.end; ++r) {
        if (!mask.older.runs(r).empty()) continue;
        const uint64_t hash = older_rows.row(r);
        auto& e = slot(hash);
        e = e.second == kFree ? std::pair{hash, int64_t(r)} : std::pair{hash, int64_t(-1)};
    }
    std::vector<uint32_t> votes(max_shift + 1, 0);
    for (uint32_t r = a.top; r < a.end; ++r) {
        if (!mask.newer.runs(r).empty()) continue;
        const auto& e = slot(newer_rows.row(r));
        if (e.second == kFree || e.second < 0 || e.second <= int64_t(r)) continue;
        const uint64_t s = uint64_t(e.second) - r;
        if (s <= max_shift) ++votes[s];
    }
    const uint32_t best = uint32_t(std::max_element(votes.begin(), votes.end()) - votes.begin());
    uint32_t rival = 0;
    for (uint32_t s = 1; s <= max_shift; ++s)
        if (distance_of(s, best) > kRivalDistance) rival = std::max(rival, votes[s]);
    if (votes[best] < kMinVotes || votes[best] < kVoteMargin * rival + kMinVotes) return std::nullopt;
    return best;
}

Search find_shift(const RgbaImage& older, const RgbaImage& newer, const Area& a, const PairMask& mask,
                  const MatchHints& hints, RowHashes& older_rows, RowHashes& newer_rows) {
    const uint32_t max_shift = a.end - a.top - kMinOverlap;
    const uint32_t fine_step = a.width() >= kNarrowContent ? kFineRunStep : 1;
    if (auto voted = voted_shift(a, mask, max_shift, older_rows, newer_rows)) {
        Search out;
        const uint32_t lo = *voted > kFineWindow ? std::max(1u, *voted - kFineWindow) : 1u;
        // The voted shift is scored first: the shifts before it then stop
        // as soon as they can only score worse than it, as those after it
        // do. A little above its score, so that one equal to it is scored
        // whole (and, being first, still wins).
        const double at_voted = overlap_score(older, newer, a, *voted, kFineRows, fine_step, mask);
        const double ahead = at_voted < kNoScore ? at_voted * (1 + 1e-6) + 1e-9 : kNoScore;
        for (uint32_t t = lo; t <= std::min(max_shift, *voted + kFineWindow); ++t) {
            const double v = t == *voted ? at_voted
                                         : overlap_score(older, newer, a, t, kFineRows, fine_step, mask,
                                                         t < *voted ? std::min(out.best, ahead) : out.best);
            if (v < out.best) out.best = v, out.shift = t;
        }
        if (out.shift) return out;
    }
    std::vector<double> coarse(max_shift + 1, kNoScore);
    const uint32_t coarse_step = std::clamp(a.width() / kCoarseSamples, 1u, kCoarseMaxStep);
    for (uint32_t s = 1; s <= max_shift; ++s)
        coarse[s] = overlap_score(older, newer, a, s, kCoarseRows, coarse_step, mask);

    // The best few coarse shifts, each at least a fine window from the
    // others, and the best one near the expected shift.
    std::vector<uint32_t> order;
    for (uint32_t s = 1; s <= max_shift; ++s) order.push_back(s);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return coarse[x] < coarse[y]; });
    std::vector<uint32_t> picked;
    auto near_picked = [&](uint32_t s) {
        return std::any_of(picked.begin(), picked.end(), [&](uint32_t p) { return distance_of(p, s) <= 2 * kFineWindow; });
    };
    for (uint32_t s : order) {
        if (picked.size() == kCandidates) break;
        if (!near_picked(s)) picked.push_back(s);
    }
    const uint32_t expected = hints.expected_shift;
    const uint32_t tolerance = std::max(8u, expected / 10);
    if (expected && expected - std::min(expected, tolerance) <= max_shift) {
        uint32_t near = 0;
        for (uint32_t s = expected > tolerance ? expected - tolerance : 1; s <= std::min(max_shift, expected + tolerance); ++s)
            if (!near || coarse[s] < coarse[near]) near = s;
        if (near && !near_picked(near)) picked.push_back(near);
    }

    std::vector<std::pair<double, uint32_t>> found;
    for (uint32_t c : picked) {
        double local = kNoScore;
        uint32_t local_shift = c;
        const uint32_t lo = c > kFineWindow ? std::max(1u, c - kFineWindow) : 1u;
        const uint32_t hi = std::min(max_shift, c + kFineWindow);
        for (uint32_t t = lo; t <= hi; ++t) {
            const double v = overlap_score(older, newer, a, t, kFineRows, fine_step, mask, local);
            if (v < local) local = v, local_shift = t;
        }
        found.push_back({local, local_shift});
    }
    Search out;
    for (auto [score, shift] : found)
        if (score < out.best) out.best = score, out.shift = shift;
    // Shifts close to the best one score well on smooth content too; only a
    // distant one makes the best one doubtful.
    for (auto [score, shift] : found)
        if (distance_of(shift, out.shift) > kRivalDistance) out.runner_up = std::min(out.runner_up, score);
    if (!expected || out.runner_up >= 2 * out.best + kClearMargin) return out;

    // Lines that look alike score nearly alike one line apart: of the shifts
    // about as good as the best, the one the clicks lead to expect wins when
    // it is clearly the nearest to it and near enough.
    const double near_equal = 2 * out.best + kClearMargin;
    std::pair<double, uint32_t> nearest{kNoScore, 0};
    uint32_t d1 = UINT32_MAX, d2 = UINT32_MAX;
    for (auto [score, shift] : found) {
        if (score > near_equal) continue;
        const uint32_t d = distance_of(shift, expected);
        if (d < d1) {
            if (nearest.second && distance_of(nearest.second, shift) > kFineWindow) d2 = std::min(d2, d1);
            d1 = d, nearest = {score, shift};
        } else if (distance_of(shift, nearest.second) > kFineWindow) {
            d2 = std::min(d2, d);
        }
    }
    if (nearest.second && d1 <= tolerance && (d2 == UINT32_MAX || d2 >= 2 * d1 + 4)) {
        out.shift = nearest.second;
        out.best = nearest.first;
        out.runner_up = kNoScore;
        out.by_prior = true;
    }
    return out;
}

// The mean difference of the most detailed band of the overlap (up to 100
// rows), every 4th column. Rows masked in either frame add no detail.
double needle_score(const RgbaImage& older, const RgbaImage& newer, const Area& a, uint32_t s,
                    const PairMask& mask) {
    const uint32_t rows = std::min(kNeedleRows, a.end - s - a.top);
    const uint32_t step = a.width() >= kNarrowContent ? 8 : 1;
    auto open = [&](uint32_t r) { return mask.newer.runs(r).empty() && mask.older.runs(r + s).empty(); };
    // The bands overlap: each pair of rows (from the top on, every 2nd row)
    // is measured once, and a band's detail is a difference of running sums.
    const uint32_t bands = (a.end - s - a.top - rows) / kNeedleStride + 1;
    const uint32_t pairs = (bands - 1) * (kNeedleStride / 2) + rows / 2;
    std::vector<uint64_t> sums(pairs + 1, 0);
    for (uint32_t j = 0; j < pairs; ++j) {
        const uint32_t r = a.top + 2 * j;
        sums[j + 1] = sums[j] + (open(r) ? row_distance(newer.row(r) + size_t(a.x0) * 4,
                                                        newer.row(r + 1) + size_t(a.x0) * 4, a.width(), step)
                                         : 0);
    }
    uint32_t y0 = a.top;
    uint64_t best = 0;
    for (uint32_t b = 0; b < bands; ++b) {
        const uint32_t first = b * (kNeedleStride / 2);
        const uint64_t energy = sums[first + rows / 2] - sums[first];
        if (energy > best) best = energy, y0 = a.top + b * kNeedleStride;
    }
    const uint32_t cols = a.width() >= kNarrowContent ? kFineColumns : 1;
    Sum total;
    for (uint32_t f = 0; f < rows; ++f)
        total.add(compare_rows(newer, y0 + f, older, y0 + f + s, a.x0, a.x1, cols, mask));
    return total.samples ? total.mean() : 0.0;
}

struct OverlapCheck {
    double full = kNoScore;
    uint32_t detailed_tiles = 0;
};

// The overlap at shift s in tiles, every 2nd row and column: the tiles with
// detail (not one flat colour in the newer frame) are counted, the worst
// matching eighth of them is left out, and the rest give the score.
OverlapCheck check_overlap(const RgbaImage& older, const RgbaImage& newer, const Area& a, uint32_t s,
                           const PairMask& mask) {
    const uint32_t tx0 = a.x0 / kTile, tx1 = (a.x1 + kTile - 1) / kTile;
    struct Tile {
        Sum sum;
        bool detail = false;
        uint32_t first = 0;
        bool seen = false;
    };
    std::vector<Sum> kept;
    std::vector<std::pair<double, Sum>> detailed;
    std::vector<Tile> tiles;
    for (uint32_t ty = a.top; ty + s < a.end; ty += kTile) {
        tiles.assign(tx1 - tx0, Tile{});
        const uint32_t ty_end = std::min(ty + kTile, a.end - s);
        for (uint32_t r = ty; r < ty_end; r += 2) {
            const uint8_t* pa = newer.row(r);
            const uint8_t* pb = older.row(r + s);
            // Rows with no masked tile in either frame skip the lookups.
            const bool open = mask.newer.runs(r).empty() && mask.older.runs(r + s).empty();
            for (uint32_t tx = tx0; tx < tx1; ++tx) {
                if (!open && (mask.newer.covers_tile(tx, r / kTile) || mask.older.covers_tile(tx, (r + s) / kTile)))
                    continue;
                const uint32_t x0 = std::max(a.x0, tx * kTile), x1 = std::min(a.x1, tx * kTile + kTile);
                Tile& t = tiles[tx - tx0];
#if defined(__SSE2__)
                if (x1 - x0 == kTile) {
                    // The eight even columns of a whole tile in four loads a
                    // frame: their distance, and whether any differs from the
                    // tile's first pixel.
                    const __m128i even = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
                    __m128i va[4], acc = _mm_setzero_si128();
                    for (int i = 0; i < 4; ++i) {
                        va[i] = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + size_t(x0) * 4) + i), even);
                        const __m128i vb =
                            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + size_t(x0) * 4) + i), even);
                        acc = _mm_add_epi64(acc, _mm_sad_epu8(va[i], vb));
                    }
                    t.sum.add({uint64_t(_mm_cvtsi128_si64(acc)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc))),
                               kTile / 2});
                    if (!t.detail) {
                        if (!t.seen) t.first = load32(pa + size_t(x0) * 4) & 0x00FFFFFF, t.seen = true;
                        const __m128i first = _mm_and_si128(_mm_set1_epi32(int(t.first)), even);
                        const __m128i same = _mm_and_si128(
                            _mm_and_si128(_mm_cmpeq_epi32(va[0], first), _mm_cmpeq_epi32(va[1], first)),
                            _mm_and_si128(_mm_cmpeq_epi32(va[2], first), _mm_cmpeq_epi32(va[3], first)));
                        t.detail = _mm_movemask_epi8(same) != 0xFFFF;
                    }
                    continue;
                }
#endif
                if (x1 - x0 == kTile) {
                    // A whole tile (x0 even): its eight even columns at once, as below.
                    t.sum.add({row_distance(pa + size_t(x0) * 4, pb + size_t(x0) * 4, kTile, 2), kTile / 2});
                    if (!t.detail) {
                        if (!t.seen) t.first = load32(pa + size_t(x0) * 4) & 0x00FFFFFF, t.seen = true;
                        uint32_t differs = 0;
                        for (uint32_t x = x0; x < x1; x += 2) differs |= (load32(pa + size_t(x) * 4) ^ t.first) & 0x00FFFFFF;
                        t.detail = differs != 0;
                    }
                    continue;
                }
                // Every even column of the tile, as compare_segment(pa, pb, x0, x1, 2) takes them.
                const uint32_t first = (x0 + 1) & ~1u;
                if (first < x1)
                    t.sum.add({row_distance(pa + size_t(first) * 4, pb + size_t(first) * 4, x1 - first, 2),
                               (x1 - first + 1) / 2});
                for (uint32_t x = x0; x < x1 && !t.detail; x += 2) {
                    const uint32_t v = load32(pa + size_t(x) * 4) & 0x00FFFFFF;
                    if (!t.seen) t.first = v, t.seen = true;
                    else if (v != t.first) t.detail = true;
                }
            }
        }
        for (const Tile& t : tiles) {
            if (t.detail) detailed.push_back({t.sum.mean(), t.sum});
            else kept.push_back(t.sum);
        }
    }
    std::sort(detailed.begin(), detailed.end(), [](auto& x, auto& y) { return x.first < y.first; });
    const size_t dropped = detailed.size() / kDroppedTileShare;
    Sum total;
    for (const Sum& k : kept) total.add(k);
    for (size_t i = 0; i + dropped < detailed.size(); ++i) total.add(detailed[i].second);
    return {total.mean(), uint32_t(detailed.size())};
}

// Matches the pair over one area: the shift and its scores.
PairMatch match_area(const RgbaImage& older, const RgbaImage& newer, const Area& a, const PairMask& mask,
                     const MatchHints& hints, RowHashes& older_rows, RowHashes& newer_rows) {
    PairMatch out;
    if (a.end - a.top <= kMinOverlap || a.x1 <= a.x0) return out;
    const Search search = find_shift(older, newer, a, mask, hints, older_rows, newer_rows);
    out.shift = search.shift;
    out.by_prior = search.by_prior;
    out.needle = needle_score(older, newer, a, search.shift, mask);
    const bool clear = search.by_prior || search.runner_up >= 2 * search.best + kClearMargin;
    if (!clear || out.needle > kMaxNeedleScore) return out;
    const OverlapCheck overlap = check_overlap(older, newer, a, search.shift, mask);
    out.full = overlap.full;
    out.kind = overlap.detailed_tiles >= 2 && overlap.full <= kMaxFullScore ? PairMatch::Moved : PairMatch::Rejected;
    return out;
}

// How many sampled rows of column x differ from their counterpart at shift
// s by more than kColumnDiff.
uint32_t column_misses(const RgbaImage& older, const RgbaImage& newer, const Area& a, uint32_t s, uint32_t x) {
    uint32_t misses = 0;
    for (uint32_t r = a.top; r + s < a.end; r += 2)
        misses += distance(newer.row(r) + size_t(x) * 4, older.row(r + s) + size_t(x) * 4) > kColumnDiff;
    return misses;
}

// column_misses of columns x to x + 3 at once.
void column_misses4(const RgbaImage& older, const RgbaImage& newer, const Area& a, uint32_t s, uint32_t x,
                    uint32_t out[4]) {
#if defined(__SSE2__)
    // Each pixel's distance alone in a half of a sum of absolute byte
    // differences: the even pixels in one, the odd ones in another.
    const __m128i even = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF), odd = _mm_set_epi32(0x00FFFFFF, 0, 0x00FFFFFF, 0);
    const __m128i diff = _mm_set1_epi32(int(kColumnDiff));
    __m128i counts_even = _mm_setzero_si128(), counts_odd = _mm_setzero_si128();
    for (uint32_t r = a.top; r + s < a.end; r += 2) {
        const __m128i vn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(newer.row(r) + size_t(x) * 4));
        const __m128i vo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(older.row(r + s) + size_t(x) * 4));
        const __m128i de = _mm_sad_epu8(_mm_and_si128(vn, even), _mm_and_si128(vo, even));
        const __m128i dd = _mm_sad_epu8(_mm_and_si128(vn, odd), _mm_and_si128(vo, odd));
        counts_even = _mm_sub_epi32(counts_even, _mm_cmpgt_epi32(de, diff));
        counts_odd = _mm_sub_epi32(counts_odd, _mm_cmpgt_epi32(dd, diff));
    }
    out[0] = uint32_t(_mm_cvtsi128_si32(counts_even));
    out[1] = uint32_t(_mm_cvtsi128_si32(counts_odd));
    out[2] = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(counts_even, 8)));
    out[3] = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(counts_odd, 8)));
#else
    for (uint32_t i = 0; i < 4; ++i) out[i] = column_misses(older, newer, a, s, x + i);
#endif
}

// The columns at either side that do not follow the content at shift s (a
// scroll bar's thumb, a fixed sidebar's text): they miss in more rows than
// a few and than twice the content's columns do (rows repainting under the
// pointer miss in every column alike). The matched area loses those next to
// it (at most a quarter of it); the bands reach to the innermost such column
// among the columns that were equal in both frames. Equal columns that do
// follow the content (blank margins, a prefix every line shares) are no
// band: they show the page.
std::pair<uint32_t, uint32_t> fixed_columns(const RgbaImage& older, const RgbaImage& newer, Area& a, uint32_t s) {
    uint32_t rows = 0;
    for (uint32_t r = a.top; r + s < a.end; r += 2) ++rows;
    std::vector<uint32_t> content;
    for (uint32_t i = 0; i < 16; ++i) content.push_back(column_misses(older, newer, a, s, a.x0 + a.width() * (2 * i + 1) / 32));
    std::nth_element(content.begin(), content.begin() + 8, content.end());
    const uint32_t limit = std::max(2u, rows / kFixedColumnShare) + 2 * content[8];
    // The side columns are tried one after the other inwards or outwards:
    // their misses are counted four neighbours at a time, once.
    std::vector<int64_t> misses(older.width, -1);
    auto fixed = [&](uint32_t x) {
        if (misses[x] < 0) {
            const uint32_t x4 = x & ~3u;
            if (x4 + 4 <= older.width) {
                uint32_t four[4];
                column_misses4(older, newer, a, s, x4, four);
                for (uint32_t i = 0; i < 4; ++i) misses[x4 + i] = four[i];
            } else {
                misses[x] = column_misses(older, newer, a, s, x);
            }
        }
        return uint32_t(misses[x]) > limit;
    };
    const uint32_t most = a.width() / 4;
    for (uint32_t n = 0; n < most && fixed(a.x1 - 1); ++n) --a.x1;
    for (uint32_t n = 0; n < most && fixed(a.x0); ++n) ++a.x0;
    uint32_t left = a.x0, right = a.x1;
    while (left > 0 && !fixed(left - 1)) --left;
    while (right < older.width && !fixed(right)) ++right;
    return {left, older.width - right};
}

// Whether row r of `newer` and row r + s of `older` show the same content
// under a colour blend (a hover highlight laid over it, or taken off): in
// every channel with detail, one row's values follow the other's linearly.
// A header or band that changed into other content does not. Rows without
// detail tell nothing.
enum class Blend { Unknown, Blended, Other };
Blend blend_of(const RgbaImage& older, const RgbaImage& newer, uint32_t r, uint32_t s, const Area& a) {
    const uint8_t* pa = newer.row(r);
    const uint8_t* pb = older.row(r + s);
    const double n = a.width();
    bool detail = false;
    for (int c = 0; c < 3; ++c) {
        double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        for (uint32_t x = a.x0; x < a.x1; ++x) {
            const double u = pa[size_t(x) * 4 + c], v = pb[size_t(x) * 4 + c];
            sx += u, sy += v, sxx += u * u, syy += v * v, sxy += u * v;
        }
        const double vx = n * sxx - sx * sx, vy = n * syy - sy * sy, cov = n * sxy - sx * sy;
        // A channel with detail: its values spread by more than kBlendDetail
        // (standard deviation) in both rows.
        if (vx <= kBlendDetail * kBlendDetail * n * n || vy <= kBlendDetail * kBlendDetail * n * n) continue;
        detail = true;
        if (cov < kBlendCorrelation * std::sqrt(vx) * std::sqrt(vy)) return Blend::Other;
    }
    return detail ? Blend::Blended : Blend::Unknown;
}

// Whether the newer frame's rows [from, to) failed to match at shift s only
// because the pointer's hover repainted them in the older frame: they lay in
// a short run around the pointer there, and they show the content beneath
// blended (not other content: a header that changed whose rows happen to
// meet the pointer's at this shift). Such rows are no band.
bool hover_only(const RgbaImage& older, const RgbaImage& newer, const Area& a, uint32_t from, uint32_t to, uint32_t s,
                const MatchHints& hints) {
    if (hints.pointer_row == UINT32_MAX || to + s > hints.pointer_row + kHoverRows ||
        from + s + kHoverRows < hints.pointer_row)
        return false;
    uint32_t blended = 0, other = 0;
    for (uint32_t r = from; r < to && r + s < a.end; ++r) {
        const Blend b = blend_of(older, newer, r, s, a);
        blended += b == Blend::Blended;
        other += b == Blend::Other;
    }
    return other <= blended;
}

// Whether rows around the pointer, in either frame, do not follow the
// content at shift s: the pointer's hover repainted them (blended over the
// content; rows that show other content are something else, such as a band
// that changed).
bool pointer_spoils(const RgbaImage& older, const RgbaImage& newer, const Area& a, uint32_t s, const PatchMask& mask,
                    uint32_t pointer) {
    const uint32_t from = pointer > kHoverRows ? pointer - kHoverRows : 0, to = pointer + kHoverRows;
    auto spoilt = [&](uint32_t r) {
        return !row_matches(older, newer, r, s, a, mask) && blend_of(older, newer, r, s, a) != Blend::Other;
    };
    for (uint32_t r = std::max(from, a.top); r < to && r + s < a.end; r += 4)
        if (spoilt(r)) return true;  // the newer frame's rows under the pointer
    for (uint32_t r = std::max(from, a.top + s); r < to && r < a.end; r += 4)
        if (spoilt(r - s)) return true;  // the older frame's
    return false;
}

// Whether every row of the overlap at shift s that was left out for the
// pointer (around it in either frame, around the row it left in the older
// one) follows the content there: no hover repainted any of them.
bool pointer_rows_follow(const RgbaImage& older, const RgbaImage& newer, const Area& a, uint32_t s,
                         const PatchMask& mask, const MatchHints& hints) {
    auto near = [](uint32_t row, uint32_t pointer) { return row + kHoverRows >= pointer && row < pointer + kHoverRows; };
    const bool left = hints.previous_shift && hints.previous_shift <= hints.pointer_row;
    for (uint32_t r = a.top; r + s < a.end; ++r) {
        const bool out = near(r, hints.pointer_row) || near(r + s, hints.pointer_row) ||
                         (left && near(r + s, hints.pointer_row - hints.previous_shift));
        if (out && !row_matches(older, newer, r, s, a, mask)) return false;
    }
    return true;
}

// Whether `width` pixels (at most a tile's) are equal in both rows; a whole
// tile's in four compares, without a call.
bool tile_row_equal(const uint8_t* a, const uint8_t* b, uint32_t width) {
#if defined(__SSE2__)
    static_assert(kTile == 16, "a tile row is four 16-byte blocks");
    if (width == kTile) {
        auto block = [&](size_t i) {
            return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
        };
        const __m128i all = _mm_and_si128(_mm_and_si128(block(0), block(16)), _mm_and_si128(block(32), block(48)));
        return _mm_movemask_epi8(all) == 0xFFFF;
    }
#endif
    return std::memcmp(a, b, size_t(width) * 4) == 0;
}

// Whether the older frame's rows around the pointer show in the newer frame
// as they were, carried up by shift s: its hover there was not repainted
// after the step (the newer frame shows the highlight the pointer left).
bool hover_left(const RgbaImage& older, const RgbaImage& newer, const Area& a, uint32_t s, const PatchMask& mask,
                uint32_t pointer) {
    const uint32_t from = std::max({pointer > kHoverRows ? pointer - kHoverRows : 0, a.top + s}),
                   to = std::min(pointer + kHoverRows, a.end);
    if (from >= to) return false;
    for (uint32_t r = from; r < to; r += 4)
        if (!row_matches(older, newer, r - s, s, a, mask)) return false;
    return true;
}

// The blend the pointer's hover lays over the content, learnt from the rows
// around the pointer, in either frame, that do not follow the content at
// shift s but show it blended: of each such row and its counterpart, the one whose
// values spread less is the tinted one (a highlight laid over the content
// takes contrast away), and all of them are fitted at once, per channel.
// Unknown when no row shows it or the rows do not fit one blend.
HoverTint learn_tint(const RgbaImage& older, const RgbaImage& newer, const Area& a, uint32_t s, const PatchMask& mask,
                     uint32_t pointer) {
    struct Fit {
        double n = 0, su = 0, sv = 0, suu = 0, suv = 0, svv = 0;
    } fit[3];
    // The newer frame's rows around the pointer, and those that show the
    // older frame's rows around it.
    const uint32_t near = pointer > kHoverRows ? pointer - kHoverRows : 0, far = pointer + kHoverRows;
    const uint32_t from = std::max(near > s ? near - s : 0, a.top), to = std::min(far, a.end > s ? a.end - s : 0);
    uint32_t rows = 0;
    for (uint32_t r = from; r < to; ++r) {
        if (r < near && r + s >= far) continue;
        if (row_matches(older, newer, r, s, a, mask) || blend_of(older, newer, r, s, a) != Blend::Blended) continue;
        const uint8_t* pn = newer.row(r);
        const uint8_t* po = older.row(r + s);
        double spread[2] = {0, 0};
        for (int c = 0; c < 3; ++c) {
            double sn = 0, snn = 0, so = 0, soo = 0;
            for (uint32_t x = a.x0; x < a.x1; ++x) {
                const double vn = pn[size_t(x) * 4 + c], vo = po[size_t(x) * 4 + c];
                sn += vn, snn += vn * vn, so += vo, soo += vo * vo;
            }
            spread[0] += snn - sn * sn / a.width();
            spread[1] += soo - so * so / a.width();
        }
        const uint8_t* tinted = spread[0] < spread[1] ? pn : po;
        const uint8_t* clean = tinted == pn ? po : pn;
        for (uint32_t x = a.x0; x < a.x1; ++x)
            for (int c = 0; c < 3; ++c) {
                const double u = clean[size_t(x) * 4 + c], v = tinted[size_t(x) * 4 + c];
                Fit& f = fit[c];
                f.n += 1, f.su += u, f.sv += v, f.suu += u * u, f.suv += u * v, f.svv += v * v;
            }
        ++rows;
    }
    HoverTint t;
    if (rows < 2) return t;
    for (int c = 0; c < 3; ++c) {
        const Fit& f = fit[c];
        const double vu = f.n * f.suu - f.su * f.su, cov = f.n * f.suv - f.su * f.sv;
        // A channel without detail tells no slope: the tint only adds there.
        const double slope = vu > kBlendDetail * kBlendDetail * f.n * f.n ? cov / vu : 1.0;
        const double offset = (f.sv - slope * f.su) / f.n;
        // The mean squared residual of v against slope · u + offset.
        const double residual = (f.svv - 2 * slope * f.suv - 2 * offset * f.sv + slope * slope * f.suu +
                                 2 * slope * offset * f.su + offset * offset * f.n) /
                                f.n;
        if (residual > kTintFit * kTintFit) return HoverTint{};
        t.a[c] = float(slope), t.b[c] = float(offset);
    }
    t.known = true;
    return t;
}

}  // namespace

PatchMask::PatchMask(uint32_t width, uint32_t height)
    : width_(width),
      height_(height),
      tiles_x_((width + kTile - 1) / kTile),
      tiles_y_((height + kTile - 1) / kTile),
      tiles_(size_t(tiles_x_) * tiles_y_),
      runs_(tiles_y_) {}

void PatchMask::mark(uint32_t tile_x, uint32_t tile_y) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int64_t x = int64_t(tile_x) + dx, y = int64_t(tile_y) + dy;
            if (x >= 0 && y >= 0 && x < tiles_x_ && y < tiles_y_) set(uint32_t(x), uint32_t(y));
        }
}

void PatchMask::mark_rows(uint32_t from, uint32_t to) {
    for (uint32_t ty = from / kTile; ty < tiles_y_ && ty * kTile < to; ++ty)
        for (uint32_t tx = 0; tx < tiles_x_; ++tx) set(tx, ty);
}

void PatchMask::set(uint32_t x, uint32_t y) {
    uint8_t& t = tiles_[size_t(y) * tiles_x_ + x];
    if (t) return;
    t = 1;
    ++count_;
    auto& row = runs_[y];
    row.clear();
    for (uint32_t i = 0; i < tiles_x_; ++i) {
        if (!tiles_[size_t(y) * tiles_x_ + i]) continue;
        const uint32_t from = i * kTile, to = std::min(width_, from + kTile);
        if (!row.empty() && row.back().second == from) row.back().second = to;
        else row.push_back({from, to});
    }
}

std::pair<uint32_t, uint32_t> PatchMask::rows() const {
    uint32_t first = UINT32_MAX, end = 0;
    for (uint32_t ty = 0; ty < tiles_y_; ++ty)
        if (!runs_[ty].empty()) first = std::min(first, ty * kTile), end = std::min(height_, ty * kTile + kTile);
    return first == UINT32_MAX ? std::pair<uint32_t, uint32_t>{0, 0} : std::pair{first, end};
}

bool PatchMask::covers_tile(uint32_t tile_x, uint32_t tile_y) const {
    return tile_x < tiles_x_ && tile_y < tiles_y_ && tiles_[size_t(tile_y) * tiles_x_ + tile_x];
}

const std::vector<std::pair<uint32_t, uint32_t>>& PatchMask::runs(uint32_t y) const {
    static const std::vector<std::pair<uint32_t, uint32_t>> none;
    const uint32_t ty = y / kTile;
    return ty < tiles_y_ ? runs_[ty] : none;
}

namespace {

// compare_still, hashing b's rows on the way (they are read anyway) when
// given row hashes of b. `whole`: every tile that differs is listed; else
// the tiles stop being compared once the pair cannot be still or quiet
// (what changed is then of no use).
StillCheck still_check(const RgbaImage& a, const RgbaImage& b, const PatchMask& mask, RowHashes* b_rows,
                       bool whole = true) {
    StillCheck out;
    if (a.width != b.width || a.height != b.height) return out;
    const uint32_t tiles_x = (a.width + kTile - 1) / kTile, tiles_y = (a.height + kTile - 1) / kTile;
    const uint32_t quiet_rows = std::max(kQuietTileRows, tiles_y / 5);
    std::vector<uint8_t> differs(size_t(tiles_x) * tiles_y);
    uint32_t rows_changed = 0;
    for (uint32_t y = 0; y < a.height; ++y) {
        const uint32_t ty = y / kTile;
        const uint8_t* pa = a.row(y);
        const uint8_t* pb = b.row(y);
        if (b_rows) b_rows->row(y);
        if (!whole && rows_changed > quiet_rows) {
            if (!b_rows) break;
            continue;
        }
        for (uint32_t tx = 0; tx < tiles_x; ++tx) {
            uint8_t& d = differs[size_t(ty) * tiles_x + tx];
            if (d || mask.covers_tile(tx, ty)) continue;
            const uint32_t x0 = tx * kTile, x1 = std::min(a.width, x0 + kTile);
            if (!tile_row_equal(pa + size_t(x0) * 4, pb + size_t(x0) * 4, x1 - x0)) {
                d = 1;
                if (out.changed.empty() || out.changed.back().second != ty) ++rows_changed;
                out.changed.push_back({tx, ty});
            }
        }
    }
    out.still = out.changed.empty();
    out.quiet = rows_changed <= quiet_rows;
    return out;
}

}  // namespace

StillCheck compare_still(const RgbaImage& a, const RgbaImage& b, const PatchMask& mask) {
    return still_check(a, b, mask, nullptr);
}

void RowHashes::use_for(const RgbaImage& frame, uint32_t x0, uint32_t x1) {
    if (of(frame) && x0_ == x0 && x1_ == x1) return;
    pixels_ = frame.pixels.data();
    width_ = frame.width, height_ = frame.height, x0_ = x0, x1_ = x1;
    hashes_.assign(height_, 0);
    known_.assign(height_, 0);
}

uint64_t RowHashes::row(uint32_t y) {
    if (!known_[y]) {
        hashes_[y] = row_hash(pixels_ + (size_t(y) * width_ + x0_) * 4, size_t(x1_ - x0_) * 4);
        known_[y] = 1;
    }
    return hashes_[y];
}

PairMatch match_frames(const RgbaImage& older, const RgbaImage& newer, const PatchMask& mask, MatchHints hints,
                       RowHashes* older_rows, RowHashes* newer_rows) {
    PairMatch out;
    if (older.width != newer.width || older.height != newer.height || newer.empty()) return out;
    const uint32_t w = newer.width, h = newer.height;
    RowHashes own_older, own_newer;
    RowHashes& older_hashes = older_rows ? *older_rows : own_older;
    RowHashes& newer_hashes = newer_rows ? *newer_rows : own_newer;
    // The content's columns are most likely those of the older frame's own
    // pair: the newer frame's rows are hashed over them in the still check.
    const bool guess = older_hashes.of(older) && older_hashes.x1() > older_hashes.x0() && h >= kMinMatchHeight;
    if (guess) newer_hashes.use_for(newer, older_hashes.x0(), older_hashes.x1());
    StillCheck still = still_check(older, newer, mask, guess ? &newer_hashes : nullptr, false);
    auto unchanged = [&] {
        PairMatch u;
        u.kind = PairMatch::Unchanged;
        u.changed = std::move(still.changed);
        return u;
    };
    if (still.still) return unchanged();
    if (h < kMinMatchHeight) return still.quiet ? unchanged() : out;

    // The rows around the pointer take no part in matching in either frame,
    // and those around the row it left at the step before none in the older
    // frame: its hover may have repainted them there. Each frame loses its
    // own rows only: the same rows left out of both would leave a step of
    // about the two runs' distance no rows to match by.
    PatchMask hover_older, hover_newer;
    if (hints.pointer_row != UINT32_MAX) {
        auto around = [&](PatchMask& m, uint32_t row) {
            m.mark_rows(row > kHoverRows ? row - kHoverRows : 0, row + kHoverRows);
        };
        hover_older = hover_newer = mask;
        around(hover_older, hints.pointer_row);
        around(hover_newer, hints.pointer_row);
        if (hints.previous_shift && hints.previous_shift <= hints.pointer_row)
            around(hover_older, hints.pointer_row - hints.previous_shift);
    }
    const PairMask scoring = hover_older.width() ? PairMask{hover_older, hover_newer} : PairMask{mask};

    auto content_area = [&](std::pair<uint32_t, uint32_t> columns) {
        Area a{0, h, columns.first, w - columns.second};
        while (a.top < h && rows_equal(older, newer, a.top, a.x0, a.x1, mask)) ++a.top;
        while (a.end > a.top && rows_equal(older, newer, a.end - 1, a.x0, a.x1, mask)) --a.end;
        return a;
    };
    // Row hashes are of the columns matched: kept while those stay, made
    // afresh when a narrower area is tried.
    auto match_in = [&](const Area& a) {
        older_hashes.use_for(older, a.x0, a.x1);
        newer_hashes.use_for(newer, a.x0, a.x1);
        return match_area(older, newer, a, scoring, hints, older_hashes, newer_hashes);
    };
    const auto columns = equal_columns(older, newer);
    Area area = content_area(columns);
    out = match_in(area);
    if (out.kind != PairMatch::Moved) {
        // A fixed box at the side shorter than the region (a sidebar that
        // ends above the region's bottom, the page showing below it) is not
        // equal from top to bottom, yet it spoils every shift: the columns
        // equal over the middle half of the rows take no part either.
        const auto middle = equal_columns(older, newer, h / 4, h - h / 4);
        if (middle.first > columns.first || middle.second > columns.second) {
            const Area narrower = content_area(middle);
            PairMatch m = match_in(narrower);
            if (m.kind == PairMatch::Moved) out = std::move(m), area = narrower;
        }
    }
    Area used = area;
    if (out.kind != PairMatch::Moved) {
        // A band that changed without moving (a header that shrank or
        // recoloured, a tool bar that appeared) spoils every shift: try
        // again without the top or bottom of the content, and where that
        // matches, give back the rows that do follow the content.
        const uint32_t rows = area.end - area.top;
        const std::pair<uint32_t, uint32_t> cuts[] = {{rows / 6, 0}, {rows / 3, 0}, {0, rows / 6}, {rows / 6, rows / 6}};
        for (auto [cut_top, cut_bottom] : cuts) {
            Area a{area.top + cut_top, area.end - cut_bottom, area.x0, area.x1};
            PairMatch m = match_in(a);
            if (m.kind != PairMatch::Moved) continue;
            // Rows are given back as they match outside the self-changing
            // mask only: the pointer's rows would match whatever the other
            // frame shows there; whether they failed for its hover alone is
            // hover_only's to say.
            while (a.top > area.top && row_matches(older, newer, a.top - 1, m.shift, a, mask)) --a.top;
            if (hover_only(older, newer, a, area.top, a.top, m.shift, hints)) a.top = area.top;
            while (a.end < area.end && a.end >= m.shift && row_matches(older, newer, a.end - m.shift, m.shift, a, scoring))
                ++a.end;
            out = std::move(m);
            used = a;
            break;
        }
    }
    // Leading rows that do not follow the content (a header that changed
    // but still matched among the tiles left out, or among the pointer's
    // rows at this shift) are band too.
    if (out.kind == PairMatch::Moved) {
        const uint32_t most = used.top + (used.end - used.top) / 3;
        uint32_t t = used.top;
        while (t < most && t + out.shift + kMinOverlap < used.end && !row_matches(older, newer, t, out.shift, used, mask))
            ++t;
        if (t < most && t > used.top && !hover_only(older, newer, used, used.top, t, out.shift, hints)) {
            used.top = t;
            out.needle = needle_score(older, newer, used, out.shift, scoring);
            out.full = check_overlap(older, newer, used, out.shift, scoring).full;
        }
    }
    // Where the only detail of the overlap lies in the pointer's rows (a
    // page break of a document viewer: blank margins around a thin line),
    // nothing matches without them: the pair is matched with them, and the
    // shift taken when every one of them follows the content there.
    if (out.kind != PairMatch::Moved && hover_older.width()) {
        older_hashes.use_for(older, area.x0, area.x1);
        newer_hashes.use_for(newer, area.x0, area.x1);
        PairMatch m = match_area(older, newer, area, PairMask{mask}, hints, older_hashes, newer_hashes);
        if (m.kind == PairMatch::Moved && pointer_rows_follow(older, newer, area, m.shift, mask, hints))
            out = std::move(m), used = area;
    }
    // A quiet pair changed in a few rows only: the page stood still there
    // and something repainted in place (a row under the pointer, a caret),
    // unless the shift found fits the frames better than no shift at all
    // (sparse content that moved: a few short lines on a blank page).
    if (still.quiet &&
        (out.kind != PairMatch::Moved ||
         overlap_score(older, newer, used, 0, kFineRows, 1, scoring) <=
             overlap_score(older, newer, used, out.shift, kFineRows, 1, scoring)))
        return unchanged();
    out.top_band = used.top;
    out.bottom_band = h - used.end;
    if (out.kind == PairMatch::Moved) {
        std::tie(out.left_band, out.right_band) = fixed_columns(older, newer, used, out.shift);
        out.hover = hints.pointer_row != UINT32_MAX && pointer_spoils(older, newer, used, out.shift, mask, hints.pointer_row);
        out.hover_left = out.hover && hover_left(older, newer, used, out.shift, mask, hints.pointer_row);
        if (out.hover) out.tint = learn_tint(older, newer, used, out.shift, mask, hints.pointer_row);
    }
    return out;
}

std::optional<int64_t> offset_from(const RgbaImage& kept, const RgbaImage& now, const PatchMask& mask) {
    const PairMatch down = match_frames(kept, now, mask);
    if (down.kind == PairMatch::Unchanged) return 0;
    if (down.kind == PairMatch::Moved) return int64_t(down.shift);
    const PairMatch up = match_frames(now, kept, mask);
    if (up.kind == PairMatch::Moved) return -int64_t(up.shift);
    return std::nullopt;
}

}  // namespace orvanta::capture
