// Closed-loop scrolling. A wheel click moves the content by an amount each
// program chooses (about 40 px in a PDF viewer, 90 px in GTK and WebKit
// views, five lines in a terminal), so the scroll worker learns it from a
// first small step and sizes every later step from what the clicks did: the
// content should move about half the region, well inside what the matcher
// can find. A step whose frame does not match is scrolled back and tried
// again with fewer clicks; only a one-click step that still fails leaves a
// gap.
#pragma once

#include <algorithm>
#include <cstdint>

#include "capture/frame_match.hpp"

namespace orvanta::capture {

struct StepAction {
    enum Kind {
        Keep,          // take the frame at its shift
        Drop,          // the page did not move: leave the frame out
        Retry,         // scroll back up `back_clicks` (to the last frame taken), then step again with clicks();
                       // clicks that showed the page unmoved are never counted in them
        KeepAfterGap,  // take the frame below the last one; about `missing` rows are lost (0: unknown)
        Bottom,        // the page stood still three times: the end
    } kind = Drop;
    uint32_t back_clicks = 0;
    uint32_t missing = 0;
};

class StepController {
public:
    static constexpr uint32_t kStillFramesAtBottom = 3;
    static constexpr uint32_t kMaxRetries = 4;

    // `region_rows`: the height of the frames; `first_guess`: pixels a click
    // is taken to move before anything is measured.
    StepController(uint32_t region_rows, double first_guess);

    // Clicks down of the next step.
    uint32_t clicks() const { return clicks_; }
    double px_per_click() const { return px_per_click_; }
    bool learned() const { return learned_; }
    uint32_t still_frames() const { return still_; }
    // The last step that moved stopped short of where its clicks aim, by
    // more than arrival_tolerance (the page reached its end), and nothing
    // has moved since: the still frames that follow only confirm the end.
    bool end_seen() const { return end_seen_; }
    // The still frames were no end after all (the program did not answer a
    // click back up: it had stopped drawing): the count starts again, and
    // the frames that follow are watched as any step's.
    void doubt_end() {
        end_seen_ = false;
        still_ = 0;
    }
    // Rows a step may end short of or past the shift its clicks aim at:
    // several clicks may move the page a pixel or two more or less than the
    // rate says (WebKitGTK).
    static uint32_t arrival_tolerance(uint32_t expected) { return std::max<uint32_t>(2, expected / 100); }
    // The shift the next step's clicks should give at the rate learnt; 0
    // before anything is learnt. Chooses between near-equal shifts on
    // content whose lines look alike.
    uint32_t expected_shift() const;

    // The largest shift a step may aim at, so that rows the pointer's hover
    // or a self-changing area spoil in one frame are seen in another.
    void set_shift_cap(uint32_t rows);

    // What the step of clicks() showed, the new frame against the last one
    // taken; answers what to do with it and sets the next step.
    StepAction observe(const PairMatch& m);

private:
    uint32_t sized_clicks() const;

    uint32_t rows_;
    uint32_t content_;  // rows that take part in matching (the region less its fixed bands)
    double px_per_click_;
    bool learned_ = false;
    uint32_t clicks_ = 1;  // the first step is one click
    uint32_t retries_ = 0;
    uint32_t still_ = 0;
    bool end_seen_ = false;
    uint32_t steady_ = 0;
    uint32_t cap_ = UINT32_MAX;  // steps in a row that moved as the rate learnt says
    uint32_t away_ = 0;  // clicks down since the page last showed the last frame taken
};

}  // namespace orvanta::capture
