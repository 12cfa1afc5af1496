// The step controller driving a simulated target: a known page behind a
// viewport that a wheel click moves by the target's own amount, matched and
// stitched by the real code. The result must be the page, row for row.
#include "capture/step_controller.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "capture/stitch.hpp"
#include "scroll_frames.hpp"

namespace orvanta::capture {
namespace {

using image::RgbaImage;
using namespace fixtures;

struct Target {
    const char* what;
    double px_per_click;
    uint32_t view;      // region height
    uint32_t page;      // page height at the start
    double momentum;    // pixels the page goes on moving after each step down, seen only at the next step
    uint32_t grows_by;  // rows the page grows by once its end has been reached (more content loaded)
};

struct Drive {
    StitchResult result;
    uint32_t page_rows = 0;  // the page height at the end
    bool bottom = false;
    uint32_t steps = 0, retries = 0;
    std::vector<uint32_t> shifts;
};

Drive drive(const Target& t, const RgbaImage& page) {
    uint32_t height = t.page;
    double pos = 0, pending = 0;
    bool grown = false;
    auto scroll = [&](int clicks) {
        pos += pending;
        pending = 0;
        pos = std::clamp(pos + clicks * t.px_per_click, 0.0, double(height - t.view));
        if (clicks > 0) pending = t.momentum;
        if (!grown && t.grows_by && pos >= height - t.view) {
            grown = true;
            height += t.grows_by;
        }
    };
    auto grab = [&] { return window(page, uint32_t(std::lround(std::min(pos, double(height - t.view)))), t.view); };

    Drive run;
    ::testing::internal::CaptureStderr();
    StepController steps(t.view, 50);
    Stitcher stitcher(grab());
    for (; run.steps < 300 && !run.bottom; ++run.steps) {
        scroll(int(steps.clicks()));
        RgbaImage frame = grab();
        const PairMatch m = stitcher.match(frame);
        const StepAction a = steps.observe(m);
        switch (a.kind) {
            case StepAction::Keep:
                run.shifts.push_back(m.shift);
                stitcher.take(std::move(frame), m);
                break;
            case StepAction::Retry:
                ++run.retries;
                scroll(-int(a.back_clicks));
                break;
            case StepAction::KeepAfterGap:
                stitcher.take_after_gap(std::move(frame), a.missing);
                break;
            case StepAction::Drop:
                break;
            case StepAction::Bottom:
                run.bottom = true;
                break;
        }
    }
    run.result = stitcher.finish();
    (void)::testing::internal::GetCapturedStderr();
    run.page_rows = height;
    return run;
}

TEST(StepController, ClosesTheLoopOnEveryKindOfTarget) {
    const Target targets[] = {
        {"40 px a click, low region", 40, 300, 2400, 0, 0},
        {"90 px a click, low region", 90, 300, 2400, 0, 0},
        {"120 px a click, low region", 120, 300, 2400, 0, 0},
        {"40 px a click, tall region", 40, 700, 3000, 0, 0},
        {"93.2 px a click (GTK at 900 px), tall region", 93.2, 700, 3000, 0, 0},
        {"120 px a click, tall region", 120, 700, 3000, 0, 0},
        {"momentum adds a second movement", 90, 400, 2400, 60, 0},
        {"the page grows when its end is reached", 90, 400, 1800, 0, 700},
    };
    const RgbaImage page = fixtures::page(240, 3000, 21);
    for (const Target& t : targets) {
        SCOPED_TRACE(t.what);
        const Drive run = drive(t, page);
        EXPECT_TRUE(run.bottom);
        EXPECT_TRUE(run.result.gaps.empty());
        ASSERT_EQ(run.result.image.height, run.page_rows);
        for (uint32_t y = 0; y < run.page_rows; ++y)
            ASSERT_EQ(0, std::memcmp(run.result.image.row(y), page.row(y), page.stride())) << "row " << y;
        // No step moves past what can be matched, and after the first (one
        // click, to learn) the steps move the content half the region, three
        // quarters once the rate is steady; a step that meets the end of the
        // page moves less.
        for (uint32_t shift : run.shifts) EXPECT_LE(shift, t.view - kMinOverlap);
        ASSERT_GE(run.shifts.size(), 3u);
        std::vector<uint32_t> later(run.shifts.begin() + 1, run.shifts.end());
        std::nth_element(later.begin(), later.begin() + later.size() / 2, later.end());
        const uint32_t median = later[later.size() / 2];
        EXPECT_GE(median, std::max(t.view * 0.3, t.px_per_click));
        EXPECT_LE(median, t.view * 0.8);
    }
}

TEST(StepController, AnOvershootIsScrolledBackAndRetriedWithFewerClicks) {
    // One click moved 40 rows, so the next step takes five; when those do not
    // match (the target moved much further), they are scrolled back and the
    // step is tried again with fewer clicks, down to one. A one-click step
    // that still fails is kept after a gap.
    StepController steps(400, 50);
    PairMatch moved;
    moved.kind = PairMatch::Moved;
    moved.shift = 40;
    ASSERT_EQ(steps.observe(moved).kind, StepAction::Keep);
    EXPECT_EQ(steps.px_per_click(), 40);
    EXPECT_EQ(steps.clicks(), 5u);  // 200 rows, half the region

    PairMatch none;  // 5 clicks moved past what can be matched
    StepAction a = steps.observe(none);
    ASSERT_EQ(a.kind, StepAction::Retry);
    EXPECT_EQ(a.back_clicks, 5u);
    EXPECT_LT(steps.clicks(), 5u);
    // Until one click still fails: then the frame is kept after a gap.
    for (int i = 0; i < 8 && a.kind == StepAction::Retry; ++i) a = steps.observe(none);
    EXPECT_EQ(a.kind, StepAction::KeepAfterGap);
    EXPECT_EQ(steps.clicks(), 1u);
}

TEST(StepController, OneClickBeyondTheRegionLeavesReportedGaps) {
    // 260 px a click in a 300-row region: no two frames can be matched.
    const Drive run = drive({"260 px a click", 260, 300, 1400, 0, 0}, fixtures::page(200, 1400, 4));
    EXPECT_TRUE(run.bottom);
    EXPECT_FALSE(run.result.gaps.empty());
}

TEST(StepController, AFirstStepCaughtAsItBeganTeachesNothing) {
    // A smooth scroll that starts slowly: the first frame after one click
    // shows 8 rows moved. It is kept, but the next step is one click again,
    // and the rate comes from it; the clicks that showed the page unmoved
    // are never scrolled back.
    StepController steps(300, 50);
    PairMatch moved;
    moved.kind = PairMatch::Moved;
    moved.shift = 8;
    EXPECT_EQ(steps.observe(moved).kind, StepAction::Keep);
    EXPECT_FALSE(steps.learned());
    EXPECT_EQ(steps.clicks(), 1u);
    moved.shift = 83;
    EXPECT_EQ(steps.observe(moved).kind, StepAction::Keep);
    EXPECT_TRUE(steps.learned());
    EXPECT_EQ(steps.px_per_click(), 83);
    const uint32_t clicks = steps.clicks();
    EXPECT_EQ(steps.expected_shift(), uint32_t(clicks * 83));
    PairMatch still;
    still.kind = PairMatch::Unchanged;
    EXPECT_EQ(steps.observe(still).kind, StepAction::Drop);
    // The step after the still one (one click) fails: only its click goes back.
    ASSERT_EQ(steps.clicks(), 1u);
    const StepAction back = steps.observe(PairMatch{});
    ASSERT_EQ(back.kind, StepAction::Retry);
    EXPECT_EQ(back.back_clicks, 1u);
}

TEST(StepController, AfterAStillFrameOrAShortMoveTheNextStepIsOneClick) {
    // Steady steps of several clicks; a step moves less than half of what
    // its clicks should (the end of the page coming), then the page stands
    // still (its end, or a stall): each next step is one click, expected to
    // move one click's rows, and once the page moves again the steps are
    // sized as before.
    StepController steps(700, 50);
    PairMatch moved;
    moved.kind = PairMatch::Moved;
    moved.shift = 83;
    ASSERT_EQ(steps.observe(moved).kind, StepAction::Keep);
    const uint32_t sized = steps.clicks();
    ASSERT_GT(sized, 1u);
    moved.shift = sized * 83;
    ASSERT_EQ(steps.observe(moved).kind, StepAction::Keep);
    EXPECT_EQ(steps.clicks(), sized);  // a full move: sized again
    PairMatch short_move = moved;
    short_move.shift = 15;
    ASSERT_EQ(steps.observe(short_move).kind, StepAction::Keep);
    EXPECT_EQ(steps.clicks(), 1u);
    const uint32_t rate = uint32_t(std::lround(steps.px_per_click()));
    moved.shift = 83;
    PairMatch still;
    still.kind = PairMatch::Unchanged;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(steps.observe(still).kind, StepAction::Drop);
        EXPECT_EQ(steps.clicks(), 1u);
        EXPECT_EQ(steps.expected_shift(), rate);
    }
    ASSERT_EQ(steps.observe(moved).kind, StepAction::Keep);  // one click moved 83 rows: it had stalled
    EXPECT_EQ(steps.clicks(), sized);
    EXPECT_EQ(steps.still_frames(), 0u);
}

TEST(StepController, ThreeStillFramesInARowAreTheBottom) {
    StepController steps(300, 50);
    PairMatch still;
    still.kind = PairMatch::Unchanged;
    EXPECT_EQ(steps.observe(still).kind, StepAction::Drop);
    EXPECT_EQ(steps.observe(still).kind, StepAction::Drop);
    PairMatch moved;
    moved.kind = PairMatch::Moved;
    moved.shift = 90;
    EXPECT_EQ(steps.observe(moved).kind, StepAction::Keep);  // a move starts the count again
    EXPECT_EQ(steps.observe(still).kind, StepAction::Drop);
    EXPECT_EQ(steps.observe(still).kind, StepAction::Drop);
    EXPECT_EQ(steps.observe(still).kind, StepAction::Bottom);
}

TEST(StepController, TheEndIsSeenOnlyFromAMoveThatStoppedShortOfItsAim) {
    // What the page did since the rate was learnt (one click moved 83
    // rows), each move given against the shift its clicks aim at; whether
    // the still frames that follow may only confirm the end.
    struct Seen {
        PairMatch::Kind kind;
        int from_aim = 0;  // rows of a move beyond (or short of) the aim
    };
    struct Case {
        const char* what;
        std::vector<Seen> seen;
        bool end_seen;
    };
    const Case cases[] = {
        {"a move to the aim", {{PairMatch::Moved, 0}}, false},
        {"a move a pixel or two short (several clicks' rounding)", {{PairMatch::Moved, -2}}, false},
        {"a move past the aim", {{PairMatch::Moved, 6}}, false},
        {"a move clearly short: the page ended", {{PairMatch::Moved, -40}}, true},
        {"still frames after it", {{PairMatch::Moved, -40}, {PairMatch::Unchanged}, {PairMatch::Unchanged}}, true},
        {"a still frame after a full move (a pause, or the end)", {{PairMatch::Moved, 0}, {PairMatch::Unchanged}}, false},
        {"a full move after the short one", {{PairMatch::Moved, -40}, {PairMatch::Moved, 0}}, false},
        {"no match after the short one", {{PairMatch::Moved, -40}, {PairMatch::Rejected}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StepController steps(700, 50);
        PairMatch first;
        first.kind = PairMatch::Moved;
        first.shift = 83;
        ASSERT_EQ(steps.observe(first).kind, StepAction::Keep);
        EXPECT_FALSE(steps.end_seen());  // nothing was aimed at before the rate was known
        for (const Seen& s : c.seen) {
            PairMatch m;
            m.kind = s.kind;
            if (s.kind == PairMatch::Moved) m.shift = uint32_t(int64_t(steps.expected_shift()) + s.from_aim);
            (void)steps.observe(m);
        }
        EXPECT_EQ(steps.end_seen(), c.end_seen);
    }
}

}  // namespace
}  // namespace orvanta::capture
