// Window properties and window-manager (EWMH) helpers shared by the X11
// backend. All take a display the caller holds; reads answer nothing when the
// window is gone or the property is missing or of another type.
#pragma once

#include "platform/x11/xlib.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace orvanta::platform::x11 {

Atom intern(Display* d, const char* name);

// A format-32 property (CARDINAL, WINDOW, ATOM, ...) as its items.
std::optional<std::vector<unsigned long>> get_longs(Display* d, Window w, Atom property, Atom type);
// A format-8 property as bytes; AnyPropertyType accepts any type.
std::optional<std::string> get_bytes(Display* d, Window w, Atom property, Atom type,
                                     Atom* actual_type = nullptr);
std::optional<unsigned long> get_long(Display* d, Window w, Atom property, Atom type);

// The window of a running EWMH window manager (_NET_SUPPORTING_WM_CHECK that
// points to itself), or nothing when no such window manager runs.
std::optional<Window> wm_check_window(Display* d);
// Whether a running window manager lists the atom in _NET_SUPPORTED.
bool wm_supports(Display* d, const char* atom_name);

// Sends an EWMH client message about `w` to the root window, as the window
// manager expects it (substructure redirect and notify).
void send_wm_message(Display* d, Window w, Atom type, const std::array<long, 5>& data);

// _NET_WM_PID of the window.
std::optional<int32_t> window_pid(Display* d, Window w);
// The class part of WM_CLASS ("" when unset).
std::string window_class(Display* d, Window w);
// _NET_WM_NAME, else WM_NAME, as UTF-8 ("" when unset).
std::string window_title(Display* d, Window w);

}  // namespace orvanta::platform::x11
