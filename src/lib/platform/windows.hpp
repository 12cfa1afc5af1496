// The on-screen top-level windows, the frontmost one, and activation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/geometry.hpp"

namespace orvanta::platform {

struct WindowInfo {
    uint64_t id = 0;             // the client window (the one a WM manages)
    std::string owner_name;      // WM_CLASS class part ("" when unset)
    std::optional<int32_t> pid;  // _NET_WM_PID
    std::string title;           // _NET_WM_NAME, else WM_NAME
    Rect bounds;                 // frame rectangle in root coordinates
    bool on_screen = false;      // mapped and viewable
    // _NET_WM_WINDOW_TYPE says desktop or dock: the background or a panel,
    // never the window a user means.
    bool desktop_or_dock = false;
};

// Top-level windows front to back: _NET_CLIENT_LIST_STACKING reversed with a
// window manager, XQueryTree order reversed without one. Unmapped windows are
// left out.
Result<std::vector<WindowInfo>> list_windows();

// The process id of _NET_ACTIVE_WINDOW, or of the window with the input focus.
std::optional<int32_t> frontmost_pid();

// The window that has the focus: _NET_ACTIVE_WINDOW with a window manager
// that keeps it, else the window with the input focus. Nothing when no
// window has it (or only the window manager's own focus holder).
std::optional<uint64_t> active_window();

// Whether the window (or the top level around it) is one of this process's
// own (_NET_WM_PID).
bool is_own_window(uint64_t window_id);

// Whether the window still exists and is on screen (mapped and viewable).
bool window_on_screen(uint64_t window_id);

// The last window of another process that got the focus, and how many times
// such a window got it; windows this process activated itself
// (`activate_window`) do not count. Followed on a connection and thread of
// its own from the first call on (which answers nothing, no window and 0).
struct ForeignFocus {
    uint64_t window = 0;
    uint64_t changes = 0;
};
ForeignFocus foreign_focus();

// Raises and focuses the window: _NET_ACTIVE_WINDOW request when a window
// manager supports it, else XRaiseWindow + XSetInputFocus.
Status activate_window(uint64_t window_id);

// Waits until a window this program has hidden is off the screen: neither it
// nor the frame a window manager put around it is viewable any more, and what
// lay under it has had a moment to be drawn again. False when it is still on
// screen after `timeout_ms`.
bool wait_until_off_screen(uint64_t window_id, int timeout_ms);

}  // namespace orvanta::platform
