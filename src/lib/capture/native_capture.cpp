#include "capture/native_capture.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "base/huge_pages.hpp"
#include "base/log.hpp"
#include "base/numbers.hpp"
#include "capture/capture_buffers.hpp"
#include "capture/capture_data.hpp"
#include "capture/capture_state.hpp"
#include "capture/focus_return.hpp"
#include "framework/main_thread.hpp"
#include "image/png.hpp"
#include "platform/clipboard.hpp"
#include "platform/permissions.hpp"
#include "platform/pointer.hpp"
#include "platform/screen_capture.hpp"
#include "platform/windows.hpp"

namespace orvanta::capture {

namespace {

using Clock = std::chrono::steady_clock;

// How long the panel may take to leave the screen before a grab goes ahead.
constexpr int kPanelHideWaitMs = 700;

// How long a capture waits for the capture page to load (a press right after
// start, on a loaded machine).
constexpr auto kCapturePageWait = std::chrono::seconds(30);

// For the length of a grab: while the panel may show the naming dialog of an
// earlier instant capture, the panel is taken off the screen, so neither it
// nor its dialog is in the shot; it comes back (with the focus, for the
// dialog) when the grab is done.
class PanelOutOfShot {
public:
    explicit PanelOutOfShot(const framework::App& app) {
        if (!flag(PANEL_SHOWS_INSTANT_FILE)) return;
        auto main = app.window("main");
        if (!main) return;
        auto visible = main->is_visible();
        if (!visible || !*visible) return;
        auto id = main->native_id();
        if (!main->hold_off_screen()) return;
        main_ = *main;
        if (id && !platform::wait_until_off_screen(*id, kPanelHideWaitMs))
            write_stderr("[capture] the panel is still on screen for the grab\n");
        else
            write_stderr("[capture] panel kept out of the grab (its instant dialog may be open)\n");
    }
    ~PanelOutOfShot() {
        if (!main_) return;
        (void)main_->release_off_screen();
        (void)main_->set_focus();
    }
    PanelOutOfShot(const PanelOutOfShot&) = delete;
    PanelOutOfShot& operator=(const PanelOutOfShot&) = delete;

private:
    std::optional<framework::Window> main_;
};

using FramePtr = std::shared_ptr<const platform::Frame>;

// The main display (the primary monitor, else the first).
Result<FramePtr> grab_primary_monitor() {
    auto monitors = platform::list_monitors();
    if (!monitors) return error(fmt::format("display listing failed: {}", monitors.error()));
    auto* main = platform::primary_or_first(*monitors);
    if (!main) return error("no primary monitor found");
    auto frame = platform::grab_monitor_frame(*main);
    if (!frame) return error(fmt::format("display capture failed: {}", frame.error()));
    return frame;
}

// The monitor under the pointer, grabbed; nothing (after a log line) when
// the lookup or the grab fails.
FramePtr grab_monitor_under_pointer() {
    auto pointer = platform::pointer_position();
    if (!pointer) return nullptr;
    int32_t x = saturate_i32(pointer->x), y = saturate_i32(pointer->y);
    auto found = platform::monitors_at(x, y);
    std::string failure;
    if (!found) failure = fmt::format("display lookup failed: {}", found.error());
    else if (found->empty()) failure = "Monitor not found";
    else if (!found->front().active) failure = "Monitor is not active";
    if (!failure.empty()) {
        write_stderr(fmt::format("[native/mac] display under cursor at ({},{}) not found: {}\n", x, y, failure));
        return nullptr;
    }
    auto frame = platform::grab_monitor_frame(found->front());
    if (!frame) {
        write_stderr(fmt::format("[native/mac] monitor-under-cursor capture failed: {}\n", frame.error()));
        return nullptr;
    }
    write_stderr(fmt::format("[native/mac] fullscreen: captured monitor under cursor at ({:.0f},{:.0f}) -> {}x{}\n",
                             pointer->x, pointer->y, (*frame)->width, (*frame)->height));
    return *frame;
}

Result<FramePtr> grab_frontmost_window() {
    auto windows = platform::list_windows();
    if (!windows) return error(fmt::format("window listing failed: {}", windows.error()));
    auto monitors = platform::list_monitors();
    std::vector<platform::Monitor> displays = monitors ? *monitors : std::vector<platform::Monitor>{};
    std::vector<const platform::WindowInfo*> candidates;
    for (auto& w : *windows)
        if (is_capture_candidate(w, displays)) candidates.push_back(&w);
    if (candidates.empty()) {
        write_stderr("[native/mac] window capture: no candidate — falling back to fullscreen\n");
        return grab_primary_monitor();
    }
    const platform::WindowInfo* chosen = candidates.front();
    for (auto* w : candidates) {
        auto front = platform::frontmost_pid();
        if (front == w->pid) {  // both known and equal, or both unknown
            chosen = w;
            break;
        }
    }
    write_stderr(fmt::format("[native/mac] window capture: '{}' / '{}'\n", chosen->owner_name, chosen->title));
    auto frame = platform::grab_window_frame(chosen->id);
    if (!frame) return error(fmt::format("window capture failed: {}", frame.error()));
    return frame;
}

// The frame's pixels as RGBA, in a capture buffer.
image::RgbaImage rgba_of(const platform::Frame& frame) {
    auto image = take_capture_buffer();
    platform::frame_to_rgba(frame, image);
    return image;
}

void fail(const framework::App& app, const std::string& text) {
    write_stderr(fmt::format("[capture] error: {}\n", text));
    set_flag(CAPTURE_ACTIVE, false);
    if (auto main = app.window("main")) (void)emit_capture_error_event(*main, text);
    // A capture window on screen shows the error until the user closes it;
    // otherwise the capture ends here.
    auto capture = app.window("capture");
    auto shown = capture ? capture->is_visible() : Result<bool>(false);
    if (!shown || !*shown) hand_focus_back(app);
}

std::string blank_message() {
    return platform::screen_capture_allowed() ? kBlankMessage : kBlankPermissionMessage;
}

// The page's first painting of the frozen screen arrives within a few
// milliseconds; a busy page gets the window shown anyway after this.
constexpr std::chrono::milliseconds kShowLimit{250};

// Shows the capture window with the two events around it. Unless its frozen
// screen is in place already, the window appears when the page has painted
// it, so its first frame is the selector or the editor and not the waiting
// screen.
Status show_capture_window(const framework::Window& capture, const std::string& kind, const framework::Json& ready,
                           bool at_once) {
    if (auto shown = emit_capture_show(capture, kind); !shown) return shown;
    if (auto shown = at_once ? capture.show() : capture.show_with_layer(kShowLimit); !shown) return shown;
    (void)capture.set_focus();
    return emit_json_event(capture, kCaptureReady, ready);
}

// The capture window paints the frozen image itself, in a layer over its
// page, so the page shows it without fetching or decoding anything (without
// it the page falls back to the PNG). What the page painted over the last
// frozen screen of this view and size is kept: shown again at once, it is
// the window's first frame, and the page paints it anew a moment later.
// Otherwise the selector's image covers the whole window at once (the screen
// as it was), until the page adds its dimming and marks. True when the window
// can be shown at once.
bool freeze_in_capture_window(const framework::Window& capture, const FramePtr& frame, const std::string& view) {
    if (!capture.set_layer_frame(frame)) return false;
    auto kept = capture.paint_kept_layer(fmt::format("{} {}x{}", view, frame->width, frame->height));
    if (kept && *kept) return true;
    if (view == "editor") return false;
    auto size = capture.inner_size();
    auto scale = capture.scale_factor();
    if (!size || !scale || !(*scale > 0)) return false;
    framework::LayerOp whole;
    whole.kind = framework::LayerOp::Kind::Image;
    whole.rect = {0, 0, size->width / *scale, size->height / *scale};
    (void)capture.paint_layer({whole});
    return false;
}

// Waits until the capture window has drawn the frozen screen (or a moment
// has passed): the PNG's encoding would take the processors its first frame
// needs (on two cores, the scaling and the drawing).
void after_first_frame(const framework::Window& capture) { (void)capture.wait_layer_image_drawn(kShowLimit); }

// Encodes the announced PNG and stores it: after the events, since the
// frozen screen needs none.
// `image` is an RGBA image or a frame's converted rows.
template <class Pixels>
Status store_png(const framework::App& app, SharedCaptureState& shared, uint64_t ticket, const Pixels& image) {
    auto png = image::encode_png(image, &app.tasks());
    if (!png) {
        store_expected_capture_bytes(shared, ticket, std::nullopt);
        return error(fmt::format("PNG encode: {}", png.error()));
    }
    store_expected_capture_bytes(shared, ticket, std::move(*png));
    return {};
}

// Region and scroll: the whole main display, frozen for the selector.
Status capture_for_selector(const framework::App& app, const std::string& kind, const std::string& stop_label,
                            bool instant, Clock::time_point start) {
    auto frame = [&] {
        PanelOutOfShot keep_panel_out(app);
        return grab_primary_monitor();
    }();
    if (!frame) return Error{frame.error()};
    if (is_blank_frame(**frame)) {
        set_flag(CAPTURE_ACTIVE, false);
        return error(blank_message());
    }
    uint32_t width = (*frame)->width, height = (*frame)->height;
    auto capture = require_capture_window(app);
    if (!capture) return Error{capture.error()};
    bool at_once = freeze_in_capture_window(*capture, *frame, kind);
    auto image = rgba_of(**frame);
    frame->reset();
    auto shared = app.state<SharedCaptureState>();
    uint64_t ticket = 0;
    {
        auto lock = lock_capture_state(*shared);
        auto& s = shared->state;
        store_raw_image(s, std::move(image));
        ticket = expect_capture_bytes(*shared);
        s.screenshot_data.reset();
        s.capture_mode = kind == "scroll" ? "scroll" : (instant ? "region_instant" : "region");
        if (kind == "scroll") s.scroll_stop_label = stop_label;
    }
    auto shown = show_capture_window(*capture, kind, capture_ready_payload(kind, "image/png", instant,
                                                                  kind == "scroll" ? std::optional<std::string>(stop_label) : std::nullopt), at_once);
    if (shown)
        write_stderr(fmt::format("[native/mac] {}: full {}x{} ready in {}ms (instant={})\n", kind, width, height,
                                 ms_since(start), instant ? "true" : "false"));
    after_first_frame(*capture);
    // The PNG holds a copy of the raw image, made under the lock.
    auto copy = take_capture_buffer();
    {
        auto lock = lock_capture_state(*shared);
        if (auto& raw = shared->state.raw_image) {
            copy.width = raw->width;
            copy.height = raw->height;
            reserve_in_huge_pages(copy.pixels, raw->pixels.size());
            copy.pixels.assign(raw->pixels.begin(), raw->pixels.end());
        }
    }
    auto stored = store_png(app, *shared, ticket, copy);
    return_capture_buffer(std::move(copy));
    if (!shown) return shown;
    return stored;
}

// Fullscreen and window: straight to the editor, or to the panel.
Status capture_whole(const framework::App& app, const std::string& kind, bool instant, Clock::time_point start) {
    FramePtr frame;
    {
        PanelOutOfShot keep_panel_out(app);
        if (kind == "fullscreen") frame = grab_monitor_under_pointer();
        if (!frame) {
            auto grabbed = kind == "window" ? grab_frontmost_window() : grab_primary_monitor();
            if (!grabbed) return Error{grabbed.error()};
            frame = std::move(*grabbed);
        }
    }
    if (is_blank_frame(*frame)) {
        set_flag(CAPTURE_ACTIVE, false);
        return error(blank_message());
    }

    if (instant) {
        // The clipboard is taken while the PNG is made, so that a paste
        // right after the key is answered as soon as it is there.
        auto promised = std::make_shared<platform::PromisedPng>();
        framework::run_on_main([promised] {
            if (auto owned = platform::write_clipboard_promised_png(promised); !owned)
                write_stderr(fmt::format("[capture] clipboard: {}\n", owned.error()));
        });
        // However this ends, a paste is not left waiting for a file that
        // will not come (a promise takes only its first answer).
        struct Settle {
            platform::PromisedPng& promised;
            ~Settle() { promised.fulfil(nullptr); }
        } settle{*promised};
        // Encoded from the grab itself: its rows turn into RGBA one at a
        // time on the encoder's threads, with no copy of the whole image.
        auto png = image::encode_png(platform::frame_rows(*frame), &app.tasks());
        frame.reset();
        if (!png) return error(fmt::format("PNG encode: {}", png.error()));
        auto file = std::make_shared<const std::vector<uint8_t>>(std::move(*png));
        promised->fulfil(file);
        write_stderr(fmt::format("[native/mac] captured {}KB in {}ms\n", file->size() / 1024, ms_since(start)));
        return send_instant_file_on_clipboard(app, kind, std::move(file));
    }
    auto capture = require_capture_window(app);
    if (!capture) return Error{capture.error()};
    bool at_once = freeze_in_capture_window(*capture, frame, "editor");
    auto shared = app.state<SharedCaptureState>();
    uint64_t ticket = 0;
    {
        auto lock = lock_capture_state(*shared);
        ticket = expect_capture_bytes(*shared);
        shared->state.screenshot_data.reset();
    }
    auto shown = show_capture_window(*capture, "fullscreen", capture_ready_payload("fullscreen", "image/png", {}), at_once);
    after_first_frame(*capture);
    // The PNG once the frozen screen is up, from the frame the layer holds
    // too, with no RGBA copy of it.
    auto stored = store_png(app, *shared, ticket, platform::frame_rows(*frame));
    frame.reset();
    if (stored) {
        auto lock = lock_capture_state(*shared);
        size_t kib = shared->state.capture_bytes ? shared->state.capture_bytes->size() / 1024 : 0;
        write_stderr(fmt::format("[native/mac] captured {}KB in {}ms\n", kib, ms_since(start)));
    }
    if (!shown) return shown;
    if (!stored) return stored;
    set_flag(CAPTURE_ACTIVE, false);
    return {};
}

}  // namespace

bool is_excluded_owner(const std::string& owner) {
    for (auto* name : {"Dock", "Orvanta", "WindowServer", "SystemUIServer", "Control Centre", "Control Center",
                       "Notification Centre"})
        if (owner == name) return true;
    return false;
}

bool is_capture_candidate(const platform::WindowInfo& window, const std::vector<platform::Monitor>& monitors) {
    const auto& b = window.bounds;
    double cx = b.x + b.width / 2.0, cy = b.y + b.height / 2.0;
    const platform::Monitor* display = nullptr;
    for (auto& m : monitors) {
        if (m.bounds.contains(cx, cy) || m.bounds.intersects(b)) {
            display = &m;
            break;
        }
    }
    if (!display) display = platform::primary_or_first(monitors);
    bool covers = display && b.width >= display->bounds.width && b.height >= display->bounds.height;
    if (!window.on_screen && !covers) return false;
    if (b.width <= 100 || b.height <= 100) return false;
    return !is_excluded_owner(window.owner_name);
}

namespace {

// Blank when every sample of a 20 x 20 grid over the image is dark: no
// channel above 8. `rgb_max(x, y)` is the largest channel of a pixel.
template <class RgbMax>
bool blank_grid(uint32_t width, uint32_t height, RgbMax rgb_max) {
    if (width == 0 || height == 0) return true;
    for (uint32_t i = 0; i < 20; ++i) {
        for (uint32_t j = 0; j < 20; ++j) {
            uint32_t x = uint32_t(uint64_t(width - 1) * i / 19);
            uint32_t y = uint32_t(uint64_t(height - 1) * j / 19);
            if (rgb_max(x, y) > 8) return false;
        }
    }
    return true;
}

}  // namespace

bool is_blank_capture(const image::RgbaImage& image) {
    return blank_grid(image.width, image.height, [&](uint32_t x, uint32_t y) {
        const uint8_t* p = image.pixel(x, y);
        return std::max({p[0], p[1], p[2]});
    });
}

bool is_blank_frame(const platform::Frame& frame) {
    return blank_grid(frame.width, frame.height, [&](uint32_t x, uint32_t y) {
        uint32_t w = frame.words[size_t(y) * frame.width + x];
        return std::max({(w >> 16) & 0xFFu, (w >> 8) & 0xFFu, w & 0xFFu});
    });
}

Result<framework::Window> require_main_window(const framework::App& app) {
    auto main = app.window("main");
    if (!main) return error("main window not found");
    return *main;
}

Result<framework::Window> require_capture_window(const framework::App& app) {
    // A press right after start can come before the capture window is made
    // (it is made in the background at start) or before its page has loaded
    // and subscribed: "capture-show" sent then would be lost, and the window
    // would show an empty page. So the capture waits for both.
    auto until = Clock::now() + kCapturePageWait;
    bool said = false;
    for (;;) {
        auto capture = app.window("capture");
        if (capture) {
            auto show = capture->listens(kCaptureShow);
            if (!show) return Error{show.error()};
            auto ready = capture->listens(kCaptureReady);
            if (!ready) return Error{ready.error()};
            if (*show && *ready) return *capture;
        }
        if (Clock::now() >= until) return error(capture ? "the capture page did not load" : "capture window not found");
        if (!said) write_stderr("[capture] waiting for the capture page to load\n");
        said = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void native_capture(const framework::App& app, const std::string& kind, const std::string& stop_label, bool instant) {
    auto start = Clock::now();
    bool allowed = platform::screen_capture_allowed();
    write_stderr(fmt::format("[native/mac] screen-recording permission preflight: {}\n", allowed ? "true" : "false"));

    Status done;
    if (kind == "region" || kind == "scroll") {
        done = capture_for_selector(app, kind, stop_label, instant, start);
    } else if (kind == "fullscreen" || kind == "window") {
        done = capture_whole(app, kind, instant, start);
    } else {
        set_flag(CAPTURE_ACTIVE, false);
        done = error(fmt::format("unknown capture mode '{}'", kind));
    }
    if (!done) fail(app, done.error());
    release_capture_buffers_later();
}

}  // namespace orvanta::capture
