#include "capture/stitch.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <tuple>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/huge_pages.hpp"
#include "base/log.hpp"

namespace orvanta::capture {

namespace {

using image::RgbaImage;

// Colour steps a pixel may differ by and still show the same (or fit the
// hover's tint): a program rounds its blend its own way.
constexpr int kTintTolerance = 4;

// Whether any of the pixels is fully transparent (grabs are opaque).
bool any_transparent(const uint8_t* pixels, size_t count) {
    size_t x = 0;
#if defined(__SSE2__)
    // Sixteen pixels at a time: their alpha bytes compared with 0.
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    const __m128i zero = _mm_setzero_si128();
    const auto* p = reinterpret_cast<const __m128i*>(pixels);
    for (; x + 16 <= count; x += 16, p += 4) {
        auto transparent = [&](int i) {
            return _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128(p + i), alpha), zero);
        };
        const __m128i any = _mm_or_si128(_mm_or_si128(transparent(0), transparent(1)),
                                         _mm_or_si128(transparent(2), transparent(3)));
        if (_mm_movemask_epi8(any)) return true;
    }
#endif
    for (; x < count; ++x)
        if (pixels[x * 4 + 3] == 0) return true;
    return false;
}

// Source-over onto transparent black keeps an opaque pixel as it is and
// makes a fully transparent one transparent black.
void clear_transparent(uint8_t* row, size_t pixels) {
    size_t x = 0;
#if defined(__SSE2__)
    // Four pixels at a time: those whose alpha is 0 are masked to 0.
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    for (; x + 4 <= pixels; x += 4) {
        auto* p = reinterpret_cast<__m128i*>(row + x * 4);
        const __m128i v = _mm_loadu_si128(p);
        const __m128i transparent = _mm_cmpeq_epi32(_mm_and_si128(v, alpha), _mm_setzero_si128());
        _mm_storeu_si128(p, _mm_andnot_si128(transparent, v));
    }
#endif
    for (; x < pixels; ++x) {
        uint32_t v;
        std::memcpy(&v, row + x * 4, 4);
        v = (v & 0xFF000000u) ? v : 0;
        std::memcpy(row + x * 4, &v, 4);
    }
}

// Appends `bytes` of whole pixels to `out`, cleared as above, a piece at a
// time: each is looked through before it is copied (the copy then reads it
// from the cache) and cleared after only where it holds a transparent pixel.
void append_cleared(std::vector<uint8_t>& out, const uint8_t* src, size_t bytes) {
    constexpr size_t kPiece = size_t(64) << 10;
    for (size_t done = 0; done < bytes;) {
        const size_t n = std::min(kPiece, bytes - done);
        const bool clear = any_transparent(src + done, n / 4);
        const size_t at = out.size();
        out.insert(out.end(), src + done, src + done + n);
        if (clear) clear_transparent(out.data() + at, n / 4);
        done += n;
    }
}

// The lower median: a value most pairs agree with, so that one pair that saw
// a little more or less at the edge changes nothing.
uint32_t lower_median(std::vector<uint32_t> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) / 2];
}

// What columns [x0, x1) of `first` show below the first frame: the row of
// them a quarter of the rows or more share (a plain track, a blank margin),
// else (a sidebar's picture) one flat colour, the one most of their pixels
// have; never a row of their own content again.
std::vector<uint8_t> fixed_fill(const RgbaImage& first, uint32_t x0, uint32_t x1) {
    const size_t bytes = size_t(x1 - x0) * 4;
    std::unordered_map<std::string_view, uint32_t> rows;
    std::string_view common;
    uint32_t most = 0;
    for (uint32_t y = 0; y < first.height && bytes; ++y) {
        const std::string_view row(reinterpret_cast<const char*>(first.row(y) + size_t(x0) * 4), bytes);
        if (uint32_t n = ++rows[row]; n > most) most = n, common = row;
    }
    if (most >= 2 && most * 4 >= first.height) return {common.begin(), common.end()};
    std::unordered_map<uint32_t, uint32_t> colours;
    uint32_t colour = 0;
    most = 0;
    for (uint32_t y = 0; y < first.height; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            uint32_t v;
            std::memcpy(&v, first.pixel(x, y), 4);
            if (uint32_t n = ++colours[v]; n > most) most = n, colour = v;
        }
    std::vector<uint8_t> fill(bytes);
    for (size_t i = 0; i < bytes; i += 4) std::memcpy(fill.data() + i, &colour, 4);
    return fill;
}

}  // namespace

Stitcher::Stitcher(RgbaImage first) : mask_(first.width, first.height) {
    frames_.push_back({std::move(first), 0, false, 0, {}});
}

PairMatch Stitcher::match(const RgbaImage& frame, MatchHints hints) {
    hints.pointer_row = pointer_row_;
    if (frames_.size() > 1 && !frames_.back().after_gap) hints.previous_shift = uint32_t(frames_.back().offset);
    // The frame's hashes are taken afresh: a frame at the same place as the
    // one matched before may hold other pixels.
    matched_rows_.clear();
    return match_frames(last(), frame, mask_, hints, &last_rows_, &matched_rows_);
}

void Stitcher::adopt_hashes(const RgbaImage& frame) {
    // Its pixels moved in with it: the hashes still stand for them.
    if (matched_rows_.of(frame)) last_rows_ = std::move(matched_rows_);
    else last_rows_.clear();
    matched_rows_.clear();
}

void Stitcher::mark_self_changing(const std::vector<std::pair<uint32_t, uint32_t>>& tiles) {
    for (auto [x, y] : tiles) mask_.mark(x, y);
}

void Stitcher::take(RgbaImage frame, const PairMatch& m) {
    log_line("[scroll/stitch] {}->{}: +{}px (needle={:.1f}, full={:.1f})", count() - 1, count(), m.shift, m.needle,
             m.full);
    PairMatch bands = m;
    bands.changed.clear();
    frames_.push_back({std::move(frame), int64_t(m.shift), false, 0, std::move(bands)});
    adopt_hashes(last());
}

void Stitcher::take_after_gap(RgbaImage frame, uint32_t missing) {
    frames_.push_back({std::move(frame), 0, true, missing, {}});
    adopt_hashes(last());
}

StitchResult Stitcher::finish() {
    const uint32_t w = frames_.front().image.width, h = frames_.front().image.height;
    const size_t n = frames_.size();

    // Bands over the matched pairs. Rows: the fixed header and footer are
    // the least any pair saw; a band that changed in place counts for its
    // own frame only, and the page rows under the first frame's largest
    // header come from the first frame, as the capture began. Columns that
    // never follow the content show once, from the first frame.
    uint32_t top = UINT32_MAX, bottom = UINT32_MAX, top_most = 0;
    std::vector<uint32_t> lefts, rights;
    for (size_t k = 1; k < n; ++k) {
        const Taken& f = frames_[k];
        if (f.after_gap) continue;
        top = std::min(top, f.bands.top_band);
        bottom = std::min(bottom, f.bands.bottom_band);
        top_most = std::max(top_most, f.bands.top_band);
        lefts.push_back(f.bands.left_band);
        rights.push_back(f.bands.right_band);
    }
    if (top == UINT32_MAX) top = bottom = 0;
    const uint32_t left = lower_median(lefts), right = lower_median(rights);
    const uint32_t cx0 = left + right < w ? left : 0, cx1 = left + right < w ? w - right : w;
    const uint32_t content = h > top + bottom ? h - top - bottom : h;

    // Page rows of every frame's first row and the rows each frame gives: a
    // frame after a gap starts its content right below the content of the
    // one before.
    StitchResult result;
    std::vector<int64_t> offsets{0};
    std::vector<std::pair<uint32_t, uint32_t>> rows(n, {0, h});
    for (size_t k = 1; k < n; ++k) {
        const Taken& f = frames_[k];
        if (f.after_gap) {
            offsets.push_back(offsets.back() + content);
            result.gaps.push_back({uint32_t(offsets.back() + top), f.missing});
        } else {
            offsets.push_back(offsets.back() + f.offset);
        }
        rows[k].first = f.after_gap ? std::min(top, h) : std::min(f.bands.top_band, h);
    }
    for (size_t k = 0; k + 1 < n; ++k) {
        uint32_t b = std::max(bottom, frames_[k].bands.bottom_band);
        if (!frames_[k + 1].after_gap) b = std::max(b, frames_[k + 1].bands.bottom_band);
        rows[k].second = std::max(rows[k].first, h - std::min(b, h));
    }
    const uint64_t total = uint64_t(offsets.back()) + h;

    // The frame each page row comes from: unmasked rows first; then rows
    // the pointer has not been over yet (below it, where content comes in
    // from, or in the first frame away from where the pointer was then)
    // before rows it has left (above it), before rows its hover may show
    // on; then the one farthest from that hover, then the earliest. A frame's
    // hover may show around the pointer, and, in a frame whose pair showed
    // it so, around the row it was on before the step, carried up with the
    // content (a program that repaints its hover late); the first frame's
    // around where the pointer was when it was taken.
    auto hover_distance = [&](size_t k, uint32_t r) -> uint32_t {
        uint64_t d = UINT32_MAX;
        auto from = [&](int64_t at) { d = std::min<uint64_t>(d, uint64_t(std::abs(int64_t(r) - at))); };
        if (k == 0) {
            if (first_pointer_row_ != UINT32_MAX) from(first_pointer_row_);
        } else if (pointer_row_ != UINT32_MAX) {
            from(pointer_row_);
            if (!frames_[k].after_gap && frames_[k].bands.hover_left) from(int64_t(pointer_row_) - frames_[k].offset);
        }
        return uint32_t(d);
    };
    auto untouched = [&](size_t k, uint32_t r) -> int {
        if (hover_distance(k, r) <= kHoverRows) return 0;
        if (k == 0 || pointer_row_ == UINT32_MAX || r > pointer_row_) return 2;
        return 1;
    };
    // Where frames show a row differently, the one that shows another's
    // pixels under the hover's tint (as most pairs that learnt it saw it) is
    // highlighted there, wherever its pointer was: a program that paints
    // its hover late may tint the rows the pointer has left in a later frame
    // only.
    HoverTint tint;
    {
        std::vector<float> as[3], bs[3];
        for (const Taken& f : frames_)
            if (f.bands.tint.known)
                for (int c = 0; c < 3; ++c) as[c].push_back(f.bands.tint.a[c]), bs[c].push_back(f.bands.tint.b[c]);
        tint.known = !as[0].empty();
        for (int c = 0; c < 3 && tint.known; ++c) {
            const size_t mid = (as[c].size() - 1) / 2;
            std::nth_element(as[c].begin(), as[c].begin() + mid, as[c].end());
            std::nth_element(bs[c].begin(), bs[c].begin() + mid, bs[c].end());
            tint.a[c] = as[c][mid], tint.b[c] = bs[c][mid];
        }
    }
    auto tinted_over = [&](size_t k, uint32_t rk, size_t j, uint32_t rj) {
        const uint8_t* x = frames_[k].image.row(rk);
        const uint8_t* y = frames_[j].image.row(rj);
        if (std::memcmp(x + size_t(cx0) * 4, y + size_t(cx0) * 4, size_t(cx1 - cx0) * 4) == 0) return false;
        uint32_t differ = 0, fit = 0;
        for (size_t i = size_t(cx0) * 4; i < size_t(cx1) * 4; i += 4) {
            bool apart = false, fits = true;
            for (int c = 0; c < 3; ++c) {
                apart |= std::abs(int(x[i + c]) - int(y[i + c])) > kTintTolerance;
                fits &= std::abs(float(x[i + c]) - (tint.a[c] * float(y[i + c]) + tint.b[c])) <= float(kTintTolerance);
            }
            differ += apart;
            fit += apart && fits;
        }
        return differ >= std::max<uint32_t>(8, (cx1 - cx0) / 16) && uint64_t(fit) * 10 >= uint64_t(differ) * 9;
    };
    std::vector<uint8_t> tinted(n);
    RgbaImage canvas;
    canvas.width = w;
    canvas.height = uint32_t(std::max<uint64_t>(total, 1));
    // Written once, row by row: its fresh memory in huge pages, which
    // fault in many times faster than 4 KiB ones.
    reserve_in_huge_pages(canvas.pixels, size_t(canvas.height) * w * 4);
    const RgbaImage& first = frames_.front().image;
    const std::vector<uint8_t> fill_left = fixed_fill(first, 0, cx0), fill_right = fixed_fill(first, cx1, w);
    size_t lo = 0;
    std::vector<size_t> showing;
    // Rows that are whole rows of one frame, one below the other there, are
    // copied together.
    const uint8_t* run = nullptr;
    size_t run_frame = 0, run_bytes = 0;
    auto flush = [&] {
        if (run_bytes) append_cleared(canvas.pixels, run, run_bytes);
        run_bytes = 0;
    };
    for (uint64_t p = 0; p < total; ++p) {
        while (lo + 1 < n && uint64_t(offsets[lo]) + h <= p) ++lo;
        showing.clear();
        for (size_t k = lo; k < n && uint64_t(offsets[k]) <= p; ++k) {
            const uint64_t r = p - uint64_t(offsets[k]);
            if (r >= rows[k].first && r < rows[k].second) showing.push_back(k);
        }
        if (p < top_most && p < h) showing.assign(1, 0);
        if (showing.empty()) {
            // No frame gives this row (a band no pair could place): the
            // nearest frame above shows what was there.
            size_t k = lo;
            while (k > 0 && uint64_t(offsets[k]) > p) --k;
            showing.push_back(k);
        }
        auto row_of = [&](size_t k) { return uint32_t(std::min<uint64_t>(p - uint64_t(offsets[k]), h - 1)); };
        size_t best = showing.front();
        for (size_t k : showing) {
            tinted[k] = 0;
            if (tint.known)
                for (size_t j : showing)
                    if (j != k && tinted_over(k, row_of(k), j, row_of(j))) {
                        tinted[k] = 1;
                        break;
                    }
        }
        auto rank = [&](size_t k) {
            const uint32_t r = row_of(k);
            return std::tuple{mask_.runs(r).empty(), !tinted[k], untouched(k, r), hover_distance(k, r)};
        };
        for (size_t k : showing)
            if (rank(k) > rank(best)) best = k;
        const uint32_t r = row_of(best);
        const uint8_t* src = frames_[best].image.row(r);
        if (mask_.runs(r).empty() && (best == 0 || (cx0 == 0 && cx1 == w))) {
            if (run_bytes && (run_frame != best || run + run_bytes != src)) flush();
            if (!run_bytes) run = src, run_frame = best;
            run_bytes += size_t(w) * 4;
            continue;
        }
        flush();
        const size_t at = canvas.pixels.size();
        if (best == 0) {
            canvas.pixels.insert(canvas.pixels.end(), src, src + size_t(w) * 4);
        } else {
            // The fixed columns: the first frame's, below it their fill.
            const uint8_t* fixed = p < h ? first.row(uint32_t(p)) : nullptr;
            const uint8_t* l = fixed ? fixed : fill_left.data();
            const uint8_t* rr = fixed ? fixed + size_t(cx1) * 4 : fill_right.data();
            canvas.pixels.insert(canvas.pixels.end(), l, l + size_t(cx0) * 4);
            canvas.pixels.insert(canvas.pixels.end(), src + size_t(cx0) * 4, src + size_t(cx1) * 4);
            canvas.pixels.insert(canvas.pixels.end(), rr, rr + size_t(w - cx1) * 4);
        }
        uint8_t* out = canvas.pixels.data() + at;
        // Masked pixels from another frame that shows the page there.
        for (auto [from, to] : mask_.runs(r))
            for (uint32_t x = std::max(from, best ? cx0 : 0); x < std::min(to, best ? cx1 : w); ++x)
                for (size_t k : showing) {
                    if (k == best || mask_.covers(x, row_of(k))) continue;
                    std::memcpy(out + size_t(x) * 4, frames_[k].image.pixel(x, row_of(k)), 4);
                    break;
                }
        clear_transparent(out, w);
    }
    flush();
    if (total == 0) canvas.pixels.assign(size_t(w) * 4, 0);
    for (const StitchGap& g : result.gaps) log_line("[scroll/stitch] gap at row {}: {}", g.row, gap_words(g.missing));
    log_line("[scroll/stitch] done: {} parts → {}x{}", n, w, total);
    frames_.resize(1);
    last_rows_.clear();
    matched_rows_.clear();
    result.image = std::move(canvas);
    return result;
}

std::string gap_words(uint32_t missing) {
    if (missing == 0) return "the rows in between could not be joined";
    return fmt::format("about {} {} could not be joined", missing, missing == 1 ? "row" : "rows");
}

void log_unmatched_pair(size_t i, const PairMatch& m) {
    if (m.kind == PairMatch::Rejected)
        log_line("[scroll/stitch] {}->{}: reject (s={}, needle={:.1f}, full={:.1f})", i - 1, i, m.shift, m.needle,
                 m.full);
    else
        log_line("[scroll/stitch] {}->{}: skip (s={}, needle={:.1f})", i - 1, i, m.shift, m.needle);
}

StitchResult stitch_frames(std::vector<RgbaImage> frames) {
    if (frames.empty()) return {};
    const uint32_t w0 = frames[0].width, h0 = frames[0].height;
    Stitcher stitcher(std::move(frames[0]));
    for (size_t i = 1; i < frames.size(); ++i) {
        RgbaImage& frame = frames[i];
        if (frame.width != w0 || frame.height != h0) continue;
        PairMatch m = stitcher.match(frame);
        switch (m.kind) {
            case PairMatch::Moved:
                stitcher.take(std::move(frame), m);
                break;
            case PairMatch::Unchanged:
                stitcher.mark_self_changing(m.changed);
                log_line("[scroll/stitch] {}->{}: unchanged", stitcher.count() - 1, stitcher.count());
                break;
            case PairMatch::Skipped:
            case PairMatch::Rejected:
                log_unmatched_pair(stitcher.count(), m);
                stitcher.take_after_gap(std::move(frame), 0);
                break;
        }
    }
    return stitcher.finish();
}

}  // namespace orvanta::capture
