// The scroll capture itself, on its own thread: bring the window under the
// region forward, scroll it tick by tick with the helper program, keep every
// settled new frame, and stitch them when the page stops moving, the user
// stops or cancels, or a limit is reached.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sys/wait.h>
#include <thread>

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

// One step of the wheel at the region's centre (X pixels): `clicks` clicks
// down, or up when `up`. The helper takes pixels and turns every 50 of them
// into a click, so each of its events here is one click, 15 ms apart.
void run_helper_clicks(const std::string& helper, int32_t x, int32_t y, uint32_t clicks, bool up) {
    const int64_t delta = int64_t(clicks) * kHelperPxPerClick;
    auto run = run_helper(helper, {std::to_string(x), std::to_string(y), fmt::format("{}{}", up ? "" : "-", delta),
                                   std::to_string(clicks), "15", "0"});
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

// Grabs until the picture stops changing (or 1.5 s pass); the frame it
// settled on. Stopped means still in two grabs in a row, 80 ms apart (a busy
// program can pause once in the middle of drawing). Still means unchanged
// but for a few tiles that change by themselves (a spinner, a caret): those
// are noted in the stitcher's mask, so they never keep a step waiting nor
// count as page content.
image::RgbaImage settle(const platform::Monitor& display, const ScrollRegion& region, image::RgbaImage frame,
                        Stitcher* stitcher) {
    static const PatchMask kNoMask;
    auto deadline = Clock::now() + 1500ms;
    int stills = 0;
    for (;;) {
        std::this_thread::sleep_for(80ms);
        auto next = grab_region_frame(display, region);
        if (!next) break;
        StillCheck still = compare_still(frame, *next, stitcher ? stitcher->mask() : kNoMask);
        frame = std::move(*next);
        if (still.still) {
            if (stitcher) stitcher->mark_changing(still.changed);
            if (++stills == 2) break;
        } else {
            stills = 0;
        }
        if (Clock::now() >= deadline) break;
    }
    return frame;
}

// The settled frame after a step and how it matches the last frame taken. A
// program slow to start scrolling or to finish drawing (a loaded machine)
// looks as if it stood still or moved wrongly: such an outcome is looked at
// again a few times, as long as the picture still changes.
std::pair<image::RgbaImage, PairMatch> settled_match(const platform::Monitor& display, const ScrollRegion& region,
                                                      image::RgbaImage grabbed, Stitcher& stitcher) {
    image::RgbaImage frame = settle(display, region, std::move(grabbed), &stitcher);
    PairMatch m = stitcher.match(frame);
    for (int look = 0; look < 3 && m.kind != PairMatch::Moved; ++look) {
        std::this_thread::sleep_for(200ms);
        auto again = grab_region_frame(display, region);
        if (!again) break;
        image::RgbaImage later = settle(display, region, std::move(*again), &stitcher);
        if (compare_still(frame, later, stitcher.mask()).still) break;
        frame = std::move(later);
        m = stitcher.match(frame);
    }
    return {std::move(frame), std::move(m)};
}

}  // namespace

void run_scroll_capture(framework::App app, ScrollRegion region) {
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
    platform::Monitor display = *platform::primary_or_first(*monitors);

    bool hid_main = false;
    if (auto main = app.window("main")) {
        auto visible = main->is_visible();
        if (visible && *visible) hid_main = bool(main->hide());
    }
    auto show_main_again = [&] {
        if (!hid_main) return;
        if (auto main = app.window("main")) (void)main->show();
    };

    // The region is in X pixels of the main display; X11 has no points, so
    // the window search, the pointer and the helper all take root pixels.
    // Only the log line shows the centre in points.
    auto screen = platform::main_screen();
    double backing = screen && screen->scale > 0 ? screen->scale : 1.0;
    const int32_t px = saturate_i32(int64_t(display.bounds.x) + region.x + region.w / 2);
    const int32_t py = saturate_i32(int64_t(display.bounds.y) + region.y + region.h / 2);
    double cx = (region.x + region.w / 2) / backing, cy = (region.y + region.h / 2) / backing;
    write_stderr(fmt::format("[scroll/mac] looking for window at ({:.0f}, {:.0f}) [raw px]\n", cx, cy));
    activate_window_under(px, py);
    std::this_thread::sleep_for(200ms);
    (void)platform::warp_pointer(px, py);
    write_stderr(fmt::format("[scroll/mac] cursor warped to ({:.1f}, {:.1f})\n", cx, cy));
    std::this_thread::sleep_for(80ms);

    auto helper = find_helper(app);
    std::error_code ec;
    bool exists = std::filesystem::exists(helper, ec);
    write_stderr(fmt::format("[scroll/mac] scroll helper: {} (exists={})\n", helper, exists ? "true" : "false"));
    if (!exists) {
        show_main_again();
        dismiss_scroll_overlays(app);
        set_flag(SCROLL_ACTIVE, false);
        unregister_escape();
        return emit_capture_error(app, kHelperMissing);
    }

    auto start = Clock::now();
    StepController steps(region.h, double(kHelperPxPerClick));
    write_stderr(fmt::format("[scroll/mac] region {}px → first step 1 click (guess {}px a click)\n", region.h,
                             kHelperPxPerClick));

    std::optional<Stitcher> stitcher;
    auto keep_first = [&](image::RgbaImage frame) {
        write_stderr(fmt::format("[scroll/mac] frame 0 ({}x{}, hash={})\n", frame.width, frame.height,
                                 frame_hash(frame)));
        stitcher.emplace(std::move(frame));
    };
    if (auto first = grab_region_frame(display, region)) keep_first(std::move(*first));

    auto cancel = [&] {
        set_flag(SCROLL_ACTIVE, false);
        unregister_escape();
        show_main_again();
        dismiss_scroll_overlays(app);
        emit_capture_error(app, "scroll capture cancelled");
    };
    if (flag(SCROLL_CANCEL_REQUESTED)) return cancel();

    for (;;) {
        size_t kept = stitcher ? stitcher->count() : 0;
        if (flag(SCROLL_STOP_REQUESTED) || kept >= kMaxFrames || Clock::now() - start > kMaxRun) break;
        const uint32_t clicks = steps.clicks();
        run_helper_clicks(helper, px, py, clicks, false);
        std::this_thread::sleep_for(120ms);
        auto grabbed = grab_region_frame(display, region);
        if (grabbed) {
            if (!stitcher) {
                keep_first(settle(display, region, std::move(*grabbed), nullptr));
            } else {
                auto [frame, m] = settled_match(display, region, std::move(*grabbed), *stitcher);
                StepAction action = steps.observe(m);
                switch (action.kind) {
                    case StepAction::Keep:
                        write_stderr(fmt::format("[scroll/mac] frame {} (hash={}, {} clicks moved {}px)\n", kept,
                                                 frame_hash(frame), clicks, m.shift));
                        stitcher->take(std::move(frame), m);
                        break;
                    case StepAction::Drop:
                    case StepAction::Bottom:
                        stitcher->mark_changing(m.changed);
                        write_stderr(fmt::format("[scroll/mac] identical #{} (hash={})\n", steps.still_frames(),
                                                 frame_hash(frame)));
                        break;
                    case StepAction::Retry:
                        log_unmatched_pair(kept, m);
                        write_stderr(fmt::format("[scroll/mac] no match after {} clicks: back up, then {} clicks\n",
                                                 clicks, steps.clicks()));
                        run_helper_clicks(helper, px, py, action.back_clicks, true);
                        std::this_thread::sleep_for(120ms);
                        if (auto back = grab_region_frame(display, region))
                            (void)settle(display, region, std::move(*back), &*stitcher);
                        break;
                    case StepAction::KeepAfterGap:
                        log_unmatched_pair(kept, m);
                        write_stderr(fmt::format("[scroll/mac] frame {} (hash={}) after a gap of about {} rows\n",
                                                 kept, frame_hash(frame), action.missing));
                        stitcher->take_after_gap(std::move(frame), action.missing);
                        break;
                }
                if (action.kind == StepAction::Bottom) {
                    write_stderr("[scroll/mac] bottom reached\n");
                    break;
                }
            }
        }
        if (flag(SCROLL_CANCEL_REQUESTED)) return cancel();
    }

    show_main_again();
    write_stderr(fmt::format("[scroll/mac] loop exit — {} frames, stitching\n", stitcher ? stitcher->count() : 0));
    set_flag(SCROLL_ACTIVE, false);
    unregister_escape();
    if (!stitcher) {
        dismiss_scroll_overlays(app);
        return emit_capture_error(app, "no frames captured");
    }
    StitchResult result = stitcher->finish();
    stitcher.reset();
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
    emit_capture_ready(app, std::move(payload));
}

}  // namespace orvanta::capture
