/*
 * Turns a closing window's physical position and size into logical points and stores them as JSON
 * in the app's data folder, writing nothing when the geometry or the folder is missing.
 */
#include "app/window_state.hpp"

#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "framework/atomic_file.hpp"

namespace orvanta::app {

std::string geometry_number(double value) {
    if (!std::isfinite(value)) return "null";
    auto text = fmt::format("{}", value);
    // A whole number prints without a point, so 100 becomes "100.0"; text with an exponent, such
    // as "1e+20", stays as it is.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string window_state_json(int32_t x, int32_t y, uint32_t width, uint32_t height, double scale) {
    // At scale 2 an x of 167 is written as 83.5.
    return fmt::format(R"({{"x":{},"y":{},"width":{},"height":{}}})", geometry_number(x / scale),
                       geometry_number(y / scale), geometry_number(width / scale), geometry_number(height / scale));
}

void save_window_state(const framework::App& app, const framework::Window& main, const framework::WindowEvent& event) {
    if (event.kind != framework::WindowEvent::Kind::CloseRequested) return;
    auto pos = main.outer_position();
    auto size = main.outer_size();
    if (!pos || !size) return;
    auto scale = main.scale_factor();
    double s = scale ? *scale : 1.0;
    auto folder = app.data_dir();
    if (folder.empty()) return;
    std::error_code ec;
    // The error code overload doesn't throw on failure, so the close goes on.
    std::filesystem::create_directories(folder, ec);
    (void)framework::write_file_atomically(folder / "window_state.json",
                                           window_state_json(pos->x, pos->y, size->width, size->height, s));
}

}  // namespace orvanta::app
