// Stitching of scroll-capture frames into one tall image. Each frame is
// matched against the last one taken (frame_match.hpp) to learn how far the
// content moved; the frames are then laid out at their page positions. Fixed
// bands (a sticky header or footer) show once, the header at the top and the
// footer at the bottom; areas that change by themselves (spinners, carets)
// are filled from another frame that shows the page there. A frame that
// could not be matched is laid below the last one, and the gap is logged and
// reported. Each outcome is logged on standard error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/frame_match.hpp"
#include "image/rgba_image.hpp"

namespace orvanta::capture {

// Where the result could not be joined: at output row `row`, about
// `missing` rows of the page (0 when not known) are not in it.
struct StitchGap {
    uint32_t row = 0;
    uint32_t missing = 0;
};

struct StitchResult {
    image::RgbaImage image;
    std::vector<StitchGap> gaps;
};

// Frames taken one by one, in page order, all of the first frame's size.
class Stitcher {
public:
    explicit Stitcher(image::RgbaImage first);

    const image::RgbaImage& last() const { return frames_.back().image; }
    size_t count() const { return frames_.size(); }
    const PatchMask& mask() const { return mask_; }

    // How `frame` relates to the last frame taken; logs nothing. The row
    // hashes of the last frame are kept for the next match, and those of
    // `frame` until it is taken.
    PairMatch match(const image::RgbaImage& frame, MatchHints hints = {});
    // Notes tiles that changed by themselves between two grabs with no
    // scroll in between: they go into the mask (see PatchMask). Only such
    // grabs teach it; tiles that changed while the page moved never do.
    void mark_self_changing(const std::vector<std::pair<uint32_t, uint32_t>>& tiles);
    // The row of the region the pointer is on: where frames overlap, each
    // page row comes from the frame in which it lay farthest from it (hover
    // highlights stay out of the result). None: the first frame that shows it.
    void set_pointer_row(uint32_t row) { pointer_row_ = row; }
    // The row of the region the pointer was on when the first frame was
    // taken (before it moved to where the steps send the wheel from).
    void set_first_pointer_row(uint32_t row) { first_pointer_row_ = row; }
    // Takes a frame whose content moved `m.shift` rows (m.kind Moved), and
    // logs the accept line.
    void take(image::RgbaImage frame, const PairMatch& m);
    // Takes a frame that could not be matched: it goes below the last one.
    // `missing` is the estimate of the rows in between (0 when unknown).
    void take_after_gap(image::RgbaImage frame, uint32_t missing);
    // Lays the frames out, writing every row of the result once, and logs
    // the gaps and the done line. The frames are given up.
    StitchResult finish();

private:
    struct Taken {
        image::RgbaImage image;
        int64_t offset;  // rows below the frame before (0 after a gap)
        bool after_gap;
        uint32_t missing;
        PairMatch bands;  // the bands of its pair (Moved only)
    };
    // The frame given up and the next last one: its row hashes from its match, when that was the last match.
    void adopt_hashes(const image::RgbaImage& frame);

    std::vector<Taken> frames_;
    PatchMask mask_;
    RowHashes last_rows_;     // of the last frame taken
    RowHashes matched_rows_;  // of the frame matched last
    uint32_t pointer_row_ = UINT32_MAX;
    uint32_t first_pointer_row_ = UINT32_MAX;
};

// The skip or reject line of a pair that was not matched (frames i-1 and i).
void log_unmatched_pair(size_t i, const PairMatch& m);

// What a gap of about `missing` rows lost, for the log: "about 35 rows could
// not be joined", or when nothing is known of it (0) "the rows in between
// could not be joined"; never a gap of 0 rows.
std::string gap_words(uint32_t missing);

// Every frame in order, the way the scroll worker takes them: a frame equal
// to the last one taken is left out (what changed in it counts as changing
// by itself), a frame that matches is laid at its shift, and one that does
// not comes after a gap. The frames are moved into the stitcher, not copied.
StitchResult stitch_frames(std::vector<image::RgbaImage> frames);

}  // namespace orvanta::capture
