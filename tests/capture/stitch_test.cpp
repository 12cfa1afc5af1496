#include "capture/stitch.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace orvanta::capture {
namespace {

using image::RgbaImage;

uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Smooth value noise on a lattice of `cell` pixels: neighbouring rows are
// alike (so near misses of the true shift score better than far ones), and
// no two places of the page are.
double noise(uint32_t x, uint32_t y, uint32_t cell, uint32_t salt) {
    const uint32_t i = x / cell, j = y / cell;
    const double fx = double(x % cell) / cell, fy = double(y % cell) / cell;
    auto at = [&](uint32_t a, uint32_t b) { return double(mix(a * 73856093u ^ b * 19349663u ^ salt) & 255); };
    const double top = at(i, j) * (1 - fx) + at(i + 1, j) * fx;
    const double bottom = at(i, j + 1) * (1 - fx) + at(i + 1, j + 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

// A tall textured page; rows [flat_from, flat_to) are one flat colour.
RgbaImage page(uint32_t w, uint32_t h, uint32_t seed, uint32_t flat_from = 0, uint32_t flat_to = 0) {
    RgbaImage img(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = img.row(y) + size_t(x) * 4;
            for (uint32_t c = 0; c < 3; ++c) {
                const double v = 0.7 * noise(x, y, 6, seed * 3 + c) + 0.3 * noise(x, y, 23, seed * 7 + c + 100);
                p[c] = y >= flat_from && y < flat_to ? 90 : uint8_t(v);
            }
            p[3] = 255;
        }
    return img;
}

// Rows [y, y + h) and columns [0, w) of the page: what the screen showed
// after the page had scrolled by y.
RgbaImage window(const RgbaImage& src, uint32_t y, uint32_t h, uint32_t w = 0) {
    if (w == 0) w = src.width;
    RgbaImage out(w, h);
    for (uint32_t r = 0; r < h; ++r) std::memcpy(out.row(r), src.row(y + r), size_t(w) * 4);
    return out;
}

// The rows of `src` listed as [from, to) ranges, one below the other.
RgbaImage rows_of(const RgbaImage& src, std::vector<std::pair<uint32_t, uint32_t>> ranges) {
    uint32_t h = 0;
    for (auto [a, b] : ranges) h += b - a;
    RgbaImage out(src.width, h);
    uint32_t at = 0;
    for (auto [a, b] : ranges)
        for (uint32_t r = a; r < b; ++r) std::memcpy(out.row(at++), src.row(r), src.stride());
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct Stitched {
    RgbaImage image;
    std::vector<std::string> log;
};

Stitched stitch(const std::vector<RgbaImage>& frames) {
    ::testing::internal::CaptureStderr();
    RgbaImage image = stitch_frames(frames);
    return {std::move(image), lines_of(::testing::internal::GetCapturedStderr())};
}

void expect_same_pixels(const RgbaImage& got, const RgbaImage& want) {
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    for (uint32_t y = 0; y < want.height; ++y)
        ASSERT_EQ(0, std::memcmp(got.row(y), want.row(y), want.stride())) << "row " << y;
}

// DBL_MAX with one decimal: the score of a pair that got no score.
const std::string kNoScore =
    "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953514"
    "382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236903222"
    "948165808559332123348274797826204144723168738177180919299881250404026184124858368.0";

TEST(StitchFrames, RecoversKnownShiftsExactly) {
    struct Case {
        uint32_t w, h;
        std::vector<uint32_t> offsets;  // scroll position of each frame
    };
    const Case cases[] = {
        {320, 400, {0, 7, 57, 177, 188, 284, 290, 480}},  // shifts 7 50 120 11 96 6 190
        {333, 250, {0, 40, 80, 100, 187}},                 // odd width, low frames
        {1200, 800, {0, 300, 560, 900}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        const RgbaImage tall = page(c.w, c.offsets.back() + c.h, c.w);
        std::vector<RgbaImage> frames;
        for (uint32_t off : c.offsets) frames.push_back(window(tall, off, c.h));
        const Stitched s = stitch(frames);

        std::vector<std::string> want;
        for (size_t i = 1; i < c.offsets.size(); ++i)
            want.push_back("[scroll/stitch] " + std::to_string(i - 1) + "->" + std::to_string(i) + ": +" +
                           std::to_string(c.offsets[i] - c.offsets[i - 1]) + "px (needle=0.0, full=0.0)");
        want.push_back("[scroll/stitch] done: " + std::to_string(c.offsets.size()) + " parts → " +
                       std::to_string(c.w) + "x" + std::to_string(c.offsets.back() + c.h));
        EXPECT_EQ(s.log, want);
        expect_same_pixels(s.image, tall);
    }
}

TEST(StitchFrames, FramesUnder200RowsAreNeverMatched) {
    const RgbaImage tall = page(320, 400, 1);
    const std::vector<RgbaImage> frames = {window(tall, 0, 199), window(tall, 50, 199), window(tall, 100, 199)};
    const Stitched s = stitch(frames);
    const std::vector<std::string> want = {
        "[scroll/stitch] 0->1: skip (s=0, needle=" + kNoScore + ")",
        "[scroll/stitch] 1->2: skip (s=0, needle=" + kNoScore + ")",
        "[scroll/stitch] done: 1 parts → 320x199",
    };
    EXPECT_EQ(s.log, want);
    expect_same_pixels(s.image, frames[0]);
}

TEST(StitchFrames, AFrameOfAnotherSizeIsOnlyAnOlderFrame) {
    // Frame 1 is narrower: it adds nothing and logs nothing, but the pair
    // after it matches against it on the common width.
    const RgbaImage tall = page(320, 600, 2);
    const std::vector<RgbaImage> frames = {window(tall, 0, 400), window(tall, 50, 400, 200), window(tall, 100, 400)};
    const Stitched s = stitch(frames);
    const std::vector<std::string> want = {
        "[scroll/stitch] 1->2: +50px (needle=0.0, full=0.0)",
        "[scroll/stitch] done: 2 parts → 320x450",
    };
    EXPECT_EQ(s.log, want);
    expect_same_pixels(s.image, rows_of(tall, {{0, 400}, {450, 500}}));
}

TEST(StitchFrames, ATinyShiftIsSkippedAndLeavesAGap) {
    const RgbaImage tall = page(320, 600, 3);
    const std::vector<RgbaImage> frames = {window(tall, 0, 400), window(tall, 3, 400), window(tall, 53, 400)};
    const Stitched s = stitch(frames);
    const std::vector<std::string> want = {
        "[scroll/stitch] 0->1: skip (s=3, needle=0.0)",
        "[scroll/stitch] 1->2: +50px (needle=0.0, full=0.0)",
        "[scroll/stitch] done: 2 parts → 320x450",
    };
    EXPECT_EQ(s.log, want);
    // Rows 400 to 402, which only frame 1 revealed, are missing.
    expect_same_pixels(s.image, rows_of(tall, {{0, 400}, {403, 453}}));
}

TEST(StitchFrames, ARejectedPairLeavesAGap) {
    // Frame 1's lower part changed (say, an animation): its needle still
    // matches frame 0 but the whole overlap does not.
    const RgbaImage tall = page(320, 800, 4);
    const RgbaImage other = page(320, 400, 99);
    std::vector<RgbaImage> frames = {window(tall, 0, 400), window(tall, 60, 400), window(tall, 120, 400),
                                     window(tall, 180, 400)};
    for (uint32_t r = 240; r < 400; ++r) std::memcpy(frames[1].row(r), other.row(r), other.stride());
    const Stitched s = stitch(frames);
    ASSERT_EQ(s.log.size(), 4u);
    EXPECT_EQ(s.log[0].rfind("[scroll/stitch] 0->1: reject (s=60, needle=0.0, full=", 0), 0u) << s.log[0];
    EXPECT_TRUE(s.log[1].rfind("[scroll/stitch] 1->2: skip (", 0) == 0 ||
                s.log[1].rfind("[scroll/stitch] 1->2: reject (", 0) == 0)
        << s.log[1];
    EXPECT_EQ(s.log[2], "[scroll/stitch] 2->3: +60px (needle=0.0, full=0.0)");
    EXPECT_EQ(s.log[3], "[scroll/stitch] done: 2 parts → 320x460");
    expect_same_pixels(s.image, rows_of(tall, {{0, 400}, {520, 580}}));
}

TEST(StitchFrames, TheLargestFindableShiftIsHeightLessNeedleRowLess102) {
    // 240-row frames: needle candidates are rows 20 and 40. Page rows 238 to
    // 257 are flat, so in both newer frames below row 40's band is the
    // flatter one and the needle starts at row 20: the largest shift that
    // can be found is 240 - 20 - 102 = 118.
    const RgbaImage tall = page(320, 400, 5, 238, 258);
    const Stitched found = stitch({window(tall, 0, 240), window(tall, 118, 240)});
    const std::vector<std::string> want = {
        "[scroll/stitch] 0->1: +118px (needle=0.0, full=0.0)",
        "[scroll/stitch] done: 2 parts → 320x358",
    };
    EXPECT_EQ(found.log, want);
    expect_same_pixels(found.image, rows_of(tall, {{0, 358}}));

    const Stitched missed = stitch({window(tall, 0, 240), window(tall, 119, 240)});
    ASSERT_EQ(missed.log.size(), 2u);
    EXPECT_EQ(missed.log[0].find("+119px"), std::string::npos) << missed.log[0];
    EXPECT_TRUE(missed.log[0].rfind("[scroll/stitch] 0->1: skip (", 0) == 0 ||
                missed.log[0].rfind("[scroll/stitch] 0->1: reject (", 0) == 0)
        << missed.log[0];
    EXPECT_EQ(missed.log[1], "[scroll/stitch] done: 1 parts → 320x240");
}

// Dark glyph strokes on white, in lines of text: fine detail that a shift
// one or two rows off does not match at all.
RgbaImage text_page(uint32_t w, uint32_t h, uint32_t seed) {
    RgbaImage img(w, h);
    std::memset(img.pixels.data(), 255, img.pixels.size());
    for (uint32_t line = 4; line + 14 < h; line += 19) {
        for (uint32_t x = 8; x + 2 < w; x += 1 + mix(seed ^ line * 7919 ^ x) % 5) {
            const uint32_t r = mix(seed * 31 + line * 131 + x);
            if (r % 3 == 0) continue;
            const uint32_t top = line + r % 4, len = 3 + (r >> 8) % 9;
            for (uint32_t y = top; y < top + len && y < h; ++y) {
                uint8_t* p = img.row(y) + size_t(x) * 4;
                p[0] = p[1] = p[2] = uint8_t(20 + (r >> 16) % 40);
            }
        }
    }
    return img;
}

TEST(StitchFrames, FineTextIsMatchedAtEveryShift) {
    // Shifts of every remainder modulo four; each pair must be found.
    const RgbaImage tall = text_page(640, 3200, 11);
    std::vector<RgbaImage> frames;
    uint32_t at = 0;
    std::vector<std::pair<uint32_t, uint32_t>> covered = {{0, 600}};
    for (uint32_t shift : {401u, 402u, 403u, 404u, 397u}) {
        frames.push_back(window(tall, at, 600));
        at += shift;
    }
    frames.push_back(window(tall, at, 600));
    const Stitched s = stitch(frames);
    for (size_t i = 0; i + 1 < s.log.size(); ++i) EXPECT_NE(s.log[i].find("px (needle="), std::string::npos) << s.log[i];
    expect_same_pixels(s.image, rows_of(tall, {{0, at + 600}}));
}

TEST(StitchFrames, ALongScrollIsFoundFromTheTopmostNeedleRow) {
    // 800-row frames moved by 560 rows (seven tenths of the height, the scroll
    // tick). The newer frame is flat at the top, so its most detailed band
    // starts at row 186, too low to find 560; the topmost band at row 66 can.
    const RgbaImage tall = page(320, 1400, 9, 626, 746);
    const Stitched s = stitch({window(tall, 0, 800), window(tall, 560, 800)});
    ASSERT_EQ(s.log.size(), 2u);
    EXPECT_EQ(s.log[0], "[scroll/stitch] 0->1: +560px (needle=0.0, full=0.0)");
    expect_same_pixels(s.image, rows_of(tall, {{0, 1360}}));
}

TEST(StitchFrames, UnrelatedFramesAreSkippedOnTheNeedleScore) {
    const RgbaImage a = page(320, 400, 6), b = page(320, 400, 7);
    const Stitched s = stitch({a, b});
    ASSERT_EQ(s.log.size(), 2u);
    EXPECT_EQ(s.log[0].rfind("[scroll/stitch] 0->1: skip (s=", 0), 0u) << s.log[0];
    EXPECT_EQ(s.log[1], "[scroll/stitch] done: 1 parts → 320x400");
    expect_same_pixels(s.image, a);
}

TEST(StitchFrames, DrawsOntoTransparentBlack) {
    RgbaImage frame = page(50, 120, 8);
    frame.row(5)[3] = 0;  // pixel (0, 5): fully transparent
    frame.row(6)[7] = 128;  // pixel (1, 6): half transparent, kept as it is
    const Stitched s = stitch({frame});
    EXPECT_EQ(s.log, std::vector<std::string>{"[scroll/stitch] done: 1 parts → 50x120"});
    RgbaImage want = frame;
    std::memset(want.row(5), 0, 4);
    expect_same_pixels(s.image, want);

    const Stitched none = stitch({});
    EXPECT_TRUE(none.image.empty());
    EXPECT_TRUE(none.log.empty());
}

TEST(NeedleSad, SumsTheSampledDistancesAndStopsAtTheBound) {
    // Every pixel of `newer` differs from `older` by 1 in red, 2 in green and
    // 0 in blue; column 1 differs by 100 more, and only a column step of 1
    // samples it.
    RgbaImage older(21, 300), newer(21, 300);
    for (uint32_t y = 0; y < 300; ++y)
        for (uint32_t x = 0; x < 21; ++x) {
            uint8_t* o = older.row(y) + size_t(x) * 4;
            uint8_t* n = newer.row(y) + size_t(x) * 4;
            o[0] = 10, o[1] = 10, o[2] = 10, o[3] = 255;
            n[0] = 11, n[1] = 12, n[2] = 10, n[3] = 0;  // alpha never counts
            if (x == 1) n[2] = 110;
        }
    const uint64_t none = std::numeric_limits<uint64_t>::max();
    struct Case {
        uint32_t col_step, row_step;
        uint64_t bound;
        uint64_t want;
    };
    const Case cases[] = {
        {4, 1, none, 100 * 6 * 3},  // columns 0 4 8 12 16 20, rows 0..99
        {8, 2, none, 50 * 3 * 3},   // columns 0 8 16, rows 0 2 .. 98
        {1, 1, none, 100 * (21 * 3 + 100)},
        {20, 3, none, 34 * 2 * 3},
        {4, 1, 1, 3},               // the first sample already reaches it
        {4, 1, 3, 3},
        {4, 1, 4, 6},               // stops on the sample that reaches it
        {4, 1, 1000, 1002},
        {4, 1, 1800, 1800},         // reached exactly with the last sample
        {4, 1, 1801, 1800},         // never reached: the full sum
        {1, 1, 67, 106},            // the big column (second sample) crosses it
    };
    for (const Case& c : cases)
        EXPECT_EQ(needle_sad(older, newer, 30, 21, 17, c.col_step, c.row_step, c.bound), c.want)
            << c.col_step << "/" << c.row_step << " bound " << c.bound;
    // Only columns below wmin count.
    EXPECT_EQ(needle_sad(older, newer, 0, 1, 0, 1, 1, none), 100u * 3);
}

}  // namespace
}  // namespace orvanta::capture
