// The window that had the keyboard focus before a capture took it, and the
// focus handed back to it when the capture's flow ends.
#pragma once

#include "framework/app.hpp"

namespace orvanta::capture {

// Before a capture shows a window of its own: remembers the window that has
// the focus. While an earlier capture's flow still holds the focus in one of
// the program's windows (the panel asking for a name, a queued capture), the
// window remembered for it stays.
void remember_focus_before_capture();

// The capture's flow has ended (its dialog answered, the editor or the error
// screen closed, the capture cancelled): the remembered window gets the focus
// back. Unless the focus is with another program's window by now (the user
// went there meanwhile), or the window is gone. Nothing when nothing is
// remembered, or while the panel still asks for an instant capture's name.
void hand_focus_back(const framework::App& app);

}  // namespace orvanta::capture
