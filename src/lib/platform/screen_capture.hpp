// Grabbing pixels of the screen: as 8-bit RGBA, or as frames that the
// display server can show from this program's memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "base/result.hpp"
#include "image/converted_rows.hpp"
#include "image/rgba_image.hpp"
#include "platform/displays.hpp"

typedef struct _cairo_surface cairo_surface_t;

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

// A grab as xRGB words (0x00RRGGBB; the top byte is to be ignored), rows top
// to bottom, `width` words apart. Where the display server can share memory
// with this program the words lie in memory it reads too (see
// frame_surface), kept from grab to grab: grabbed there, a frame is shown
// without being converted, copied or sent.
class Frame {
public:
    virtual ~Frame() = default;
    uint32_t width = 0;
    uint32_t height = 0;
    const uint32_t* words = nullptr;
};

// Grabs the area (clipped to the screen), the monitor, or a window's frame
// rectangle as a frame. Thread-safe.
Result<std::shared_ptr<const Frame>> grab_frame(const Rect& area);
Result<std::shared_ptr<const Frame>> grab_monitor_frame(const Monitor& monitor);
Result<std::shared_ptr<const Frame>> grab_window_frame(uint64_t window_id);

// A frame this program fills itself (a picture scaled for the screen), in
// memory the display server shares, so that frame_surface shows it without
// sending it. Its memory is kept from use to use, as a grab's is, so that
// filling it again touches no fresh memory. Nothing where the server shares
// no memory in the layout of a frame. Thread-safe.
struct Canvas {
    std::shared_ptr<const Frame> frame;
    uint32_t* words = nullptr;  // the frame's, to fill
};
std::optional<Canvas> make_canvas(uint32_t width, uint32_t height);
// Lets go of the memory kept for the next canvas (not of canvases held).
void release_kept_canvas();

// The frame's pixels as RGBA into `out`, reusing its buffer.
void frame_to_rgba(const Frame& frame, image::RgbaImage& out);

// The frame's pixels as rows that a reader turns into RGBA one at a time
// (image::encode_png takes them): the same pixels as frame_to_rgba's, with
// no copy of the whole image. Valid while the frame is held.
image::ConvertedRows frame_rows(const Frame& frame);

// A surface of the toolkit's display that draws a frame's pixels straight
// from the memory the server shares with this program; null for a frame
// that is not in such memory. On the main thread only, and only while the
// frame is held; it goes with destroy_frame_surface, also on the main thread.
cairo_surface_t* frame_surface(const Frame& frame);
void destroy_frame_surface(cairo_surface_t* surface);

}  // namespace orvanta::platform
