// Grabbing pixels of the screen as 8-bit RGBA.
#pragma once

#include <cstdint>

#include "base/result.hpp"
#include "image/rgba_image.hpp"
#include "platform/displays.hpp"

namespace orvanta::platform {

// Grabs the root window over `area` (clipped to the screen) into `out`, reusing
// its buffer. Uses a shared-memory image kept between calls, falling back to
// XGetImage. Thread-safe (calls are serialised).
Status capture_area(const Rect& area, image::RgbaImage& out);

// The whole monitor.
Status capture_monitor(const Monitor& monitor, image::RgbaImage& out);

// The frame rectangle of a top-level window (window-manager frame included),
// in root coordinates.
Result<Rect> window_frame(uint64_t window_id);

// The window's frame rectangle grabbed from the root (what is on screen there).
Status capture_window(uint64_t window_id, image::RgbaImage& out);

}  // namespace orvanta::platform
