// The capture a shortcut starts: grabs the screen for its kind, refuses a
// black result, encodes it and hands it to the capture window or, for
// instant fullscreen and window captures, straight to the panel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "framework/app.hpp"
#include "image/rgba_image.hpp"
#include "platform/displays.hpp"
#include "platform/screen_capture.hpp"
#include "platform/windows.hpp"

namespace orvanta::capture {

inline constexpr const char* kBlankMessage = "Capture came back blank. Try again, or restart Orvanta.";
inline constexpr const char* kBlankPermissionMessage =
    "Capture is blank because Screen Recording permission isn't active for this build. Open System Settings › "
    "Privacy & Security › Screen Recording, enable Orvanta (toggle it off/on if already listed), then fully quit "
    "and relaunch.";

// Runs on a task-runtime thread; reports failures as "capture-error".
void native_capture(const framework::App& app, const std::string& kind, const std::string& stop_label, bool instant);

// Owners that never give a window capture.
bool is_excluded_owner(const std::string& owner);
bool is_capture_candidate(const platform::WindowInfo& window, const std::vector<platform::Monitor>& monitors);
bool is_blank_capture(const image::RgbaImage& image);
bool is_blank_frame(const platform::Frame& frame);

Result<framework::Window> require_main_window(const framework::App& app);
Result<framework::Window> require_capture_window(const framework::App& app);

}  // namespace orvanta::capture
