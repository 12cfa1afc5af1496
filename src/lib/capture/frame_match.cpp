#include "capture/frame_match.hpp"

#include <algorithm>
#include <cstring>

#include "capture/pixel_distance.hpp"

namespace orvanta::capture {

namespace {

using image::RgbaImage;

// At most one tile in this many may differ for the page to count as still.
constexpr uint32_t kStillTileShare = 24;
// Coarse search: every shift, every 4th row and about 64 columns of each
// row (every 8th to every 32nd).
constexpr uint32_t kCoarseRows = 4, kCoarseSamples = 64, kCoarseMinStep = 16, kCoarseMaxStep = 32;
// Fine search: around the best coarse shifts, every 2nd row and a quarter
// of the columns (runs of four every 16).
constexpr uint32_t kFineRows = 2, kFineColumns = 4, kFineRunStep = 16, kFineWindow = 3, kCandidates = 6;
constexpr uint32_t kNeedleRows = 100, kNeedleStride = 20;
// The best shift must beat every other one clearly: the runner-up's score is
// at least twice the best one's plus this.
constexpr double kClearMargin = 0.5;
constexpr uint32_t kRivalDistance = 16;
// Of the tiles with detail, this share of the worst matching ones is left
// out of the overlap check: a small thing fixed on the screen or changing by
// itself that the mask does not know yet.
constexpr uint32_t kDroppedTileShare = 8;

struct Sum {
    uint64_t sum = 0, samples = 0;
    void add(const Sum& o) {
        sum += o.sum;
        samples += o.samples;
    }
    double mean() const { return samples ? double(sum) / (3.0 * double(samples)) : kNoScore; }
};

using Runs = std::vector<std::pair<uint32_t, uint32_t>>;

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

// Row rc of `c` against row rp of `p` over the sampled columns below w
// (from `phase` on), the masked runs of either row left out.
Sum compare_rows(const RgbaImage& c, uint32_t rc, const RgbaImage& p, uint32_t rp, uint32_t w, uint32_t step,
                 const PatchMask& mask, uint32_t phase = 0) {
    const uint8_t* a = c.row(rc);
    const uint8_t* b = p.row(rp);
    const Runs& ra = mask.runs(rc);
    const Runs& rb = mask.runs(rp);
    if (ra.empty() && rb.empty()) return compare_segment(a, b, 0, w, step, phase);
    Runs merged(ra);
    merged.insert(merged.end(), rb.begin(), rb.end());
    std::sort(merged.begin(), merged.end());
    Sum total;
    uint32_t x = 0;
    for (auto [from, to] : merged) {
        if (from > x) total.add(compare_segment(a, b, x, std::min(from, w), step, phase));
        x = std::max(x, to);
        if (x >= w) break;
    }
    if (x < w) total.add(compare_segment(a, b, x, w, step, phase));
    return total;
}

bool rows_equal(const RgbaImage& a, const RgbaImage& b, uint32_t y, uint32_t w, const PatchMask& mask) {
    const uint8_t* pa = a.row(y);
    const uint8_t* pb = b.row(y);
    uint32_t x = 0;
    for (auto [from, to] : mask.runs(y)) {
        if (from > x && std::memcmp(pa + size_t(x) * 4, pb + size_t(x) * 4, size_t(std::min(from, w) - x) * 4))
            return false;
        x = std::max(x, to);
        if (x >= w) return true;
    }
    return std::memcmp(pa + size_t(x) * 4, pb + size_t(x) * 4, size_t(w - x) * 4) == 0;
}

struct Search {
    uint32_t shift = 0;
    double best = kNoScore;
    double runner_up = kNoScore;
};

// The mean difference of the overlap at shift s, sampled every `row_step`
// rows and `col_step` columns. The sampled columns move on from row to row,
// so thin strokes (a terminal's glyphs) are never all between them. Stops
// once the score can only be above `bound`.
double overlap_score(const RgbaImage& older, const RgbaImage& newer, uint32_t top, uint32_t end, uint32_t w,
                     uint32_t s, uint32_t row_step, uint32_t col_step, const PatchMask& mask,
                     double bound = kNoScore) {
    // Samples without the mask: at least as many as are taken, so the
    // bound never stops a shift that could still win.
    const uint64_t rows = (end - s - top + row_step - 1) / row_step;
    const double limit = bound < kNoScore ? bound * 3.0 * double(rows * (w / col_step + 4)) : kNoScore;
    Sum total;
    for (uint32_t r = top; r + s < end; r += row_step) {
        total.add(compare_rows(newer, r, older, r + s, w, col_step, mask, (r * 13) % (col_step * 4)));
        if (double(total.sum) > limit) return kNoScore;
    }
    return total.mean();
}

Search find_shift(const RgbaImage& older, const RgbaImage& newer, uint32_t top, uint32_t end, uint32_t w,
                  const PatchMask& mask) {
    const uint32_t max_shift = end - top - kMinOverlap;
    std::vector<double> coarse(max_shift + 1, kNoScore);
    const uint32_t coarse_step = std::clamp(w / kCoarseSamples, kCoarseMinStep, kCoarseMaxStep);
    for (uint32_t s = 1; s <= max_shift; ++s)
        coarse[s] = overlap_score(older, newer, top, end, w, s, kCoarseRows, coarse_step, mask);

    // The best few coarse shifts, each at least a fine window from the others.
    std::vector<uint32_t> order;
    for (uint32_t s = 1; s <= max_shift; ++s) order.push_back(s);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return coarse[a] < coarse[b]; });
    std::vector<uint32_t> picked;
    for (uint32_t s : order) {
        if (picked.size() == kCandidates) break;
        bool near = std::any_of(picked.begin(), picked.end(),
                                [&](uint32_t p) { return (p > s ? p - s : s - p) <= 2 * kFineWindow; });
        if (!near) picked.push_back(s);
    }

    std::vector<std::pair<double, uint32_t>> found;
    for (uint32_t c : picked) {
        double local = kNoScore;
        uint32_t local_shift = c;
        const uint32_t lo = c > kFineWindow ? std::max(1u, c - kFineWindow) : 1u;
        const uint32_t hi = std::min(max_shift, c + kFineWindow);
        for (uint32_t t = lo; t <= hi; ++t) {
            const double v = overlap_score(older, newer, top, end, w, t, kFineRows, kFineRunStep, mask, local);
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
        if ((shift > out.shift ? shift - out.shift : out.shift - shift) > kRivalDistance)
            out.runner_up = std::min(out.runner_up, score);
    return out;
}

// The mean difference of the most detailed band of the overlap (up to 100
// rows), every 4th column.
double needle_score(const RgbaImage& older, const RgbaImage& newer, uint32_t top, uint32_t end, uint32_t w,
                    uint32_t s, const PatchMask& mask) {
    const uint32_t rows = std::min(kNeedleRows, end - s - top);
    uint32_t y0 = top;
    uint64_t best = 0;
    for (uint32_t y = top; y + rows <= end - s; y += kNeedleStride) {
        uint64_t energy = 0;
        for (uint32_t r = 0; r + 1 < rows; r += 2) energy += row_distance(newer.row(y + r), newer.row(y + r + 1), w, 8);
        if (energy > best) best = energy, y0 = y;
    }
    Sum total;
    for (uint32_t f = 0; f < rows; ++f) total.add(compare_rows(newer, y0 + f, older, y0 + f + s, w, kFineColumns, mask));
    return total.mean();
}

struct OverlapCheck {
    double full = kNoScore;
    uint32_t detailed_tiles = 0;
};

// The overlap at shift s in tiles, every 2nd row and column: the tiles with
// detail (not one flat colour in the newer frame) are counted, the worst
// matching eighth of them is left out, and the rest give the score.
OverlapCheck check_overlap(const RgbaImage& older, const RgbaImage& newer, uint32_t top, uint32_t end, uint32_t w,
                           uint32_t s, const PatchMask& mask) {
    const uint32_t tiles_x = (w + kTile - 1) / kTile;
    struct Tile {
        Sum sum;
        bool detail = false;
        uint32_t first = 0;
        bool seen = false;
    };
    std::vector<Sum> kept;
    std::vector<std::pair<double, Sum>> detailed;
    for (uint32_t ty = top; ty + s < end; ty += kTile) {
        std::vector<Tile> tiles(tiles_x);
        const uint32_t ty_end = std::min(ty + kTile, end - s);
        for (uint32_t r = ty; r < ty_end; r += 2) {
            const uint8_t* a = newer.row(r);
            const uint8_t* b = older.row(r + s);
            for (uint32_t tx = 0; tx < tiles_x; ++tx) {
                if (mask.covers_tile(tx, r / kTile) || mask.covers_tile(tx, (r + s) / kTile)) continue;
                const uint32_t x0 = tx * kTile, x1 = std::min(w, x0 + kTile);
                Tile& t = tiles[tx];
                t.sum.add(compare_segment(a, b, x0, x1, 2));
                for (uint32_t x = x0; x < x1 && !t.detail; x += 2) {
                    const uint32_t v = load32(a + size_t(x) * 4) & 0x00FFFFFF;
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
    std::sort(detailed.begin(), detailed.end(), [](auto& a, auto& b) { return a.first < b.first; });
    const size_t dropped = detailed.size() / kDroppedTileShare;
    Sum total;
    for (const Sum& k : kept) total.add(k);
    for (size_t i = 0; i + dropped < detailed.size(); ++i) total.add(detailed[i].second);
    return {total.mean(), uint32_t(detailed.size())};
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
            if (x < 0 || y < 0 || x >= tiles_x_ || y >= tiles_y_) continue;
            uint8_t& t = tiles_[size_t(y) * tiles_x_ + size_t(x)];
            if (t) continue;
            t = 1;
            ++count_;
            auto& row = runs_[size_t(y)];
            row.clear();
            for (uint32_t i = 0; i < tiles_x_; ++i) {
                if (!tiles_[size_t(y) * tiles_x_ + i]) continue;
                const uint32_t from = i * kTile, to = std::min(width_, from + kTile);
                if (!row.empty() && row.back().second == from) row.back().second = to;
                else row.push_back({from, to});
            }
        }
}

bool PatchMask::covers_tile(uint32_t tile_x, uint32_t tile_y) const {
    return tile_x < tiles_x_ && tile_y < tiles_y_ && tiles_[size_t(tile_y) * tiles_x_ + tile_x];
}

const std::vector<std::pair<uint32_t, uint32_t>>& PatchMask::runs(uint32_t y) const {
    static const std::vector<std::pair<uint32_t, uint32_t>> none;
    const uint32_t ty = y / kTile;
    return ty < tiles_y_ ? runs_[ty] : none;
}

StillCheck compare_still(const RgbaImage& a, const RgbaImage& b, const PatchMask& mask) {
    StillCheck out;
    if (a.width != b.width || a.height != b.height) return out;
    const uint32_t tiles_x = (a.width + kTile - 1) / kTile, tiles_y = (a.height + kTile - 1) / kTile;
    std::vector<uint8_t> differs(size_t(tiles_x) * tiles_y);
    uint32_t open = 0;
    for (uint32_t ty = 0; ty < tiles_y; ++ty)
        for (uint32_t tx = 0; tx < tiles_x; ++tx) open += mask.covers_tile(tx, ty) ? 0 : 1;
    for (uint32_t y = 0; y < a.height; ++y) {
        const uint32_t ty = y / kTile;
        const uint8_t* pa = a.row(y);
        const uint8_t* pb = b.row(y);
        for (uint32_t tx = 0; tx < tiles_x; ++tx) {
            uint8_t& d = differs[size_t(ty) * tiles_x + tx];
            if (d || mask.covers_tile(tx, ty)) continue;
            const uint32_t x0 = tx * kTile, x1 = std::min(a.width, x0 + kTile);
            if (std::memcmp(pa + size_t(x0) * 4, pb + size_t(x0) * 4, size_t(x1 - x0) * 4) != 0) {
                d = 1;
                out.changed.push_back({tx, ty});
            }
        }
    }
    out.still = out.changed.size() <= std::max<uint32_t>(1, open / kStillTileShare);
    return out;
}

PairMatch match_frames(const RgbaImage& older, const RgbaImage& newer, const PatchMask& mask) {
    PairMatch out;
    if (older.width != newer.width || older.height != newer.height || newer.empty()) return out;
    const uint32_t w = newer.width, h = newer.height;
    StillCheck still = compare_still(older, newer, mask);
    if (still.still) {
        out.kind = PairMatch::Unchanged;
        out.changed = std::move(still.changed);
        return out;
    }
    if (h < kMinMatchHeight) return out;

    uint32_t top = 0, bottom = 0;
    while (top < h && rows_equal(older, newer, top, w, mask)) ++top;
    while (bottom < h - top && rows_equal(older, newer, h - 1 - bottom, w, mask)) ++bottom;
    out.top_band = top;
    out.bottom_band = bottom;
    const uint32_t end = h - bottom;
    if (end - top <= kMinOverlap) return out;

    const Search search = find_shift(older, newer, top, end, w, mask);
    out.shift = search.shift;
    out.needle = needle_score(older, newer, top, end, w, search.shift, mask);
    const bool clear = search.runner_up >= 2 * search.best + kClearMargin;
    if (!clear || out.needle > kMaxNeedleScore) return out;
    const OverlapCheck overlap = check_overlap(older, newer, top, end, w, search.shift, mask);
    out.full = overlap.full;
    out.kind = overlap.detailed_tiles >= 2 && overlap.full <= kMaxFullScore ? PairMatch::Moved : PairMatch::Rejected;
    return out;
}

}  // namespace orvanta::capture
