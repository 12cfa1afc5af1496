// The scroll capture itself, on its own thread: bring the window under the
// region forward, scroll it tick by tick with the helper program, keep every
// settled new frame, and stitch them when the page stops moving, the user
// stops or cancels, or a limit is reached.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/numbers.hpp"
#include "base/unicode_text.hpp"
#include "capture/capture_buffers.hpp"
#include "capture/capture_state.hpp"
#include "capture/frame_hash.hpp"
#include "capture/helper_process.hpp"
#include "capture/scroll_capture.hpp"
#include "capture/shortcut_map.hpp"
#include "capture/step_controller.hpp"
#include "capture/stitch.hpp"
#include "image/png.hpp"
#include "platform/displays.hpp"
#include "platform/pointer.hpp"
#include "platform/repaint_watch.hpp"
#include "platform/screen_capture.hpp"
#include "platform/windows.hpp"

namespace orvanta::capture {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr size_t kMaxFrames = 300;
constexpr auto kMaxRun = 60s;
// The helper's pixels per click: the worker's first guess of what a click
// does, until the first step has measured it.
constexpr int64_t kHelperPxPerClick = 50;
// The pointer's place: this far inside the region's right edge, on its
// middle row (a margin or the view's scroll bar rather than the content, so
// its hover disturbs the page least), until a step there shows that the
// wheel does not reach the view from there: then the region's centre.
constexpr uint32_t kPointerInset = 3;
// How long the first grab waits for the selector's window to leave the
// screen (its hide waits up to half a second for keys held in it).
constexpr int kSelectorGoneWaitMs = 1000;

const char* kHelperMissing =
    "scroll helper not found — build it with `cmake --build build --target ov_scroll`, which places it at "
    "helpers/ov_scroll beside the program";

void emit_capture_error(const framework::App& app, const std::string& message) {
    (void)app.emit(kCaptureError, framework::Json(message));
}

void emit_capture_ready(const framework::App& app, framework::Json payload) {
    (void)app.emit(kCaptureReady, std::move(payload));
}

void dismiss_scroll_overlays(const framework::App& app) {
    if (auto banner = app.window("scroll-banner")) (void)banner->close();
    close_region_borders(app);
    if (auto capture = app.window("capture")) (void)capture->show();
}

// The region of the display, clipped to it, as a new frame; nothing when the
// grab fails or nothing of the region is on the display.
std::optional<image::RgbaImage> grab_region_frame(const platform::Monitor& display, const ScrollRegion& r) {
    uint32_t iw = display.bounds.width, ih = display.bounds.height;
    uint32_t x = std::min(r.x, iw), y = std::min(r.y, ih);
    uint32_t cw = std::min(iw - x, r.w), ch = std::min(ih - y, r.h);
    if (cw == 0 || ch == 0) return std::nullopt;
    image::RgbaImage frame;
    platform::Rect area{display.bounds.x + int32_t(x), display.bounds.y + int32_t(y), cw, ch};
    if (!platform::capture_area(area, frame)) return std::nullopt;
    return frame;
}

bool excluded_scroll_owner(const std::string& name) {
    for (auto* owner : {"Orvanta", "orvanta", "Dock", "Finder", "Window Server", "WindowServer", "SystemUIServer",
                        "Control Center", "Notification Center", "Spotlight"})
        if (name == owner) return true;
    return false;
}

// The X window of `label`. It is asked on the main thread, so it is looked
// up as the worker starts: once the overlays are opening there, the first
// scroll capture of a run waited 2 s for it.
std::optional<uint64_t> native_window(const framework::App& app, const char* label) {
    auto window = app.window(label);
    if (!window) return std::nullopt;
    auto id = window->native_id();
    if (!id) return std::nullopt;
    return *id;
}

// Waits until the window `id` (`label` in the log) is off the screen, as the
// server sees it: hidden from another thread's connection, it may still be
// mapped (a hide that waits for held keys, requests not yet flushed), and a
// grab now would keep its picture.
void wait_off_screen(std::optional<uint64_t> id, const char* label) {
    if (id && !platform::wait_until_off_screen(*id, kSelectorGoneWaitMs))
        write_stderr(fmt::format("[scroll/mac] the {} window is still on screen for the first frame\n", label));
}

// Brings the window under the region's centre (X pixels) to the front.
void activate_window_under(double cx, double cy) {
    auto windows = platform::list_windows();
    if (!windows) return;
    for (auto& w : *windows) {
        if (excluded_scroll_owner(w.owner_name) || w.desktop_or_dock) continue;
        if (w.bounds.width == 0 || w.bounds.height == 0) continue;
        write_stderr(fmt::format("[scroll/mac]   window '{}' ({},{} {}x{})\n", w.owner_name, w.bounds.x, w.bounds.y,
                                 w.bounds.width, w.bounds.height));
        bool inside = w.bounds.x <= cx && cx < double(w.bounds.x) + w.bounds.width && w.bounds.y <= cy &&
                      cy < double(w.bounds.y) + w.bounds.height;
        if (!inside) continue;
        if (!w.pid) return;
        write_stderr(fmt::format("[scroll/mac] ✓ matched '{}' (pid={})\n", w.owner_name, *w.pid));
        (void)platform::activate_window(w.id);
        return;
    }
}

std::string find_helper(const framework::App& app) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    auto beside = (ec || exe.parent_path().empty() ? std::filesystem::path(".") : exe.parent_path()) / "ov_scroll";
    if (std::filesystem::exists(beside, ec)) return beside.string();
    auto bundled = app.resource_dir() / "helpers" / "ov_scroll";
    if (std::filesystem::exists(bundled, ec)) return bundled.string();
    return beside.string();
}

// The helper's arguments for one step of the wheel at (x, y) (X pixels):
// `clicks` clicks down, or up when `up`. The helper takes pixels and turns
// every 50 of them into a click, so each of its events here is one click.
// They go to the server together: a program that scrolls smoothly
// (WebKitGTK) ends its scroll some 200 ms after the last click, so clicks
// spread out only make the step longer.
std::vector<std::string> helper_clicks(int32_t x, int32_t y, uint32_t clicks, bool up) {
    const int64_t delta = int64_t(clicks) * kHelperPxPerClick;
    return {std::to_string(x), std::to_string(y), fmt::format("{}{}", up ? "" : "-", delta), std::to_string(clicks),
            "0", "0"};
}

// One run of the helper of its own, waited for.
void run_helper_clicks(const std::string& helper, const std::vector<std::string>& args) {
    auto run = run_helper(helper, args);
    if (!run) {
        write_stderr(fmt::format("[scroll/mac] ov_scroll failed to launch: {}\n", run.error()));
        return;
    }
    auto text = std::string(trim_white_space(utf8_lossy(run->stderr_text)));
    if (!text.empty()) write_stderr(fmt::format("[scroll/mac] ov_scroll stderr: {}\n", text));
    if (run->wait_status != 0) {
        if (WIFSIGNALED(run->wait_status))
            write_stderr(fmt::format("[scroll/mac] ov_scroll exited with signal {}\n", WTERMSIG(run->wait_status)));
        else
            write_stderr(fmt::format("[scroll/mac] ov_scroll exited with {}\n", WEXITSTATUS(run->wait_status)));
    }
}

// What the steps of one capture work on: the display, the region, the
// helper and where its events go (the pointer).
struct ScrollSession {
    platform::Monitor display;
    ScrollRegion region;
    std::string helper;
    // The helper kept running for the capture's steps; when it cannot be
    // started or ends, every step runs the helper of its own.
    std::optional<HelperSession> helper_session;
    std::string helper_said;  // its last answer, logged when it changes
    int32_t pointer_x = 0, pointer_y = 0;
    int32_t centre_x = 0;          // where the pointer goes when the wheel does not reach the view from the edge
    bool pointer_at_edge = false;  // the pointer is still at the region's right edge
    bool hover_seen = false;       // rows under the pointer were repainted by its hover in a pair kept
    bool end_doubted = false;      // three still frames were no end once already: the program had stopped drawing
    // How long the last step of `smooth_clicks` clicks took to show the page
    // where they aim, in a program that scrolls smoothly (zero: none yet).
    Clock::duration smooth_took = Clock::duration::zero();
    uint32_t smooth_clicks = 0;
    Clock::time_point start;

    std::optional<image::RgbaImage> grab() const { return grab_region_frame(display, region); }
};

constexpr auto kWatchEvery = 20ms;     // between the grabs that watch a step settle
constexpr auto kWatchNear = 5ms;       // the same around the time a smooth scroll ended last
constexpr auto kNearBefore = 15ms;     // how long before that time the closer watch begins
constexpr auto kStableFor = 100ms;     // a picture unchanged this long has settled
constexpr auto kStableFirst = 250ms;   // the same before the rate is learnt (a smooth scroll may pause as it starts)
constexpr auto kFirstChange = 300ms;   // a step that changed nothing in this long did not move the page
constexpr auto kFirstChangeAtEnd = 150ms;  // the same once a step has shown the page's end
constexpr auto kSettleAtMost = 1500ms;
constexpr auto kSelfChangeGap = 120ms;  // between the two grabs that learn what changes by itself
constexpr auto kLookAgain = 200ms;      // before a frame that did not match is looked at again
constexpr auto kLookAgainStill = 150ms;  // the same for a frame that showed the page unmoved
constexpr auto kDrawAgainWithin = 3s;  // a program that stopped drawing is waited for this long

// Step: `clicks` clicks down (or up) at the pointer; back once the events
// have reached the X server.
void step(ScrollSession& s, uint32_t clicks, bool up) {
    auto args = helper_clicks(s.pointer_x, s.pointer_y, clicks, up);
    if (s.helper_session) {
        auto said = s.helper_session->run(args);
        if (said) {
            if (*said != s.helper_said) write_stderr(fmt::format("[scroll/mac] {}\n", *said));
            s.helper_said = std::move(*said);
            return;
        }
        write_stderr(fmt::format("[scroll/mac] ov_scroll session ended: {}; one run a step from here\n",
                                 said.error()));
        s.helper_session.reset();
    }
    run_helper_clicks(s.helper, args);
}

// Settle: watches the region after a step until the picture has stopped
// changing: unchanged for `stable_for` but for a few rows repainting in place
// (a caret, a row under the pointer), once it has changed from `before`, or
// unchanged from `before` for `first_change` (the page did not move). When
// `arrived` is given, two grabs in a row alike that it accepts (the page
// shows the place the clicks were to take it to) have settled too, and so
// has one grab that it accepts as it moves (told whether the grab is alike
// the one before). The
// watch starts from `from` when given (a grab already made), else from a new
// grab; `changed`, when given, tells whether the picture ever changed from
// `before`. The frame it settled on; nothing when the region cannot be
// grabbed.
struct SettleRule {
    Clock::duration stable_for = kStableFor;
    Clock::duration first_change = kFirstChange;
    Clock::duration every = kWatchEvery;
    // From this long after the start, grabs come every kWatchNear (zero:
    // never): when the step is expected to end.
    Clock::duration near = Clock::duration::zero();
    std::function<bool(const image::RgbaImage&, bool alike)> arrived;
    // A picture that did not move is taken as it is, not looked at again:
    // the page has shown its end (see match).
    bool still_is_final = false;
};
std::optional<image::RgbaImage> settle(const ScrollSession& s, const image::RgbaImage& before,
                                       const PatchMask& mask, const SettleRule& rule = {},
                                       std::optional<image::RgbaImage> from = std::nullopt,
                                       bool* ever_changed = nullptr) {
    const auto begun = Clock::now();
    auto frame = from ? std::move(from) : s.grab();
    if (!frame) return std::nullopt;
    bool changed = !compare_still(before, *frame, mask).still;
    auto stable_since = Clock::now();
    for (;;) {
        const auto now = Clock::now();
        if (changed && now - stable_since >= rule.stable_for) break;
        if (!changed && now - begun >= rule.first_change) break;
        if (now - begun >= kSettleAtMost) break;
        const bool closer = rule.near > Clock::duration::zero() && now - begun >= rule.near;
        std::this_thread::sleep_for(closer ? Clock::duration(kWatchNear) : rule.every);
        auto next = s.grab();
        if (!next) break;
        const StillCheck c = compare_still(*frame, *next, mask);
        if (!c.quiet) stable_since = Clock::now();
        if (!changed && !compare_still(before, *next, mask).still) {
            changed = true;
            stable_since = Clock::now();
        }
        frame = std::move(next);
        if (changed && rule.arrived && rule.arrived(*frame, c.quiet)) break;
    }
    if (ever_changed) *ever_changed = changed;
    return frame;
}

// Learn: two grabs with no scroll in between; the tiles that changed from
// one to the other change by themselves (a spinner, a caret, a video) and
// go into the mask. Only a pair that changed in a few rows teaches it: a
// page still moving teaches nothing. The later grab.
std::optional<image::RgbaImage> learn_self_changing(const ScrollSession& s, Stitcher& stitcher,
                                                    const image::RgbaImage& first) {
    std::this_thread::sleep_for(kSelfChangeGap);
    auto second = s.grab();
    if (!second) return second;
    const StillCheck c = compare_still(first, *second, stitcher.mask());
    if (!c.still && c.quiet) {
        write_stderr(fmt::format("[scroll/mac] {} tiles change by themselves\n", c.changed.size()));
        stitcher.mark_self_changing(c.changed);
    }
    return second;
}

// Watches the region for up to `within` after `frame` was grabbed, a grab
// every kWatchEvery: the first grab that differs from it in more than a few
// rows (the page moving again), or with `any` in any tile outside the mask;
// nothing when none does.
std::optional<image::RgbaImage> watch_for_change(const ScrollSession& s, const image::RgbaImage& frame,
                                                 const PatchMask& mask, Clock::duration within, bool any = false) {
    const auto until = Clock::now() + within;
    while (Clock::now() < until) {
        std::this_thread::sleep_for(std::min<Clock::duration>(kWatchEvery, until - Clock::now()));
        auto later = s.grab();
        if (!later) return std::nullopt;
        const StillCheck c = compare_still(frame, *later, mask);
        if (any ? !c.still : !c.quiet) return later;
    }
    return std::nullopt;
}

// After three still frames: one click back up, which a program at the end
// of its page answers at once (then one click down again, not waited for):
// the page moves, or at least something outside the mask is drawn anew. A
// program that draws nothing has stopped drawing for a while (it hangs, a
// loaded machine), with the page anywhere.
bool click_back_up_answered(ScrollSession& s, const image::RgbaImage& frame, const PatchMask& mask) {
    step(s, 1, true);
    if (!watch_for_change(s, frame, mask, kFirstChange, true)) return false;
    step(s, 1, false);
    return true;
}

// Match: the settled frame against the last frame kept. A program slow to
// start scrolling or to finish drawing (a loaded machine) looks as if it
// stood still, moved too little or moved wrongly: such an outcome is looked
// at again a few times, as long as the picture still changes: the region is
// watched for as long as a look waits, and once it changes it settles by
// `rule` (the step's own: it ends as soon as the page shows where the clicks
// were to take it). A frame that differs from the last one kept in a few rows
// only is looked at once more with what changes by itself learnt from two
// grabs.
std::pair<image::RgbaImage, PairMatch> match(const ScrollSession& s, image::RgbaImage frame, Stitcher& stitcher,
                                              MatchHints hints, const SettleRule& rule = {},
                                              std::optional<PairMatch> known = std::nullopt) {
    PairMatch m = known ? std::move(*known) : stitcher.match(frame, hints);
    // A move much shorter than the clicks should give is a program that
    // paused in the middle of a smooth scroll (or the end of the page):
    // looked at again too, so that no frame it drew on the way is kept.
    auto unsure = [&] {
        if (m.kind == PairMatch::Unchanged && rule.still_is_final) return false;
        return m.kind != PairMatch::Moved || (hints.expected_shift && m.shift * 2 < hints.expected_shift);
    };
    for (int look = 0; look < 3 && unsure(); ++look) {
        auto later = watch_for_change(s, frame, stitcher.mask(),
                                      look == 0 && m.kind == PairMatch::Unchanged ? kLookAgainStill : kLookAgain);
        if (!later) break;
        later = settle(s, frame, stitcher.mask(), rule, std::move(later));
        if (!later) break;
        frame = std::move(*later);
        m = stitcher.match(frame, hints);
    }
    if (m.kind == PairMatch::Unchanged && !m.changed.empty()) {
        if (auto again = learn_self_changing(s, stitcher, frame)) frame = std::move(*again);
        m = stitcher.match(frame, hints);
    }
    return {std::move(frame), std::move(m)};
}

// After a back-up: the page should show the last frame kept again. When it
// went further up than that (clicks that had not moved it were scrolled
// back), it is stepped down again by the clicks the difference amounts to.
// When it shows further down, the last frame was kept from a program that
// painted behind its scrolling (WebKitGTK held up by a header that shrank
// and recoloured, a loaded machine): the page had gone on below what that
// frame showed, and every step from there moves past what can be matched.
// What it shows now is kept as the next frame where it matches; otherwise
// it is stepped up.
void restore_position(ScrollSession& s, Stitcher& stitcher, const StepController& steps) {
    auto back = settle(s, stitcher.last(), stitcher.mask());
    if (!back || !steps.learned()) return;
    const auto offset = offset_from(stitcher.last(), *back, stitcher.mask());
    if (!offset || *offset == 0) return;
    if (*offset > 0) {
        const PairMatch m = stitcher.match(*back);
        if (m.kind == PairMatch::Moved && int64_t(m.shift) == *offset) {
            write_stderr(fmt::format("[scroll/mac] frame {} (hash={}, backed up to {}px below the last frame)\n",
                                     stitcher.count(), frame_hash(*back), m.shift));
            stitcher.take(std::move(*back), m);
            return;
        }
    }
    const auto clicks = uint32_t(std::lround(double(std::abs(*offset)) / steps.px_per_click()));
    if (*offset < 0)
        write_stderr(fmt::format("[scroll/mac] backed up {}px past the last frame: {} clicks down again\n", -*offset,
                                 clicks));
    else
        write_stderr(fmt::format("[scroll/mac] backed up to {}px below the last frame: {} clicks up again\n", *offset,
                                 clicks));
    if (clicks == 0) return;
    step(s, clicks, *offset > 0);
    (void)settle(s, *back, stitcher.mask());
}

// The largest step that lets every row spoilt in one frame (under the
// pointer's hover, once a pair has shown one; in an area that changes by
// itself) be taken from another: such rows at [a, b) of one frame show in the next one when the
// step is at most a, in the one before when it is at most h - b.
uint32_t shift_cap(const ScrollSession& s, const Stitcher& stitcher) {
    const uint32_t h = s.region.h;
    uint32_t cap = UINT32_MAX;
    auto spoilt = [&](uint32_t a, uint32_t b) { cap = std::min(cap, std::max(a, h - std::min(b, h))); };
    if (auto [a, b] = stitcher.mask().rows(); b > a) spoilt(a, b);
    if (s.hover_seen) {
        const uint32_t p = uint32_t(s.pointer_y - (int64_t(s.display.bounds.y) + s.region.y));
        spoilt(p > kHoverRows ? p - kHoverRows : 0, p + kHoverRows);
    }
    return cap;
}

enum class Ended { Stopped, Bottom, FrameLimit, TimeLimit };

// Finish: stitches what was kept, stores it as the capture and tells the
// capture window; `at_limit` when the page goes on below what was kept.
template <typename ShowMain, typename Unregister>
void finish(const framework::App& app, Stitcher* stitcher, bool at_limit, ShowMain& show_main_again,
            Unregister& unregister_escape) {
    show_main_again();
    write_stderr(fmt::format("[scroll/mac] loop exit — {} frames, stitching\n", stitcher ? stitcher->count() : 0));
    set_flag(SCROLL_ACTIVE, false);
    unregister_escape();
    if (!stitcher) {
        dismiss_scroll_overlays(app);
        return emit_capture_error(app, "no frames captured");
    }
    StitchResult result = stitcher->finish();
    auto png = image::encode_png(result.image, &app.tasks(), 512 * 1024);
    if (!png) {
        dismiss_scroll_overlays(app);
        return emit_capture_error(app, "encode: " + png.error());
    }
    if (auto shared = app.state<SharedCaptureState>()) {
        auto lock = lock_capture_state(*shared);
        store_raw_image(shared->state, std::move(result.image));
        shared->state.capture_bytes = std::move(*png);
        shared->state.scale_factor = 1.0;
    }
    dismiss_scroll_overlays(app);
    // The editor opens over the program that was scrolled, which still has
    // the keyboard: take it, so keys reach the editor.
    if (auto capture = app.window("capture")) (void)capture->set_focus();
    auto payload = capture_ready_payload("scroll-final", "image/png", std::nullopt);
    if (!result.gaps.empty()) payload["gaps"] = result.gaps.size();
    if (at_limit) payload["limit"] = true;
    emit_capture_ready(app, std::move(payload));
}

// Keep: one step of the loop, from the clicks to what is done with the
// frame they gave. Whether the page ended.
bool step_and_keep(ScrollSession& s, Stitcher& stitcher, StepController& steps) {
    const uint32_t cap = shift_cap(s, stitcher);
    steps.set_shift_cap(cap);
    const uint32_t clicks = steps.clicks();
    const MatchHints hints{steps.expected_shift()};
    step(s, clicks, false);
    const auto stepped = Clock::now();
    SettleRule rule;
    rule.stable_for = steps.learned() ? kStableFor : kStableFirst;
    // Once a step has moved the page short of where its clicks aim (its
    // end), the still frames that follow confirm it: each is watched for
    // half as long as any step, and none is looked at again; the three take
    // about 0.5 s. A page that stood still where its clicks aim may only
    // have paused: each of its still frames is looked at again, about 1.4 s
    // for the three. Either way a click back up then tells an end from a
    // program that stopped drawing.
    if (steps.end_seen()) {
        rule.still_is_final = true;
        rule.first_change = kFirstChangeAtEnd;
    }
    // Once the rate is learnt, a picture that has stopped where the clicks
    // were to take the page is the step's end: no need to watch it stay so.
    // Several clicks may move the page a pixel or two more or less than
    // the rate says (WebKitGTK), so "there" is within a few rows. A program
    // that scrolls smoothly (a grab showed the page partway, between the
    // places of whole clicks) draws whole frames as it goes: its first grab
    // exactly where the clicks aim is the end of its scroll, with no grab
    // after it to wait for. A program that scrolls click by click (xterm)
    // may be caught drawing a click's new rows, and is watched standing.
    std::optional<PairMatch> arrived;
    // A smooth scroll of as many clicks as the last one ends about when
    // that one did: the grabs come closer then, so that its end is seen
    // sooner (and no more often while it moves).
    if (s.smooth_clicks == clicks && s.smooth_took > kNearBefore) rule.near = s.smooth_took - kNearBefore;
    if (hints.expected_shift > 0) {
        const uint32_t expected = hints.expected_shift;
        const uint32_t near = StepController::arrival_tolerance(expected);
        const double rate = steps.px_per_click();
        bool smooth = false;
        rule.arrived = [&, expected, near, rate](const image::RgbaImage& frame, bool alike) {
            PairMatch m = stitcher.match(frame, hints);
            if (m.kind != PairMatch::Moved) return false;
            if (m.shift + near < expected) {
                const double clicks_there = double(m.shift) / rate;
                if (std::abs(clicks_there - std::round(clicks_there)) * rate > double(near)) smooth = true;
                return false;
            }
            if (m.shift > expected + near || !(alike || (smooth && m.shift == expected))) return false;
            if (smooth && m.shift == expected) {
                s.smooth_took = Clock::now() - stepped;
                s.smooth_clicks = clicks;
            }
            arrived = std::move(m);
            return true;
        };
    }
    auto settled = settle(s, stitcher.last(), stitcher.mask(), rule);
    if (!settled) return false;
    auto [frame, m] = match(s, std::move(*settled), stitcher, hints, rule, std::move(arrived));
    const size_t kept = stitcher.count();
    if (m.kind == PairMatch::Moved && m.shift > cap && clicks > 1) {
        // The page moved further than lets the rows spoilt in the last
        // frame be seen in this one (a rate learnt short, a smooth scroll
        // that went on): scrolled back and taken again with fewer clicks.
        write_stderr(fmt::format("[scroll/mac] {} clicks moved {}px, more than the {}px a step may: again\n", clicks,
                                 m.shift, cap));
        m.kind = PairMatch::Rejected;
    }
    if (m.kind == PairMatch::Unchanged && s.pointer_at_edge && !steps.learned()) {
        // The region's edge lies over something that does not scroll (the
        // page beside an element scrolled inside it): the centre is over
        // the view.
        s.pointer_x = s.centre_x;
        s.pointer_at_edge = false;
        (void)platform::warp_pointer(s.pointer_x, s.pointer_y);
        write_stderr("[scroll/mac] the wheel does not reach the view at the region's edge: pointer to the centre\n");
        return false;
    }
    StepAction action = steps.observe(m);
    switch (action.kind) {
        case StepAction::Keep:
            if (m.hover && !s.hover_seen) {
                s.hover_seen = true;
                write_stderr("[scroll/mac] the rows under the pointer change with it: shorter steps\n");
            }
            write_stderr(fmt::format("[scroll/mac] frame {} (hash={}, {} clicks moved {}px{})\n", kept,
                                     frame_hash(frame), clicks, m.shift, m.by_prior ? ", as expected" : ""));
            stitcher.take(std::move(frame), m);
            return false;
        case StepAction::Drop:
        case StepAction::Bottom:
            write_stderr(fmt::format("[scroll/mac] identical #{} (hash={})\n", steps.still_frames(),
                                     frame_hash(frame)));
            // A page that never moved (it does not scroll, or the clicks do
            // not reach it) cannot move back up either.
            if (action.kind == StepAction::Drop || !steps.learned() ||
                click_back_up_answered(s, frame, stitcher.mask()))
                return action.kind == StepAction::Bottom;
            // The clicks changed nothing because nothing was drawn: the page
            // may be anywhere. Watched again from the start, once.
            if (s.end_doubted) {
                write_stderr("[scroll/mac] a click back up changed nothing again: taken as the end\n");
                return true;
            }
            write_stderr("[scroll/mac] a click back up changed nothing: the program has stopped drawing; waiting for it\n");
            s.end_doubted = true;
            steps.doubt_end();
            // No more clicks until it draws again: it then shows the page
            // where the clicks it had not drawn took it, kept as the next
            // frame where it matches.
            if (auto woke = watch_for_change(s, frame, stitcher.mask(), kDrawAgainWithin)) {
                auto drawn = settle(s, frame, stitcher.mask(), {}, std::move(woke));
                if (!drawn) return false;
                const PairMatch again = stitcher.match(*drawn);
                if (again.kind != PairMatch::Moved) return false;
                write_stderr(fmt::format("[scroll/mac] frame {} (hash={}, {}px below the last frame, drawn again)\n",
                                         kept, frame_hash(*drawn), again.shift));
                stitcher.take(std::move(*drawn), again);
            }
            return false;
        case StepAction::Retry:
            log_unmatched_pair(kept, m);
            write_stderr(fmt::format("[scroll/mac] no match after {} clicks: back up {}, then {} clicks\n", clicks,
                                     action.back_clicks, steps.clicks()));
            step(s, action.back_clicks, true);
            restore_position(s, stitcher, steps);
            return false;
        case StepAction::KeepAfterGap:
            log_unmatched_pair(kept, m);
            write_stderr(fmt::format("[scroll/mac] frame {} (hash={}) after a gap: {}\n", kept, frame_hash(frame),
                                     gap_words(action.missing)));
            stitcher.take_after_gap(std::move(frame), action.missing);
            return false;
    }
    return false;
}

// The reason the loop ends, checked before every step.
std::optional<Ended> should_end(const ScrollSession& s, const Stitcher& stitcher) {
    if (flag(SCROLL_STOP_REQUESTED)) return Ended::Stopped;
    if (stitcher.count() >= kMaxFrames) return Ended::FrameLimit;
    if (Clock::now() - s.start > kMaxRun) return Ended::TimeLimit;
    return std::nullopt;
}

}  // namespace

void run_scroll_capture(framework::App app, ScrollRegion region, std::unique_ptr<platform::RepaintWatch> repaint) {
    auto unregister_escape = [&] { (void)unregister_shortcut(app, "Escape"); };
    auto monitors = platform::list_monitors();
    if (!monitors || monitors->empty()) {
        std::string message = monitors ? "no monitors" : "monitors: " + monitors.error();
        if (!monitors) write_stderr(fmt::format("[scroll] display listing failed: {}\n", monitors.error()));
        set_flag(SCROLL_ACTIVE, false);
        unregister_escape();
        dismiss_scroll_overlays(app);
        return emit_capture_error(app, message);
    }
    ScrollSession session;
    session.display = *platform::primary_or_first(*monitors);
    session.region = region;

    const auto capture_id = native_window(app, "capture");
    bool hid_main = false;
    std::optional<uint64_t> main_id;
    if (auto main = app.window("main")) {
        auto visible = main->is_visible();
        if (visible && *visible) {
            main_id = native_window(app, "main");
            hid_main = bool(main->hide());
        }
    }
    auto show_main_again = [&] {
        if (!hid_main) return;
        if (auto main = app.window("main")) (void)main->show();
    };

    // The region is in X pixels of the main display; X11 has no points, so
    // the window search, the pointer and the helper all take root pixels.
    // Only the log lines show them in points.
    auto screen = platform::main_screen();
    double backing = screen && screen->scale > 0 ? screen->scale : 1.0;
    const int64_t left = int64_t(session.display.bounds.x) + region.x;
    const int64_t top = int64_t(session.display.bounds.y) + region.y;
    const int32_t px = saturate_i32(left + region.w / 2), py = saturate_i32(top + region.h / 2);
    write_stderr(fmt::format("[scroll/mac] looking for window at ({:.0f}, {:.0f}) [raw px]\n",
                             (region.x + region.w / 2) / backing, (region.y + region.h / 2) / backing));
    // The selector's frozen screen (and the panel) off the screen first,
    // and the region drawn again by what it covered: until then the screen
    // keeps the selector's picture, the page as it was but for the
    // selection's outline, and a first frame grabbed from it is never
    // matched. No pause for the window to come forward and repaint: the
    // first frame is watched until it has stood still for 300 ms, which
    // sees that too.
    wait_off_screen(capture_id, "capture");
    if (repaint && !repaint->wait(kSelectorGoneWaitMs))
        write_stderr("[scroll/mac] nothing drew the region again after the capture window went\n");
    repaint.reset();
    if (hid_main) wait_off_screen(main_id, "main");
    activate_window_under(px, py);
    session.centre_x = px;
    session.pointer_x = saturate_i32(left + region.w - 1 - std::min<uint32_t>(kPointerInset, region.w / 2));
    session.pointer_y = py;
    session.pointer_at_edge = session.pointer_x > px;

    session.helper = find_helper(app);
    std::error_code ec;
    bool exists = std::filesystem::exists(session.helper, ec);
    write_stderr(
        fmt::format("[scroll/mac] scroll helper: {} (exists={})\n", session.helper, exists ? "true" : "false"));
    if (!exists) {
        show_main_again();
        dismiss_scroll_overlays(app);
        set_flag(SCROLL_ACTIVE, false);
        unregister_escape();
        return emit_capture_error(app, kHelperMissing);
    }

    if (auto started = HelperSession::start(session.helper)) session.helper_session.emplace(std::move(*started));
    else write_stderr(fmt::format("[scroll/mac] ov_scroll session failed to start: {}\n", started.error()));

    session.start = Clock::now();
    StepController steps(region.h, double(kHelperPxPerClick));
    write_stderr(fmt::format("[scroll/mac] region {}px → first step 1 click (guess {}px a click)\n", region.h,
                             kHelperPxPerClick));

    // The first frame, and what changes by itself in it before anything
    // scrolls, before the pointer moves over the region: the row it comes
    // to rest over may be highlighted from then on, and in this frame no
    // other frame could stand in for it. When the region did not change at
    // all while it settled (every grab of its 300 ms alike), those grabs are
    // the pair that learns what changes by itself: nothing does at the pace
    // two grabs 120 ms apart would see.
    std::optional<Stitcher> stitcher;
    if (auto before = session.grab()) {
        bool changed = true;
        auto settled = settle(session, *before, PatchMask(before->width, before->height), {}, std::nullopt, &changed);
        if (settled) {
            stitcher.emplace(std::move(*settled));
            stitcher->set_pointer_row(uint32_t(session.pointer_y - top));
            // Where the user's pointer rested, at the end of the drag (at
            // the region's corner): the row it hovers may reach into the
            // region from beside it too.
            if (auto at = platform::pointer_position();
                at && at->y + kHoverRows >= double(top) && at->y < double(top + region.h + kHoverRows))
                stitcher->set_first_pointer_row(
                    uint32_t(std::clamp(at->y - double(top), 0.0, double(region.h - 1))));
            if (changed) (void)learn_self_changing(session, *stitcher, stitcher->last());
            write_stderr(fmt::format("[scroll/mac] frame 0 ({}x{}, hash={})\n", stitcher->last().width,
                                     stitcher->last().height, frame_hash(stitcher->last())));
        }
    }

    (void)platform::warp_pointer(session.pointer_x, session.pointer_y);
    write_stderr(fmt::format("[scroll/mac] cursor warped to ({:.1f}, {:.1f})\n",
                             (session.pointer_x - session.display.bounds.x) / backing,
                             (session.pointer_y - session.display.bounds.y) / backing));

    auto cancel = [&] {
        set_flag(SCROLL_ACTIVE, false);
        unregister_escape();
        show_main_again();
        dismiss_scroll_overlays(app);
        emit_capture_error(app, "scroll capture cancelled");
    };
    if (flag(SCROLL_CANCEL_REQUESTED)) return cancel();

    Ended ended = Ended::Stopped;
    while (stitcher) {
        if (auto reason = should_end(session, *stitcher)) {
            ended = *reason;
            break;
        }
        const bool bottom = step_and_keep(session, *stitcher, steps);
        if (flag(SCROLL_CANCEL_REQUESTED)) return cancel();
        if (bottom) {
            write_stderr("[scroll/mac] bottom reached\n");
            ended = Ended::Bottom;
            break;
        }
    }
    if (ended == Ended::FrameLimit)
        write_stderr(fmt::format("[scroll/mac] stopped at the {}-frame limit: the page goes on below what was kept\n",
                                 kMaxFrames));
    if (ended == Ended::TimeLimit)
        write_stderr(fmt::format("[scroll/mac] stopped at the {}-second limit: the page goes on below what was kept\n",
                                 std::chrono::duration_cast<std::chrono::seconds>(kMaxRun).count()));
    finish(app, stitcher ? &*stitcher : nullptr, ended == Ended::FrameLimit || ended == Ended::TimeLimit,
           show_main_again, unregister_escape);
}

}  // namespace orvanta::capture
