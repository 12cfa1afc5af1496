#include "capture/stitch.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "scroll_frames.hpp"

namespace orvanta::capture {
namespace {

using image::RgbaImage;
using namespace fixtures;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct Stitched {
    StitchResult result;
    std::vector<std::string> log;
};

Stitched stitch(const std::vector<RgbaImage>& frames) {
    ::testing::internal::CaptureStderr();
    StitchResult result = stitch_frames(frames);
    return {std::move(result), lines_of(::testing::internal::GetCapturedStderr())};
}

void expect_same_pixels(const RgbaImage& got, const RgbaImage& want) {
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    for (uint32_t y = 0; y < want.height; ++y)
        ASSERT_EQ(0, std::memcmp(got.row(y), want.row(y), want.stride())) << "row " << y;
}

std::string accept_line(size_t i, uint32_t shift) {
    return "[scroll/stitch] " + std::to_string(i - 1) + "->" + std::to_string(i) + ": +" + std::to_string(shift) +
           "px (needle=0.0, full=0.0)";
}

std::string done_line(size_t parts, uint32_t w, uint32_t h) {
    return "[scroll/stitch] done: " + std::to_string(parts) + " parts → " + std::to_string(w) + "x" +
           std::to_string(h);
}

TEST(StitchFrames, FindsEveryShiftUpToTheHeightLessTheMinimumOverlap) {
    // From one row to h - 80; 174 at height 300 is the shift the old needle
    // search could not reach (it stopped at h - y0 - 102 = 173).
    struct Case {
        const char* what;
        uint32_t w, h;
        std::vector<uint32_t> offsets;  // scroll position of each frame
    };
    const Case cases[] = {
        {"small and mid shifts", 320, 400, {0, 1, 8, 58, 178, 189, 285, 291, 481}},
        {"the far end at 300", 300, 300, {0, 174, 394, 614}},  // 174, 220, 220
        {"odd width, low frames", 333, 250, {0, 40, 80, 100, 187, 357}},
        {"tall frames", 700, 700, {0, 350, 970, 1590}},  // half, and h - 80 twice
        {"fine text", 640, 600, {0, 401, 803, 1206, 1610, 2007}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t height = c.offsets.back() + c.h;
        const RgbaImage tall =
            std::string(c.what) == "fine text" ? text_page(c.w, height, 11) : page(c.w, height, c.w + c.h);
        std::vector<RgbaImage> frames;
        for (uint32_t off : c.offsets) frames.push_back(window(tall, off, c.h));
        const Stitched s = stitch(frames);
        std::vector<std::string> want;
        for (size_t i = 1; i < c.offsets.size(); ++i) {
            const uint32_t shift = c.offsets[i] - c.offsets[i - 1];
            want.push_back(accept_line(i, shift));
        }
        want.push_back(done_line(c.offsets.size(), c.w, height));
        EXPECT_EQ(s.log, want);
        EXPECT_TRUE(s.result.gaps.empty());
        expect_same_pixels(s.result.image, tall);
    }
}

TEST(StitchFrames, AShiftBeyondTheRangeLeavesAReportedGapAndKeepsBothFrames) {
    // 300-row frames 221 rows apart overlap by 79 rows: too little to match.
    // The newer frame is laid right below the older one and the gap is
    // reported, so nothing that was seen is lost.
    const RgbaImage tall = page(300, 700, 3);
    const Stitched s = stitch({window(tall, 0, 300), window(tall, 221, 300)});
    ASSERT_EQ(s.log.size(), 3u);
    EXPECT_EQ(s.log[0].rfind("[scroll/stitch] 0->1: ", 0), 0u) << s.log[0];
    EXPECT_EQ(s.log[0].find("px ("), std::string::npos) << s.log[0];
    EXPECT_EQ(s.log[1], "[scroll/stitch] gap at row 300: the rows in between could not be joined");
    EXPECT_EQ(s.log[2], done_line(2, 300, 600));
    ASSERT_EQ(s.result.gaps.size(), 1u);
    EXPECT_EQ(s.result.gaps[0].row, 300u);
    expect_same_pixels(s.result.image, rows_of(tall, {{0, 300}, {221, 521}}));
}

TEST(StitchFrames, AGapSaysHowManyRowsItLostOrThatItIsNotKnownNeverZero) {
    // The worker's line for a frame kept after a gap and the stitcher's line
    // for the gap both say it so.
    struct Case {
        uint32_t missing;
        const char* words;
    };
    const Case cases[] = {
        {0, "the rows in between could not be joined"},
        {1, "about 1 row could not be joined"},
        {35, "about 35 rows could not be joined"},
    };
    const RgbaImage tall = page(300, 900, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        EXPECT_EQ(gap_words(c.missing), c.words);
        Stitcher stitcher(window(tall, 0, 300));
        stitcher.take_after_gap(window(tall, 300 + c.missing, 300), c.missing);
        ::testing::internal::CaptureStderr();
        const StitchResult result = stitcher.finish();
        const std::vector<std::string> log = lines_of(::testing::internal::GetCapturedStderr());
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0], std::string("[scroll/stitch] gap at row 300: ") + c.words);
        ASSERT_EQ(result.gaps.size(), 1u);
        EXPECT_EQ(result.gaps[0].missing, c.missing);
    }
}

TEST(StitchFrames, FixedBandsShowOnceTheHeaderAtTheTopTheFooterAtTheBottom) {
    struct Case {
        const char* what;
        uint32_t header, footer;
    };
    const Case cases[] = {{"header", 60, 0}, {"footer", 0, 44}, {"both", 50, 30}, {"none", 0, 0}};
    const uint32_t w = 320, h = 400;
    const RgbaImage bands = page(w, 200, 77);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t content = h - c.header - c.footer;
        const std::vector<uint32_t> offsets = {0, 120, 250, 251, 400};
        const RgbaImage tall = page(w, offsets.back() + content, 5);
        std::vector<RgbaImage> frames;
        for (uint32_t off : offsets) {
            RgbaImage f(w, h);
            paste_rows(f, window(bands, 0, c.header), 0);
            paste_rows(f, window(tall, off, content), c.header);
            paste_rows(f, window(bands, 100, c.footer), h - c.footer);
            frames.push_back(std::move(f));
        }
        const Stitched s = stitch(frames);
        for (size_t i = 1; i < offsets.size(); ++i)
            EXPECT_EQ(s.log[i - 1], accept_line(i, offsets[i] - offsets[i - 1]));
        RgbaImage want(w, c.header + uint32_t(tall.height) + c.footer);
        paste_rows(want, window(bands, 0, c.header), 0);
        paste_rows(want, tall, c.header);
        paste_rows(want, window(bands, 100, c.footer), c.header + tall.height);
        expect_same_pixels(s.result.image, want);
    }
}

TEST(StitchFrames, ASpinnerFixedOnTheScreenIsNeitherPastedNorKeepsTheFramesApart) {
    // A spinner at a fixed place of the region turns in every frame. The
    // still pairs (the worker's settle grabs) mark it as changing by itself;
    // every page row under it shows elsewhere, so the result is the page.
    const uint32_t w = 400, h = 400, sx = 200, sy = 150, size = 48;
    const std::vector<uint32_t> offsets = {0, 150, 300, 450, 600};
    const RgbaImage tall = page(w, offsets.back() + h, 8);
    std::vector<RgbaImage> frames;
    uint32_t phase = 0;
    for (uint32_t off : offsets)
        for (int repeat = 0; repeat < 2; ++repeat) {
            RgbaImage f = window(tall, off, h);
            paint_spinner(f, sx, sy, size, phase++);
            frames.push_back(std::move(f));
        }
    // Three more still frames at the end: the page has stopped.
    for (int i = 0; i < 3; ++i) {
        RgbaImage f = window(tall, offsets.back(), h);
        paint_spinner(f, sx, sy, size, phase++);
        frames.push_back(std::move(f));
    }
    const Stitched s = stitch(frames);
    EXPECT_TRUE(s.result.gaps.empty());
    size_t moved = 0, still = 0;
    for (const std::string& line : s.log) {
        moved += line.find("px (needle=") != std::string::npos;
        still += line.find(": unchanged") != std::string::npos;
    }
    EXPECT_EQ(moved, offsets.size() - 1);
    EXPECT_EQ(still, offsets.size() + 3);
    expect_same_pixels(s.result.image, tall);
}

TEST(StitchFrames, TheBottomIsJudgedAcrossTheWholeWidth) {
    // A terminal's text sits in the left quarter; the middle third is blank
    // on every line. Frames that differ only there still moved.
    const RgbaImage tall = terminal_page(640, 1600);
    const std::vector<uint32_t> offsets = {0, 80, 240, 400, 700, 1000, 1200};
    std::vector<RgbaImage> frames;
    for (uint32_t off : offsets) frames.push_back(window(tall, off, 400));
    frames.push_back(window(tall, 1200, 400));  // the end: the same frame again
    const Stitched s = stitch(frames);
    for (size_t i = 1; i < offsets.size(); ++i)
        EXPECT_NE(s.log[i - 1].find(": +" + std::to_string(offsets[i] - offsets[i - 1]) + "px"), std::string::npos)
            << s.log[i - 1];
    EXPECT_EQ(s.log[offsets.size() - 1], "[scroll/stitch] 6->7: unchanged");
    expect_same_pixels(s.result.image, tall);
}

TEST(StitchFrames, FramesUnder200RowsAreNeverMatched) {
    const RgbaImage tall = page(320, 400, 1);
    const Stitched s = stitch({window(tall, 0, 199), window(tall, 50, 199)});
    EXPECT_EQ(s.log[0].rfind("[scroll/stitch] 0->1: skip (s=0, needle=17976931348623157", 0), 0u) << s.log[0];
    EXPECT_EQ(s.log.back(), done_line(2, 320, 398));
    ASSERT_EQ(s.result.gaps.size(), 1u);
    expect_same_pixels(s.result.image, rows_of(tall, {{0, 199}, {50, 249}}));
}

TEST(StitchFrames, AFrameOfAnotherSizeIsLeftOut) {
    const RgbaImage tall = page(320, 600, 2);
    const Stitched s = stitch({window(tall, 0, 400), window(tall, 50, 400, 200), window(tall, 100, 400)});
    const std::vector<std::string> want = {accept_line(1, 100), done_line(2, 320, 500)};
    EXPECT_EQ(s.log, want);
    expect_same_pixels(s.result.image, rows_of(tall, {{0, 500}}));
}

TEST(StitchFrames, UnrelatedFramesAreNotJoined) {
    const RgbaImage a = page(320, 400, 6), b = page(320, 400, 7);
    const Stitched s = stitch({a, b});
    ASSERT_EQ(s.log.size(), 3u);
    EXPECT_EQ(s.log[0].rfind("[scroll/stitch] 0->1: skip (s=", 0), 0u) << s.log[0];
    EXPECT_EQ(s.result.gaps.size(), 1u);
    RgbaImage want(320, 800);
    paste_rows(want, a, 0);
    paste_rows(want, b, 400);
    expect_same_pixels(s.result.image, want);
}

TEST(StitchFrames, DrawsOntoTransparentBlack) {
    RgbaImage frame = page(50, 120, 8);
    frame.row(5)[3] = 0;    // pixel (0, 5): fully transparent
    frame.row(6)[7] = 128;  // pixel (1, 6): half transparent, kept as it is
    const Stitched s = stitch({frame});
    EXPECT_EQ(s.log, std::vector<std::string>{done_line(1, 50, 120)});
    RgbaImage want = frame;
    std::memset(want.row(5), 0, 4);
    expect_same_pixels(s.result.image, want);

    const Stitched none = stitch({});
    EXPECT_TRUE(none.result.image.empty());
    EXPECT_TRUE(none.log.empty());
}

TEST(StitchFrames, BandsThatChangeInPlaceShowOnceAsTheCaptureBegan) {
    // A header over the page that shrinks and recolours once the page has
    // scrolled (or a tool bar that appears at the bottom): the rows it
    // covers change without moving. The result is the first frame as the
    // user saw it, then the page below it, every row once.
    struct Case {
        const char* what;
        uint32_t first_header, header, footer;
    };
    const Case cases[] = {
        {"a header that shrinks and recolours", 120, 60, 0},
        {"a header that recolours", 60, 60, 0},
        {"a header that grows", 40, 90, 0},
        {"a tool bar that appears at the bottom", 0, 0, 50},
    };
    const uint32_t w = 360, h = 400;
    const RgbaImage bands = page(w, 400, 91);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint32_t> offsets = {0, 95, 290, 490, 690};
        const RgbaImage tall = page(w, offsets.back() + h, 17);
        std::vector<RgbaImage> frames;
        for (size_t i = 0; i < offsets.size(); ++i) {
            RgbaImage f = window(tall, offsets[i], h);
            if (i == 0) {
                paste_rows(f, window(bands, 0, c.first_header), 0);
            } else {
                paste_rows(f, window(bands, 200, c.header), 0);
                paste_rows(f, window(bands, 300, c.footer), h - c.footer);
            }
            frames.push_back(std::move(f));
        }
        const RgbaImage first = frames[0];
        const Stitched s = stitch(frames);
        EXPECT_TRUE(s.result.gaps.empty());
        for (size_t i = 1; i < offsets.size(); ++i)
            EXPECT_EQ(s.log[i - 1], accept_line(i, offsets[i] - offsets[i - 1]));
        RgbaImage want = tall;
        paste_rows(want, first, 0);
        if (c.footer) paste_rows(want, window(bands, 300, c.footer), want.height - c.footer);
        expect_same_pixels(s.result.image, want);
    }
}

TEST(StitchFrames, FixedColumnsAppearOnceFromTheFirstFrame) {
    // A fixed sidebar at the left and a scroll bar at the right whose thumb
    // moves down as the page scrolls: neither follows the content. They show
    // once, from the first frame; below it the scroll bar goes on as its
    // plain track, the sidebar (no two rows alike) as its most common
    // colour, never as slices of any frame. The content between them is the
    // page.
    // A sidebar shorter than the region (the page scrolling on below it in
    // its columns) is such a column too: its columns are not equal from top
    // to bottom, yet they must take no part in matching.
    struct Case {
        const char* what;
        uint32_t sidebar, bar;
        uint32_t sidebar_rows = 400;  // the rows of the region the sidebar covers
    };
    const Case cases[] = {{"a fixed sidebar", 80, 0},
                          {"a scroll bar", 0, 12},
                          {"both", 96, 14},
                          {"a sidebar ending above the region's bottom", 100, 0, 330},
                          {"a sidebar ending above the region's bottom, and a scroll bar", 100, 14, 340}};
    const uint32_t w = 420, h = 400;
    const RgbaImage side = page(200, h, 44);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t content_w = w - c.sidebar - c.bar;
        const std::vector<uint32_t> offsets = {0, 150, 340, 530, 720};
        const RgbaImage tall = page(content_w, offsets.back() + h, 23);
        const RgbaImage under = page(200, offsets.back() + h, 61);  // the page in the sidebar's columns
        std::vector<RgbaImage> frames;
        for (uint32_t off : offsets) {
            RgbaImage f(w, h);
            paste_columns(f, window(under, off, h, c.sidebar), 0);
            paste_columns(f, window(side, 0, c.sidebar_rows, c.sidebar), 0);
            paste_columns(f, window(tall, off, h), c.sidebar);
            RgbaImage bar(c.bar, h);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < c.bar; ++x) {
                    const bool thumb = y >= off * h / tall.height && y < off * h / tall.height + 60;
                    uint8_t* p = bar.row(y) + size_t(x) * 4;
                    p[0] = p[1] = p[2] = thumb ? 120 : 230;
                    p[3] = 255;
                }
            if (c.bar) paste_columns(f, bar, w - c.bar);
            frames.push_back(std::move(f));
        }
        const RgbaImage first = frames[0];
        const Stitched s = stitch(frames);
        EXPECT_TRUE(s.result.gaps.empty());
        ASSERT_EQ(s.result.image.height, tall.height);
        for (uint32_t y = 0; y < tall.height; ++y) {
            const uint8_t* got = s.result.image.row(y);
            ASSERT_EQ(0, std::memcmp(got + size_t(c.sidebar) * 4, tall.row(y), size_t(content_w) * 4)) << "row " << y;
            if (y < h) {
                ASSERT_EQ(0, std::memcmp(got, first.row(y), size_t(c.sidebar) * 4)) << "sidebar, row " << y;
                ASSERT_EQ(0, std::memcmp(got + size_t(w - c.bar) * 4, first.row(y) + size_t(w - c.bar) * 4,
                                         size_t(c.bar) * 4))
                    << "scroll bar, row " << y;
                continue;
            }
            for (uint32_t x = 1; x < c.sidebar; ++x)
                ASSERT_EQ(0, std::memcmp(got + x * 4, got, 4)) << "sidebar below the first frame, row " << y;
            for (uint32_t x = w - c.bar; x < w; ++x)
                ASSERT_EQ(got[x * 4], 230) << "the track below the first frame, row " << y;
        }
    }
}

TEST(StitchFrames, EachRowComesFromAFrameWhereThePointerHadNotBeenOverIt) {
    // The row under the pointer (the region's middle row) is highlighted in
    // every later frame, and in a program that repaints its hover late so is
    // the one it left, carried up with the content; the first frame, taken
    // before the pointer moved there, is highlighted where the user's drag
    // ended, at the bottom. Every page row is seen clear of all of them in
    // some frame, so none of the highlight is kept: steps short enough that
    // a row is seen below the pointer first, and steps so long that the row
    // the pointer left is carried near the top, where only the first frame
    // (late hover) or only the frame after (hover repainted at once) shows it
    // clear.
    struct Case {
        const char* what;
        uint32_t h;
        std::vector<uint32_t> offsets;
        uint32_t first_tint;  // rows highlighted at the bottom of the first frame
        bool late;            // the row the pointer left stays highlighted
    };
    const Case cases[] = {
        {"short steps", 400, {0, 90, 180, 270, 360, 450, 540, 630, 720}, 20, true},
        {"steps that carry the row left near the top, late hover", 300, {0, 120, 240, 360, 480, 600, 720, 840}, 12,
         true},
        {"steps that carry the row left near the top, hover repainted at once", 300,
         {0, 114, 228, 342, 456, 570, 684, 798}, 31, false},
    };
    const uint32_t w = 320;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t h = c.h, pointer = h / 2;
        const RgbaImage tall = page(w, c.offsets.back() + h, 12);
        RgbaImage first = window(tall, 0, h);
        tint_rows(first, h - c.first_tint, h, 60, 140, 255);
        Stitcher stitcher(std::move(first));
        stitcher.set_first_pointer_row(h - 1);
        stitcher.set_pointer_row(pointer);
        ::testing::internal::CaptureStderr();
        for (size_t i = 1; i < c.offsets.size(); ++i) {
            RgbaImage f = window(tall, c.offsets[i], h);
            tint_rows(f, pointer - 15, pointer + 15, 60, 140, 255);
            const uint32_t moved = c.offsets[i] - c.offsets[i - 1];
            // Late: the row the pointer was over in the frame before (not in the
            // first frame: it was not there yet) stays highlighted.
            if (c.late && i > 1) tint_rows(f, pointer - 15 - moved, pointer + 15 - moved, 60, 140, 255);
            const PairMatch m = stitcher.match(f);
            ASSERT_EQ(m.kind, PairMatch::Moved) << i;
            ASSERT_EQ(m.shift, moved);
            EXPECT_TRUE(m.hover) << "the highlight is seen";
            if (i > 1) EXPECT_EQ(m.hover_left, c.late) << i;
            stitcher.take(std::move(f), m);
        }
        const StitchResult result = stitcher.finish();
        (void)::testing::internal::GetCapturedStderr();
        expect_same_pixels(result.image, tall);
    }
}

TEST(StitchFrames, ARowTintedOnlyInLaterFramesComesFromTheFrameThatShowsItClean) {
    // Rows 32 high highlight under the pointer (the region's middle row);
    // the first frame shows the one under the user's pointer, at the
    // region's bottom, highlighted. A program that paints its hover late
    // tints, in the frame after a step, the row the pointer was over in the
    // frame before, carried up by the shift: the rows of it just above the
    // first frame's highlight are then seen clean in the first frame only,
    // or also in the frame before, and lie too near the user's pointer there
    // for the distance from the pointer to pick that frame.
    struct Case {
        const char* what;
        bool first_tint;          // the first frame shows the row under the user's pointer highlighted
        bool tint_under_pointer;  // the row under the pointer is highlighted at once
        uint32_t late_from;       // the late highlight shows from this row of the row left on
    };
    const Case cases[] = {
        {"the row left highlighted only in the frame after", true, false, 0},
        {"the same, the first frame without a highlight", false, false, 0},
        {"the end of the row left still highlighted in the frame after", true, true, 27},
    };
    const uint32_t w = 320, h = 300, pointer = h / 2, step = 120, frames = 7;
    // The page's highlighting rows: [32 e - 16, 32 e + 16).
    auto row_at = [](uint32_t y) { return std::pair<uint32_t, uint32_t>{(y + 16) / 32 * 32 - 16, (y + 16) / 32 * 32 + 16}; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RgbaImage tall = page(w, (frames - 1) * step + h, 17);
        auto tint_page_rows = [&](RgbaImage& f, uint32_t offset, std::pair<uint32_t, uint32_t> rows, uint32_t skip) {
            const uint32_t from = rows.first + skip;
            if (rows.second <= offset || from >= offset + h) return;
            tint_rows(f, from > offset ? from - offset : 0, rows.second - offset, 255, 210, 0);
        };
        RgbaImage first = window(tall, 0, h);
        if (c.first_tint) tint_page_rows(first, 0, row_at(h - 1), 0);
        Stitcher stitcher(std::move(first));
        stitcher.set_first_pointer_row(h - 1);
        stitcher.set_pointer_row(pointer);
        bool learnt = false;
        ::testing::internal::CaptureStderr();
        for (uint32_t i = 1; i < frames; ++i) {
            RgbaImage f = window(tall, i * step, h);
            if (c.tint_under_pointer) tint_page_rows(f, i * step, row_at(i * step + pointer), 0);
            if (c.tint_under_pointer || i > 1)
                tint_page_rows(f, i * step, row_at((i - 1) * step + pointer), c.late_from);
            const PairMatch m = stitcher.match(f);
            ASSERT_EQ(m.kind, PairMatch::Moved) << i;
            ASSERT_EQ(m.shift, step) << i;
            if (m.tint.known) {
                learnt = true;
                const float colour[3] = {255, 210, 0};
                for (int ch = 0; ch < 3; ++ch) {
                    EXPECT_NEAR(m.tint.a[ch], 0.5, 0.02) << i << " channel " << ch;
                    EXPECT_NEAR(m.tint.b[ch], colour[ch] / 2, 1.5) << i << " channel " << ch;
                }
            }
            stitcher.take(std::move(f), m);
        }
        const StitchResult result = stitcher.finish();
        (void)::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(learnt) << "a pair learns the highlight's blend";
        expect_same_pixels(result.image, tall);
    }
}

TEST(StitcherMatch, RowHashesKeptBetweenMatchesNeverStandForOtherPixels) {
    // The stitcher keeps the row hashes of the frames it matched. A frame
    // whose buffer is written over in place (the same address, other
    // pixels), and a frame taken that was not the one matched last, must be
    // matched as if nothing had been kept.
    const uint32_t w = 320, h = 400;
    const RgbaImage tall = page(w, 1400, 21);
    const PatchMask none(w, h);
    auto fresh = [&](const RgbaImage& older, const RgbaImage& newer) { return match_frames(older, newer, none); };
    auto expect_same = [](const PairMatch& got, const PairMatch& want, const char* what) {
        EXPECT_EQ(got.kind, want.kind) << what;
        EXPECT_EQ(got.shift, want.shift) << what;
        EXPECT_EQ(got.top_band, want.top_band) << what;
        EXPECT_EQ(got.bottom_band, want.bottom_band) << what;
    };
    Stitcher stitcher(window(tall, 0, h));
    RgbaImage frame = window(tall, 100, h);
    ASSERT_EQ(stitcher.match(frame).shift, 100u);
    const RgbaImage further = window(tall, 300, h);
    std::memcpy(frame.pixels.data(), further.pixels.data(), further.pixels.size());
    const PairMatch m = stitcher.match(frame);
    expect_same(m, fresh(window(tall, 0, h), further), "a frame written over in place");
    ASSERT_EQ(m.kind, PairMatch::Moved);
    ASSERT_EQ(m.shift, 300u);

    // Another frame is matched last; the one taken is matched again only
    // by hand, and is the older frame of the next pair.
    (void)stitcher.match(window(tall, 150, h));
    ::testing::internal::CaptureStderr();
    stitcher.take(std::move(frame), m);
    const RgbaImage next = window(tall, 520, h);
    expect_same(stitcher.match(next), fresh(further, next), "a frame taken after another was matched");

    // The frame matched last is taken: its hashes serve the next pair.
    RgbaImage taken = next;
    const PairMatch n = stitcher.match(taken);
    stitcher.take(std::move(taken), n);
    const RgbaImage last = window(tall, 800, h);
    expect_same(stitcher.match(last), fresh(next, last), "the frame matched last, taken");
    (void)::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace orvanta::capture
