// Whether the page moved, judged over the whole width of the frames.
#include "capture/frame_match.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

#include "scroll_frames.hpp"

namespace orvanta::capture {
namespace {

using image::RgbaImage;
using namespace fixtures;

TEST(MatchFrames, TheBottomIsWhereNothingButSmallSelfChangingAreasChanged) {
    const RgbaImage tall = fixtures::page(480, 1200, 31);
    const RgbaImage term = terminal_page(480, 1200);
    struct Case {
        const char* what;
        std::function<RgbaImage()> older, newer;
        PairMatch::Kind kind;
        uint32_t shift;
    };
    const Case cases[] = {
        {"the same frame", [&] { return window(tall, 100, 300); }, [&] { return window(tall, 100, 300); },
         PairMatch::Unchanged, 0},
        {"a terminal moved: text only in the left quarter", [&] { return window(term, 0, 300); },
         [&] { return window(term, 96, 300); }, PairMatch::Moved, 96},
        {"a terminal at its end", [&] { return window(term, 96, 300); }, [&] { return window(term, 96, 300); },
         PairMatch::Unchanged, 0},
        {"a caret blinked",
         [&] { return window(term, 96, 300); },
         [&] {
             RgbaImage f = window(term, 96, 300);
             for (uint32_t y = 40; y < 54; ++y) std::memset(f.row(y) + 200 * 4, 200, 8);
             return f;
         },
         PairMatch::Unchanged, 0},
        {"a spinner turned", [&] { RgbaImage f = window(tall, 100, 300); paint_spinner(f, 300, 120, 48, 1); return f; },
         [&] { RgbaImage f = window(tall, 100, 300); paint_spinner(f, 300, 120, 48, 2); return f; },
         PairMatch::Unchanged, 0},
        {"moved one row", [&] { return window(tall, 100, 300); }, [&] { return window(tall, 101, 300); },
         PairMatch::Moved, 1},
        {"moved with a spinner", [&] { RgbaImage f = window(tall, 100, 300); paint_spinner(f, 300, 120, 48, 1); return f; },
         [&] { RgbaImage f = window(tall, 250, 300); paint_spinner(f, 300, 120, 48, 2); return f; },
         PairMatch::Moved, 150},
        {"a different page", [&] { return window(tall, 0, 300); }, [&] { return fixtures::page(480, 300, 5); },
         PairMatch::Skipped, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RgbaImage older = c.older(), newer = c.newer();
        const PairMatch m = match_frames(older, newer, PatchMask(older.width, older.height));
        EXPECT_EQ(m.kind, c.kind);
        if (c.kind == PairMatch::Moved) {
            EXPECT_EQ(m.shift, c.shift);
        }
    }
}

TEST(MatchFrames, OffsetFromTheFrameKeptSaysWhereThePageShowsAfterABackUp) {
    // After scrolling back, the page may show the frame kept, further up
    // (clicks that had not moved it were scrolled back) or further down (the
    // frame kept was painted behind the scrolling: a header that shrank and
    // recoloured held WebKitGTK's painting behind its scroll).
    const uint32_t w = 600, h = 300;
    const RgbaImage tall = fixtures::page(w, 1200, 17), bands = fixtures::page(w, 400, 91);
    auto at = [&](uint32_t y, uint32_t header, uint32_t colour) {
        RgbaImage f = window(tall, y, h);
        paste_rows(f, window(bands, colour, header), 0);
        return f;
    };
    struct Case {
        const char* what;
        uint32_t kept, now;
        std::optional<int64_t> offset;
    };
    const Case cases[] = {
        {"the frame kept again", 166, 166, 0},
        {"below it by two clicks", 166, 332, 166},
        {"below it by one click", 166, 249, 83},
        {"below it by less than a click (the frame kept caught mid-scroll)", 302, 332, 30},
        {"above it", 249, 166, -83},
        {"too far below to tell", 166, 446, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(offset_from(at(c.kept, 48, 200), at(c.now, 48, 200), PatchMask(w, h)), c.offset);
    }
}

TEST(MatchFrames, MaskedTilesTakePartInNothing) {
    // A spinner the mask knows: the frames are equal everywhere else.
    RgbaImage a = fixtures::page(320, 300, 3), b = a;
    paint_spinner(b, 100, 100, 40, 9);
    PatchMask mask(320, 300);
    EXPECT_FALSE(compare_still(a, b, mask).changed.empty());
    for (uint32_t ty = 100 / kTile; ty <= 139 / kTile; ++ty)
        for (uint32_t tx = 100 / kTile; tx <= 139 / kTile; ++tx) mask.mark(tx, ty);
    EXPECT_TRUE(compare_still(a, b, mask).changed.empty());
    EXPECT_EQ(match_frames(a, b, mask).kind, PairMatch::Unchanged);
    // Marking takes the eight neighbours too, and runs are per pixel row.
    EXPECT_TRUE(mask.covers(100 - kTile, 100 - kTile));
    EXPECT_FALSE(mask.covers(0, 0));
    ASSERT_EQ(mask.runs(100).size(), 1u);
    EXPECT_EQ(mask.runs(100)[0].first, (100 / kTile - 1) * kTile);
}

TEST(MatchFrames, StillMeansEqualAndQuietMeansChangedInPlaceInAFewRows) {
    // A terminal whose text fills a narrow column at the left of a wide
    // region: one line moved changes only that column, but in every row.
    const RgbaImage narrow = narrow_terminal_page(700, 1200, 48);
    const RgbaImage tall = fixtures::page(480, 1200, 31);
    struct Case {
        const char* what;
        std::function<RgbaImage()> older, newer;
        bool still, quiet;
        PairMatch::Kind kind;
        uint32_t shift;
    };
    const Case cases[] = {
        {"the same frame", [&] { return window(narrow, 0, 300); }, [&] { return window(narrow, 0, 300); }, true,
         true, PairMatch::Unchanged, 0},
        {"a narrow column of text moved a line", [&] { return window(narrow, 0, 300); },
         [&] { return window(narrow, 16, 300); }, false, false, PairMatch::Moved, 16},
        {"a narrow column moved five lines", [&] { return window(narrow, 0, 700); },
         [&] { return window(narrow, 80, 700); }, false, false, PairMatch::Moved, 80},
        {"a row repainted under the pointer", [&] { return window(tall, 300, 300); },
         [&] {
             RgbaImage f = window(tall, 300, 300);
             tint_rows(f, 140, 172, 40, 90, 220);
             return f;
         },
         false, true, PairMatch::Unchanged, 0},
        {"two rows repainted: one left, one entered", [&] {
             RgbaImage f = window(tall, 300, 300);
             tint_rows(f, 100, 130, 40, 90, 220);
             return f;
         },
         [&] {
             RgbaImage f = window(tall, 300, 300);
             tint_rows(f, 150, 180, 40, 90, 220);
             return f;
         },
         false, true, PairMatch::Unchanged, 0},
        {"a few short lines on a blank page moved", [&] {
             RgbaImage f = terminal_page(480, 300);
             for (uint32_t y = 48; y < 300; ++y) std::memset(f.row(y), 0, f.stride());
             return f;
         },
         [&] {
             RgbaImage f = terminal_page(480, 300);
             for (uint32_t y = 48; y < 300; ++y) std::memset(f.row(y), 0, f.stride());
             RgbaImage g(480, 300);
             for (uint32_t y = 0; y < 300; ++y) {
                 std::memset(g.row(y), 0, g.stride());
                 for (uint32_t x = 0; x < 480; ++x) g.row(y)[x * 4 + 3] = 255;
             }
             for (uint32_t y = 16; y < 300; ++y) std::memcpy(g.row(y - 16), f.row(y), f.stride());
             return g;
         },
         false, true, PairMatch::Moved, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RgbaImage older = c.older(), newer = c.newer();
        const PatchMask none(older.width, older.height);
        const StillCheck still = compare_still(older, newer, none);
        EXPECT_EQ(still.still, c.still);
        EXPECT_EQ(still.quiet, c.quiet);
        const PairMatch m = match_frames(older, newer, none);
        EXPECT_EQ(m.kind, c.kind);
        if (c.kind == PairMatch::Moved) {
            EXPECT_EQ(m.shift, c.shift);
        }
    }
}

TEST(MatchFrames, TheExpectedShiftChoosesBetweenLinesThatLookAlike) {
    // Listing lines look alike: alone, the matcher cannot tell 5 lines from
    // 3 or 7. The shift the clicks should have given decides when it is
    // near one of them and clearly nearest to it.
    const RgbaImage listing = listing_page(700, 2000, 6);
    const RgbaImage older = window(listing, 160, 300), newer = window(listing, 160 + 80, 300);
    const PatchMask none(700, 300);
    struct Case {
        uint32_t expected;
        PairMatch::Kind kind;
        uint32_t shift;
    };
    const Case cases[] = {
        {0, PairMatch::Skipped, 0},    // nothing known: refused, never a guess
        {80, PairMatch::Moved, 80},    // the clicks said so exactly
        {77, PairMatch::Moved, 80},    // a rate learnt a little short
        {84, PairMatch::Moved, 80},    // or a little long
        {96, PairMatch::Skipped, 0},   // halfway between two: even the prior cannot decide
        {400, PairMatch::Skipped, 0},  // far from every near-equal shift
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const PairMatch m = match_frames(older, newer, none, {c.expected});
        EXPECT_EQ(m.kind == PairMatch::Moved, c.kind == PairMatch::Moved) << m.kind << " s=" << m.shift;
        if (c.kind == PairMatch::Moved) {
            EXPECT_EQ(m.shift, c.shift);
            EXPECT_TRUE(m.by_prior);
        }
    }
}

TEST(MatchFrames, RowsAtThePointerAreHoverOnlyWhenTheyShowTheContentBlended) {
    // The pointer is on the middle row. A row highlighted under it in the
    // older frame meets the newer frame's top rows when the step moved about
    // as far as the pointer is from the top: they fail to match there, but
    // they are no band, only hover. A header that changed into other content
    // (it shrank and recoloured, caught shorter in the older frame) may meet
    // the pointer's rows just as well: it is band, and no hover.
    const uint32_t w = 480, h = 300, pointer = h / 2;
    const RgbaImage tall = fixtures::page(w, 1200, 31), bands = fixtures::page(w, 400, 91);
    struct Case {
        const char* what;
        std::function<RgbaImage()> older, newer;
        uint32_t shift, top_band;
        bool hover;
    };
    const Case cases[] = {
        {"a row highlighted under the pointer, carried to the top",
         [&] {
             RgbaImage f = window(tall, 100, h);
             tint_rows(f, pointer - 16, pointer + 16, 255, 210, 0);
             return f;
         },
         [&] {
             RgbaImage f = window(tall, 240, h);
             tint_rows(f, pointer - 16, pointer + 16, 255, 210, 0);
             return f;
         },
         140, 0, true},
        {"a header that shrank and recoloured, its last rows meeting the pointer's",
         [&] {
             RgbaImage f = window(tall, 101, h);
             paste_rows(f, window(bands, 0, 39), 0);
             return f;
         },
         [&] {
             RgbaImage f = window(tall, 228, h);
             paste_rows(f, window(bands, 200, 48), 0);
             return f;
         },
         127, 48, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MatchHints hints;
        hints.pointer_row = pointer;
        const PairMatch m = match_frames(c.older(), c.newer(), PatchMask(w, h), hints);
        ASSERT_EQ(m.kind, PairMatch::Moved);
        EXPECT_EQ(m.shift, c.shift);
        EXPECT_EQ(m.top_band, c.top_band);
        EXPECT_EQ(m.hover, c.hover);
    }
}

TEST(MatchFrames, EveryStepMatchesWithThePointersRowsLeftOut) {
    // The pointer rests on the middle row; the step before moved 78 rows, so
    // the older frame may still show hover at the row the pointer left (78
    // rows above it). Each frame loses its own hover rows only: a step of
    // about twice that distance has its overlap between them, and still
    // matches.
    const uint32_t w = 480, h = 300, pointer = h / 2, previous = 78;
    const RgbaImage tall = fixtures::page(w, 1200, 47);
    for (uint32_t shift : {40u, 78u, 120u, 150u, 156u, 160u, 166u, 200u}) {
        SCOPED_TRACE(shift);
        RgbaImage older = window(tall, 200, h), newer = window(tall, 200 + shift, h);
        tint_rows(older, pointer - 16, pointer + 16, 255, 210, 0);
        tint_rows(older, pointer - previous - 16, pointer - previous + 16, 255, 210, 0);
        tint_rows(newer, pointer - 16, pointer + 16, 255, 210, 0);
        MatchHints hints;
        hints.pointer_row = pointer;
        hints.previous_shift = previous;
        const PairMatch m = match_frames(older, newer, PatchMask(w, h), hints);
        EXPECT_EQ(m.kind, PairMatch::Moved) << "s=" << m.shift << " needle=" << m.needle;
        EXPECT_EQ(m.shift, shift);
    }
}

TEST(MatchFrames, APageBreakWhoseDetailLiesInThePointersRowsMatchesWithThem) {
    // A document viewer's page break: the last lines of a page, its blank
    // bottom margin, a one-row line between the pages, the next page's blank
    // top margin. One click (40 rows) after a step of 80, the older frame's
    // lines lie in the rows around the row the pointer left, and the overlap
    // has no other detail than the line between the pages. With a hover
    // repainting those rows, they do not follow the content and the pair is
    // not matched.
    const uint32_t w = 840, h = 300, pointer = h / 2, previous = 80, shift = 40;
    RgbaImage tall(w, 1000);
    std::memset(tall.pixels.data(), 255, tall.pixels.size());
    auto line = [&](uint32_t top) {
        for (uint32_t x = 87; x < 780; x += 2 + mix(top * 7919 ^ x) % 4)
            for (uint32_t y = top + mix(top + x) % 3; y < top + 12; ++y) std::memset(tall.row(y) + size_t(x) * 4, 40, 3);
    };
    for (uint32_t top = 4; top <= 382; top += 21) line(top);
    for (uint32_t x = 0; x < w; ++x) std::memset(tall.row(549) + size_t(x) * 4, 0, 3);
    for (uint32_t top = 618; top + 12 <= 1000; top += 21) line(top);
    for (bool hover : {false, true}) {
        SCOPED_TRACE(hover);
        RgbaImage older = window(tall, 300, h), newer = window(tall, 300 + shift, h);
        if (hover) tint_rows(older, pointer - previous - 16, pointer - previous + 16, 255, 210, 0);
        MatchHints hints;
        hints.pointer_row = pointer;
        hints.previous_shift = previous;
        hints.expected_shift = shift;
        const PairMatch m = match_frames(older, newer, PatchMask(w, h), hints);
        if (hover) {
            EXPECT_NE(m.kind, PairMatch::Moved) << "s=" << m.shift;
        } else {
            EXPECT_EQ(m.kind, PairMatch::Moved) << "s=" << m.shift << " needle=" << m.needle;
            EXPECT_EQ(m.shift, shift);
        }
    }
}

}  // namespace
}  // namespace orvanta::capture
