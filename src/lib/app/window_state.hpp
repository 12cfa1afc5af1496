// "window_state.json": the panel's position and size in logical points,
// written whenever "main" is asked to close. Nothing reads it back.
#pragma once

#include <optional>
#include <string>

#include "framework/app.hpp"

namespace orvanta::app {

// The shortest text that reads back to the same number, always with a
// fraction part ("100.0", "83.5"); "null" when not finite.
std::string geometry_number(double value);

// {"x":…,"y":…,"width":…,"height":…} from physical pixels and the scale.
std::string window_state_json(int32_t x, int32_t y, uint32_t width, uint32_t height, double scale);

// The close-request handler installed on "main"; never prevents the close.
void save_window_state(const framework::App& app, const framework::Window& main, const framework::WindowEvent& event);

}  // namespace orvanta::app
