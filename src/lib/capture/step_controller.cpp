#include "capture/step_controller.hpp"

#include <algorithm>
#include <cmath>

namespace orvanta::capture {

namespace {

// A step aims at half the content, three quarters once two steps in a row have
// moved as the rate learnt says, and never beyond this share of the largest
// shift the matcher finds.
constexpr double kTargetShare = 0.5, kSteadyTargetShare = 0.75;
constexpr double kLimitShare = 0.85;
constexpr double kSteadyError = 0.1;  // a step within this share of the rate learnt is steady
constexpr uint32_t kSteadySteps = 2;
// Pixels a click moves at the least in any program (a PDF viewer's 40 is
// the least seen); a first step that moved less is not learnt from.
constexpr double kLeastRate = 16;
// Retries of a one-click step that did not match.
constexpr uint32_t kOneClickRetries = 2;

}  // namespace

StepController::StepController(uint32_t region_rows, double first_guess)
    : rows_(region_rows), content_(region_rows), px_per_click_(first_guess > 0 ? first_guess : 50.0) {}

uint32_t StepController::sized_clicks() const {
    const double limit = content_ > kMinOverlap ? double(content_ - kMinOverlap) * kLimitShare : 1.0;
    const double share = steady_ >= kSteadySteps ? kSteadyTargetShare : kTargetShare;
    const double target = std::min(double(content_) * share, limit);
    double n = std::round(target / px_per_click_);
    n = std::min(n, std::floor(std::min(limit, double(cap_)) / px_per_click_));
    return uint32_t(std::clamp(n, 1.0, 1000.0));
}

void StepController::set_shift_cap(uint32_t rows) {
    cap_ = rows;
    if (learned_) clicks_ = std::min(clicks_, sized_clicks());
}

uint32_t StepController::expected_shift() const {
    return learned_ ? uint32_t(std::lround(clicks_ * px_per_click_)) : 0;
}

StepAction StepController::observe(const PairMatch& m) {
    const uint32_t n = clicks_;
    const uint32_t aimed = expected_shift();
    away_ += n;
    switch (m.kind) {
        case PairMatch::Moved: {
            const double measured = double(m.shift) / n;
            if (!learned_ && measured < kLeastRate) {
                // No program moves so little a click: the step was caught
                // as it began (a smooth scroll that starts slowly). The
                // frame is good; the rate is learnt from the next step.
                still_ = 0;
                away_ = 0;
                return {StepAction::Keep};
            }
            const bool steady = learned_ && std::abs(measured - px_per_click_) <= px_per_click_ * kSteadyError;
            // Less than half of what the clicks should give: the end of the
            // page (looked at again already, it was no pause).
            const bool short_move = learned_ && n > 1 && measured * 2 < px_per_click_;
            steady_ = steady ? steady_ + 1 : 0;
            // A short move is taken at half weight: near the end of the page
            // the content moves less than the clicks asked for.
            if (!learned_ || measured >= px_per_click_) px_per_click_ = measured;
            else px_per_click_ = (px_per_click_ + measured) / 2;
            learned_ = true;
            // Fixed bands (a sticky header or footer) take no part in
            // matching: the steps are sized on what is left.
            const uint64_t bands = uint64_t(m.top_band) + m.bottom_band;
            if (bands + 2 * kMinOverlap < rows_) content_ = rows_ - uint32_t(bands);
            retries_ = 0;
            still_ = 0;
            away_ = 0;
            end_seen_ = m.shift + arrival_tolerance(aimed) < aimed;  // aimed is 0 before the rate is learnt
            // After a short move the page is most likely at its end: one
            // click, as after a still frame.
            clicks_ = short_move ? 1 : sized_clicks();
            return {StepAction::Keep};
        }
        case PairMatch::Unchanged:
            retries_ = 0;
            away_ = 0;  // the page shows what the last frame taken shows
            // A page that stood still is at its end or stalled: one click
            // tells which as well as many, is sent sooner, and moves a page
            // that stalled no further than can be matched when it goes on.
            clicks_ = 1;
            if (++still_ >= kStillFramesAtBottom) return {StepAction::Bottom};
            return {StepAction::Drop};
        case PairMatch::Skipped:
        case PairMatch::Rejected:
            break;
    }
    // No match: most likely the clicks moved the content past what can be
    // matched. One click moves at least what the largest findable shift over
    // n clicks would have been.
    end_seen_ = false;
    const double limit = content_ > kMinOverlap ? double(content_ - kMinOverlap) : 1.0;
    steady_ = 0;
    // A one-click step is tried again as it is, a few times: a program
    // caught in the middle of drawing (a loaded machine) matches the next
    // time; one click that moves past what can be matched never does.
    if ((n > 1 || retries_ < kOneClickRetries) && retries_ < kMaxRetries) {
        ++retries_;
        if (n > 1) px_per_click_ = std::max(px_per_click_, limit / n);
        clicks_ = n > 1 ? std::min(n - 1, std::max(1u, std::min(sized_clicks(), n / 2))) : 1;
        // Back to where the last frame was taken: every click since then.
        StepAction retry{StepAction::Retry, away_};
        away_ = 0;
        return retry;
    }
    retries_ = 0;
    still_ = 0;
    away_ = 0;
    // One click already moves past what can be matched: go on a click a time.
    if (n == 1) px_per_click_ = std::max(px_per_click_, limit);
    const double moved = n * px_per_click_;
    StepAction gap{StepAction::KeepAfterGap};
    // Rows the step went past the frame's end, at least one (0: not known).
    gap.missing = learned_ && moved > content_ ? uint32_t(std::max(1.0, std::round(moved - content_))) : 0;
    clicks_ = sized_clicks();
    return gap;
}

}  // namespace orvanta::capture
