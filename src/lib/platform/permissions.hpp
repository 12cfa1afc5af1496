// What the program may do on this desktop, and opening things with the system.
#pragma once

#include <string>

#include "base/result.hpp"

namespace orvanta::platform {

// X11 has no screen-recording permission: always true.
bool screen_capture_allowed();

// Synthetic input (scroll capture) needs the XTest extension.
bool synthetic_input_available();

// Starts `xdg-open path`, detached (double fork: never waited for, never a
// zombie). Fails only when the process cannot be started.
Status open_path(const std::string& path);

}  // namespace orvanta::platform
