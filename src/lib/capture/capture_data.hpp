// The JPEG screenshot (and region data URL) behind take_screenshot, shared
// with open_capture_window.
#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"
#include "framework/app.hpp"

namespace orvanta::capture {

Result<std::string> take_screenshot(const framework::App& app, const std::string& mode, std::optional<int32_t> x,
                                    std::optional<int32_t> y, std::optional<uint32_t> w, std::optional<uint32_t> h);

}  // namespace orvanta::capture
