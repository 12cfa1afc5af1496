// Starting a scroll capture: refusals, the banner and the four border strips
// around the region, the temporary Escape key, and the worker thread.
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "base/log.hpp"
#include "capture/capture_commands.hpp"
#include "capture/capture_state.hpp"
#include "capture/scroll_capture.hpp"
#include "capture/shortcut_map.hpp"
#include "framework/main_thread.hpp"
#include "platform/displays.hpp"
#include "platform/overlay.hpp"
#include "platform/permissions.hpp"
#include "platform/repaint_watch.hpp"

namespace orvanta::capture {

namespace {

// Set while one start runs, so two quick starts never both pass the check.
std::atomic<bool> scroll_starting{false};

uint32_t round_u32(double v) {
    double r = std::round(v);  // halves away from zero
    if (!(r > 0)) return 0;
    if (r >= 4294967295.0) return UINT32_MAX;
    return uint32_t(r);
}

double main_scale() {
    auto screen = platform::main_screen();
    return screen && screen->scale > 0 ? screen->scale : 1.0;
}

// Click-through, above other windows, on every workspace: applied each time
// the window is mapped (mapping resets the window-manager state).
void configure_overlay_window(const framework::Window& window) {
    auto id = window.native_id();
    if (!id) return;
    (void)platform::set_click_through(*id);
    (void)platform::set_keep_above(*id, true);
    (void)platform::set_sticky(*id, true);
}

// Mapped once its page has loaded: the banner and the four strips load their
// pages together, and mapped at once they held the main thread (and with it
// the stop keys and the selector's hide) while the web process loaded them.
void open_overlay(const std::string& label, const std::string& url, const std::string& title, double x, double y,
                  double w, double h) {
    framework::run_on_main_sync([&] {
        auto window = framework::WindowBuilder(label, url)
                          .title(title)
                          .inner_size(w, h)
                          .position(x, y)
                          .resizable(false)
                          .decorations(false)
                          .always_on_top(true)
                          .focused(false)
                          .shown_once_loaded(true)
                          .build();
        if (!window) return;
        (void)window->on_event([window = *window](const framework::WindowEvent& event) {
            if (event.kind == framework::WindowEvent::Kind::Shown) configure_overlay_window(window);
        });
    });
}

}  // namespace

Result<ScrollRegion> scale_scroll_region(int32_t x, int32_t y, uint32_t w, uint32_t h, double scale_factor) {
    double inv = scale_factor > 0 ? 1.0 / scale_factor : 1.0;
    ScrollRegion r{round_u32(std::max(x, 0) * inv), round_u32(std::max(y, 0) * inv), round_u32(w * inv),
                   round_u32(h * inv)};
    if (r.w == 0 || r.h == 0) return error("Empty scroll region");
    return r;
}

std::string scroll_banner_address(const std::string& stop_label) {
    if (stop_label.empty()) return "index.html?scrollBanner=1";
    std::string out = "index.html?scrollBanner=1&stop=";
    for (unsigned char c : stop_label) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) out.push_back(char(c));
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

BannerPlace scroll_banner_place(double rx, double ry, double rw, double rh, double screen_w, double screen_h) {
    constexpr double kW = 540, kH = 50, kX = 690, kY = 14, kGap = 14;
    auto overlaps = [&](const BannerPlace& b) {
        return b.x < rx + rw && rx < b.x + kW && b.y < ry + rh && ry < b.y + kH;
    };
    // Its fixed place; the bottom of the screen; beside the region on the
    // left or the right (a region as tall as the screen).
    const BannerPlace spots[] = {
        {kX, kY},
        {kX, screen_h - kH - kY},
        {rx - kGap - kW, kY},
        {rx + rw + kGap, kY},
    };
    for (const BannerPlace& b : spots)
        if (b.x >= 0 && b.x + kW <= screen_w && b.y >= 0 && !overlaps(b)) return b;
    return {kX, kY};  // the region covers the whole screen: nowhere is free
}

void close_region_borders(const framework::App& app) {
    for (auto* label : {"rb-top", "rb-bottom", "rb-left", "rb-right"})
        if (auto window = app.window(label)) (void)window->close();
}

Status begin_scroll_capture(const framework::App& app, int32_t x, int32_t y, uint32_t w, uint32_t h) {
    bool idle = false;
    if (flag(SCROLL_ACTIVE) || !scroll_starting.compare_exchange_strong(idle, true)) return error(kScrollBusy);
    struct Release {
        ~Release() { scroll_starting.store(false); }
    } release;

    bool trusted = platform::synthetic_input_available();
    write_stderr(fmt::format("[scroll/mac] AXIsProcessTrusted = {}\n", trusted ? "true" : "false"));
    if (!trusted) return error(kAccessibilityRequired);

    double scale = 1.0;
    std::string stop_label;
    if (auto shared = app.state<SharedCaptureState>()) {
        auto lock = lock_capture_state(*shared);
        scale = shared->state.scale_factor;
        stop_label = shared->state.scroll_stop_label;
    }
    auto region = scale_scroll_region(x, y, w, h, scale);
    if (!region) return Error{region.error()};

    // Started while the selector still covers the region: what is drawn
    // there once it has gone tells the worker the page shows again.
    std::unique_ptr<platform::RepaintWatch> repaint;
    if (auto capture = app.window("capture")) {
        auto screen = platform::main_screen();
        auto id = capture->native_id();
        if (id && screen)
            repaint = platform::RepaintWatch::start(
                *id, {int32_t(int64_t(screen->frame.x) + region->x), int32_t(int64_t(screen->frame.y) + region->y),
                      region->w, region->h});
        if (auto hidden = capture->hide(); !hidden) return hidden;
    }
    if (auto stale = app.window("scroll-banner")) (void)stale->close();

    // The region is in pixels of the main display's capture; windows are
    // placed in points of the whole screen, so the main display's origin
    // comes in (it is not at 0, 0 when another display lies left of or
    // above it).
    double k = main_scale();
    auto screen = platform::main_screen();
    double origin_x = screen ? screen->frame.x / k : 0, origin_y = screen ? screen->frame.y / k : 0;
    double screen_w = screen ? screen->frame.width / k : 1920, screen_h = screen ? screen->frame.height / k : 1080;
    double X = region->x / k, Y = region->y / k, W = region->w / k, H = region->h / k;
    auto banner = scroll_banner_place(X, Y, W, H, screen_w, screen_h);
    open_overlay("scroll-banner", scroll_banner_address(stop_label), "Orvanta Scroll Capture", origin_x + banner.x,
                 origin_y + banner.y, 540, 50);
    X += origin_x;
    Y += origin_y;

    close_region_borders(app);
    struct Strip {
        const char* label;
        double x, y, w, h;
    } strips[] = {
        {"rb-top", X - 3, Y - 3, W + 6, 3},
        {"rb-bottom", X - 3, Y + H, W + 6, 3},
        {"rb-left", X - 3, Y, 3, H},
        {"rb-right", X + W, Y, 3, H},
    };
    for (auto& s : strips) {
        if (s.w < 1.0 || s.h < 1.0) continue;
        open_overlay(s.label, "index.html?regionBorder=1", "", s.x, s.y, s.w, s.h);
    }

    (void)register_shortcut(app, "Escape");
    set_flag(SCROLL_STOP_REQUESTED, false);
    set_flag(SCROLL_CANCEL_REQUESTED, false);
    set_flag(SCROLL_ACTIVE, true);
    std::thread(run_scroll_capture, app, *region, std::move(repaint)).detach();
    return {};
}

CommandReply cmd_begin_scroll_capture(CommandContext& c, const Args& a) {
    return framework::status_reply(begin_scroll_capture(c.app, a.int32(0), a.int32(1), a.uint32(2), a.uint32(3)));
}

}  // namespace orvanta::capture
