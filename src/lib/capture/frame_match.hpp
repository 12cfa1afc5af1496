// How two frames of a scroll capture relate: whether the page stood still,
// how far its content moved, which rows at the top and bottom stay fixed
// (sticky headers, footers, tool bars), and which small areas change by
// themselves (spinners, carets, video) and so are no page content.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "image/rgba_image.hpp"

namespace orvanta::capture {

inline constexpr uint32_t kTile = 16;          // side of the tiles that changes are counted in
inline constexpr uint32_t kMinMatchHeight = 200;  // lower frames are never matched
inline constexpr uint32_t kMinOverlap = 80;    // rows two matched frames share at least
inline constexpr double kMaxNeedleScore = 14.0;
inline constexpr double kMaxFullScore = 6.0;
inline constexpr uint32_t kHoverRows = 32;  // rows above and below the pointer its hover may repaint
// Printed where a score was not computed.
inline constexpr double kNoScore = std::numeric_limits<double>::max();

// The tiles of a frame whose pixels change by themselves. A tile seen
// changing is marked with its eight neighbours, so anti-aliased edges of
// the moving thing are covered too.
class PatchMask {
public:
    PatchMask() = default;
    PatchMask(uint32_t width, uint32_t height);

    bool empty() const { return count_ == 0; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    void mark(uint32_t tile_x, uint32_t tile_y);
    // Every tile of the tile rows that pixel rows [from, to) touch, without neighbours.
    void mark_rows(uint32_t from, uint32_t to);
    bool covers_tile(uint32_t tile_x, uint32_t tile_y) const;
    bool covers(uint32_t x, uint32_t y) const { return covers_tile(x / kTile, y / kTile); }
    // The pixel rows [first, end) that masked tiles span; {0, 0} when none.
    std::pair<uint32_t, uint32_t> rows() const;
    // The masked columns of pixel row y as [from, to) runs, left to right.
    const std::vector<std::pair<uint32_t, uint32_t>>& runs(uint32_t y) const;

private:
    void set(uint32_t tile_x, uint32_t tile_y);

    uint32_t width_ = 0, height_ = 0, tiles_x_ = 0, tiles_y_ = 0, count_ = 0;
    std::vector<uint8_t> tiles_;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> runs_;  // per tile row
};

// Two frames at the same place: which tiles differ (outside the mask), and
// whether the page stood still. Still means equal outside the mask; quiet
// means the differing tiles lie in a few tile rows only (a caret, a spinner
// the mask does not know yet, a row repainting under the pointer), so the
// page did not move there and whatever changed did so in place. Content that
// moved changes every row it fills, however narrow its column.
struct StillCheck {
    bool still = false;
    bool quiet = false;
    std::vector<std::pair<uint32_t, uint32_t>> changed;  // tiles (x, y) that differ
};
StillCheck compare_still(const image::RgbaImage& a, const image::RgbaImage& b, const PatchMask& mask);

// How the pointer's hover tints what it lies over, in each channel:
// tinted = a · clean + b (a highlight laid over the content, so a < 1).
struct HoverTint {
    bool known = false;
    float a[3] = {1, 1, 1};
    float b[3] = {0, 0, 0};
};

// The outcome of matching a newer frame against an older one.
struct PairMatch {
    enum Kind {
        Unchanged,  // the page did not move (areas changing in place aside)
        Moved,      // the content moved up by `shift` rows
        Skipped,    // no shift passed the match guards
        Rejected,   // the best shift failed the check over the whole overlap
    } kind = Skipped;
    uint32_t shift = 0;
    double needle = kNoScore;  // mean colour difference per sample of the most detailed band
    double full = kNoScore;    // the same over the whole overlap, changing tiles left out
    uint32_t top_band = 0;     // leading rows that take no part: equal in both frames, or changing in place
    uint32_t bottom_band = 0;  // the same at the bottom
    uint32_t left_band = 0;    // Moved: leading columns that do not follow the content (a fixed sidebar)
    uint32_t right_band = 0;   // the same at the right (a scroll bar)
    bool by_prior = false;     // Moved: the expected shift chose between near-equal ones
    bool hover = false;        // Moved: rows around the pointer do not follow the content (a hover highlight)
    bool hover_left = false;   // Moved, hover: the rows the pointer was over still show so, carried up by the shift
                               // (a program that repaints its hover late)
    HoverTint tint;            // Moved, hover: the blend learnt from the rows its hover spoilt, when they fit one
    std::vector<std::pair<uint32_t, uint32_t>> changed;  // Unchanged: the tiles that changed in place
};

// What the caller knows about the pair: the shift the clicks sent should
// have moved the content by (0: nothing known yet), the row of the region
// the pointer is on (its hover may repaint the rows around it), and how far
// the older frame had moved from the one before it (the row the pointer
// left then may still be highlighted, that far above it).
struct MatchHints {
    uint32_t expected_shift = 0;
    uint32_t pointer_row = UINT32_MAX;
    uint32_t previous_shift = 0;
};

// The row hashes matching votes with (see match_frames), of one frame over
// the columns [x0, x1) of a pair's content, each taken when first needed.
// Kept between calls, a frame is hashed once although it takes part in two
// pairs (the newer one of a pair is the older one of the next). They stand
// for the pixels of the frame they were taken from as long as those pixels
// neither change nor go away.
class RowHashes {
public:
    // Keeps the hashes when they are of `frame` over [x0, x1); otherwise
    // starts afresh for it.
    void use_for(const image::RgbaImage& frame, uint32_t x0, uint32_t x1);
    // Whether these are hashes of `frame`'s pixels (over whichever columns).
    bool of(const image::RgbaImage& frame) const {
        return pixels_ && pixels_ == frame.pixels.data() && width_ == frame.width && height_ == frame.height;
    }
    void clear() { *this = RowHashes(); }
    uint64_t row(uint32_t y);
    uint32_t x0() const { return x0_; }
    uint32_t x1() const { return x1_; }

private:
    const uint8_t* pixels_ = nullptr;
    uint32_t width_ = 0, height_ = 0, x0_ = 0, x1_ = 0;
    std::vector<uint64_t> hashes_;
    std::vector<uint8_t> known_;
};

// Finds every shift from 1 to the content height less kMinOverlap rows. The
// content is the frame without its fixed bands and columns; tiles in `mask`
// take no part. A shift is taken only when it is clearly the best one (or,
// among near-equal ones, clearly the one the hints expect), its most
// detailed band and its overlap both match, and the overlap has detail.
// Bands at the top or bottom that changed without moving (a header that
// shrinks or recolours) are found too and take no part. Row hashes given
// are used where they fit and filled in (see RowHashes).
PairMatch match_frames(const image::RgbaImage& older, const image::RgbaImage& newer, const PatchMask& mask,
                       MatchHints hints = {}, RowHashes* older_rows = nullptr, RowHashes* newer_rows = nullptr);

// Where the page shows `now` against the frame `kept` of it: 0 where it
// shows the same, the rows it shows further down (negative: up); nothing
// when the two do not match either way.
std::optional<int64_t> offset_from(const image::RgbaImage& kept, const image::RgbaImage& now, const PatchMask& mask);

}  // namespace orvanta::capture
