// The JPEG screenshot (and region data URL) behind take_screenshot, shared
// with open_capture_window; the end of every instant capture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "framework/app.hpp"
#include "platform/clipboard.hpp"

namespace orvanta::capture {

Result<std::string> take_screenshot(const framework::App& app, const std::string& mode, std::optional<int32_t> x,
                                    std::optional<int32_t> y, std::optional<uint32_t> w, std::optional<uint32_t> h);

// Ends an instant capture with its PNG: the program takes the clipboard with
// it at once, then shows the panel and sends it "instant-file-capture" (the
// panel's own copy of the same bytes finds them on the clipboard already).
// Clears CAPTURE_ACTIVE once the event is sent.
Status send_instant_file(const framework::App& app, const std::string& mode, std::vector<uint8_t> png);
// The same for a PNG file that the clipboard holds already.
Status send_instant_file_on_clipboard(const framework::App& app, const std::string& mode, platform::PngFile png);

}  // namespace orvanta::capture
