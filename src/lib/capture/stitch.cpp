#include "capture/stitch.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "base/log.hpp"

namespace orvanta::capture {

namespace {

using image::RgbaImage;


// Copies pixel x of `src` onto the canvas: source-over onto transparent
// black keeps the source pixel, and a fully transparent one stays
// transparent black.
inline void put_pixel(uint8_t* out, const uint8_t* in) {
    if (in[3] == 0) std::memset(out, 0, 4);
    else std::memcpy(out, in, 4);
}

void put_row(uint8_t* out, const uint8_t* in, uint32_t width) {
    std::memcpy(out, in, size_t(width) * 4);
    for (uint32_t x = 0; x < width; ++x)
        if (out[x * 4 + 3] == 0) std::memset(out + x * 4, 0, 3);
}

}  // namespace

Stitcher::Stitcher(RgbaImage first) : mask_(first.width, first.height) {
    frames_.push_back({std::move(first), 0, false, 0});
}

PairMatch Stitcher::match(const RgbaImage& frame) const { return match_frames(last(), frame, mask_); }

void Stitcher::mark_changing(const std::vector<std::pair<uint32_t, uint32_t>>& tiles) {
    const uint32_t tiles_x = (mask_.width() + kTile - 1) / kTile;
    const uint32_t tiles_y = (mask_.height() + kTile - 1) / kTile;
    if (seen_.empty()) seen_.resize(size_t(tiles_x) * tiles_y);
    for (auto [x, y] : tiles) {
        if (x >= tiles_x || y >= tiles_y) continue;
        uint8_t& seen = seen_[size_t(y) * tiles_x + x];
        if (seen < kSeenToMark && ++seen == kSeenToMark) mask_.mark(x, y);
    }
}

void Stitcher::take(RgbaImage frame, const PairMatch& m) {
    log_line("[scroll/stitch] {}->{}: +{}px (needle={:.1f}, full={:.1f})", count() - 1, count(), m.shift, m.needle,
             m.full);
    top_band_ = std::min(top_band_, m.top_band);
    bottom_band_ = std::min(bottom_band_, m.bottom_band);
    frames_.push_back({std::move(frame), int64_t(m.shift), false, 0});
}

void Stitcher::take_after_gap(RgbaImage frame, uint32_t missing) {
    frames_.push_back({std::move(frame), 0, true, missing});
}

StitchResult Stitcher::finish() const {
    const RgbaImage& first = frames_.front().image;
    const uint32_t w = first.width, h = first.height;
    const uint32_t top = top_band_ == UINT32_MAX ? 0 : top_band_;
    const uint32_t bottom = bottom_band_ == UINT32_MAX ? 0 : bottom_band_;
    const uint32_t content = h > top + bottom ? h - top - bottom : h;

    // Page rows of every frame's first row; a frame after a gap starts its
    // content right below the content of the one before.
    StitchResult result;
    std::vector<int64_t> offsets{0};
    for (size_t k = 1; k < frames_.size(); ++k) {
        const Taken& f = frames_[k];
        if (!f.after_gap) {
            offsets.push_back(offsets.back() + f.offset);
            continue;
        }
        offsets.push_back(offsets.back() + content);
        result.gaps.push_back({uint32_t(offsets.back() + top), f.missing});
    }
    const uint64_t total = uint64_t(offsets.back()) + h;
    RgbaImage canvas(w, uint32_t(std::max<uint64_t>(total, 1)));

    // Each page row from the first frame that shows it outside the changing
    // tiles; where every frame has them there, from the first that shows it.
    // The header comes from the first frame only, the footer from the last.
    enum : uint8_t { Empty, Stand_in, Good };
    std::vector<uint8_t> row_state(canvas.height, Empty);
    std::unordered_map<uint32_t, std::vector<uint8_t>> pixel_state;
    for (size_t k = 0; k < frames_.size(); ++k) {
        const RgbaImage& img = frames_[k].image;
        const uint32_t from = k == 0 ? 0 : std::min(top, h);
        const uint32_t to = k + 1 == frames_.size() ? h : h - std::min(bottom, h);
        for (uint32_t r = from; r < to; ++r) {
            const uint64_t p = uint64_t(offsets[k]) + r;
            if (p >= canvas.height || row_state[p] == Good) continue;
            const auto& runs = mask_.runs(r);
            if (runs.empty()) {
                put_row(canvas.row(uint32_t(p)), img.row(r), w);
                row_state[p] = Good;
                pixel_state.erase(uint32_t(p));
                continue;
            }
            auto& state = pixel_state[uint32_t(p)];
            state.resize(w, Empty);
            size_t run = 0;
            bool complete = true;
            for (uint32_t x = 0; x < w; ++x) {
                while (run < runs.size() && runs[run].second <= x) ++run;
                const bool masked = run < runs.size() && runs[run].first <= x;
                uint8_t& s = state[x];
                if (s == Good || (masked && s == Stand_in)) {
                    complete = complete && s == Good;
                    continue;
                }
                put_pixel(canvas.row(uint32_t(p)) + size_t(x) * 4, img.pixel(x, r));
                s = masked ? Stand_in : Good;
                complete = complete && s == Good;
            }
            row_state[p] = complete ? Good : Stand_in;
            if (complete) pixel_state.erase(uint32_t(p));
        }
    }
    for (const StitchGap& g : result.gaps) {
        if (g.missing)
            log_line("[scroll/stitch] gap at row {}: about {} rows could not be joined", g.row, g.missing);
        else
            log_line("[scroll/stitch] gap at row {}: the rows in between could not be joined", g.row);
    }
    log_line("[scroll/stitch] done: {} parts → {}x{}", frames_.size(), w, total);
    result.image = std::move(canvas);
    return result;
}

void log_unmatched_pair(size_t i, const PairMatch& m) {
    if (m.kind == PairMatch::Rejected)
        log_line("[scroll/stitch] {}->{}: reject (s={}, needle={:.1f}, full={:.1f})", i - 1, i, m.shift, m.needle,
                 m.full);
    else
        log_line("[scroll/stitch] {}->{}: skip (s={}, needle={:.1f})", i - 1, i, m.shift, m.needle);
}

StitchResult stitch_frames(const std::vector<RgbaImage>& frames) {
    if (frames.empty()) return {};
    Stitcher stitcher(frames[0]);
    const uint32_t w0 = frames[0].width, h0 = frames[0].height;
    for (size_t i = 1; i < frames.size(); ++i) {
        const RgbaImage& frame = frames[i];
        if (frame.width != w0 || frame.height != h0) continue;
        PairMatch m = stitcher.match(frame);
        switch (m.kind) {
            case PairMatch::Moved:
                stitcher.take(frame, m);
                break;
            case PairMatch::Unchanged:
                stitcher.mark_changing(m.changed);
                log_line("[scroll/stitch] {}->{}: unchanged", stitcher.count() - 1, stitcher.count());
                break;
            case PairMatch::Skipped:
            case PairMatch::Rejected:
                log_unmatched_pair(stitcher.count(), m);
                stitcher.take_after_gap(frame, 0);
                break;
        }
    }
    return stitcher.finish();
}

}  // namespace orvanta::capture
