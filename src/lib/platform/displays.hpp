// Monitors of the X screen (RandR 1.5 monitors) and the main screen's frames.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/geometry.hpp"

namespace orvanta::platform {

struct Monitor {
    uint32_t id = 0;       // stable for the life of the X connection (RandR monitor index + 1)
    std::string name;      // RandR monitor name, e.g. "screen" or "left"
    Rect bounds;           // physical pixels
    bool primary = false;  // the "main" display
    bool active = true;
};

// Every monitor, in RandR order. Without RandR monitors: one monitor covering the root.
Result<std::vector<Monitor>> list_monitors();

// The primary monitor, else the first one.
Result<Monitor> main_monitor();

// The same rule over a list already read: the primary monitor, else the
// first; null for an empty list.
const Monitor* primary_or_first(const std::vector<Monitor>& monitors);

// Monitors whose bounds contain the point, in list order.
Result<std::vector<Monitor>> monitors_at(int32_t x, int32_t y);

struct ScreenFrames {
    Rect frame;    // the main monitor's bounds
    Rect visible;  // _NET_WORKAREA intersected with the frame (the frame without a WM)
    double scale = 1.0;  // physical pixels per logical point
};

// The main screen, or nothing when there is no X display.
std::optional<ScreenFrames> main_screen();

}  // namespace orvanta::platform
