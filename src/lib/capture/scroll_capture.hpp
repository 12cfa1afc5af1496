// Automatic scroll capture: the start command with its overlays, and the
// worker that scrolls the window under the region tick by tick, collects the
// frames and stitches them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "framework/app.hpp"
#include "platform/repaint_watch.hpp"

namespace orvanta::capture {

inline constexpr const char* kScrollBusy = "Scroll capture already in progress";
inline constexpr const char* kAccessibilityRequired =
    "Accessibility permission required for auto-scroll. Open System Settings → Privacy & Security → "
    "Accessibility, enable Orvanta (add it with + if needed), then try again.";

struct ScrollRegion {
    uint32_t x = 0, y = 0, w = 0, h = 0;  // pixels of the main display's capture
};

// Region from capture pixels, divided by the capture's scale factor (1 when
// not above 0), each value rounded half away from zero.
Result<ScrollRegion> scale_scroll_region(int32_t x, int32_t y, uint32_t w, uint32_t h, double scale_factor);

// "index.html?scrollBanner=1&stop=<label, percent-encoded>".
std::string scroll_banner_address(const std::string& stop_label);

// The banner's top-left corner in points of the main display (region and
// screen in the same units): its fixed place, else the bottom of the screen,
// else beside the region on the left or the right, whichever lies on the
// screen clear of the region (nothing keeps a window out of screen grabs on
// X11, so the banner must stay out of the frames).
struct BannerPlace {
    double x, y;
};
BannerPlace scroll_banner_place(double region_x, double region_y, double region_w, double region_h,
                                double screen_w, double screen_h);

Status begin_scroll_capture(const framework::App& app, int32_t x, int32_t y, uint32_t w, uint32_t h);
void close_region_borders(const framework::App& app);
// `repaint`, when there is one, was started before the selector was hidden:
// the first frame waits for the region to be drawn again.
void run_scroll_capture(framework::App app, ScrollRegion region, std::unique_ptr<platform::RepaintWatch> repaint);

}  // namespace orvanta::capture
