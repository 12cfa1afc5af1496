// Whether the page moved, judged over the whole width of the frames.
#include "capture/frame_match.hpp"

#include <gtest/gtest.h>

#include <functional>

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

}  // namespace
}  // namespace orvanta::capture
