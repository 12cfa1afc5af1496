// Where top-level windows are and which window is the client: frame
// rectangles in root coordinates, the frame a window manager put around a
// client, and the client inside a frame.
#pragma once

#include "platform/x11/xlib.hpp"

#include "base/result.hpp"
#include "platform/geometry.hpp"

namespace orvanta::platform::x11 {

// The on-screen rectangle of a client: its border box in root coordinates,
// grown by _NET_FRAME_EXTENTS; without extents, the box of the window
// manager's frame around it (the client itself without a window manager).
Result<Rect> frame_rect(Display* d, Window w);

// The ancestor of `w` that is a child of the root (w itself when it is one),
// or None when `w` is gone.
Window top_level_of(Display* d, Window w);

// The client window inside a root child: the window itself or the first
// descendant with WM_STATE (set by window managers); the window itself when
// none has it.
Window client_of(Display* d, Window top);

// Whether the window exists; fills `attrs`.
bool window_attributes(Display* d, Window w, XWindowAttributes& attrs);

}  // namespace orvanta::platform::x11
