// Images on the CLIPBOARD selection. Reading and writing must run on the main
// (GTK) thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/result.hpp"
#include "image/rgba_image.hpp"

namespace orvanta::platform {

// The text of both calls when there is no clipboard to use (no display).
inline constexpr const char* kClipboardNotSupported =
    "The selected clipboard is not supported with the current system configuration.";

// The clipboard's image as RGBA: PNG preferred, else any image type the owner
// offers. Nothing when it holds no readable image or the image would need more
// than 512 MiB; kClipboardNotSupported when there is no clipboard.
Result<std::optional<image::RgbaImage>> read_clipboard_image();

// A PNG file, shared between the clipboard and whoever made it.
using PngFile = std::shared_ptr<const std::vector<uint8_t>>;

// Takes ownership of the clipboard with a PNG file (served as image/png as
// it is, and as the other image types GTK offers, decoded on request). Only
// the file is kept, not its pixels. The program keeps serving it until
// another client takes the clipboard. The error texts are the commands' own.
Status write_clipboard_png(std::vector<uint8_t> png);
// The same with a file that stays shared with its maker.
Status write_clipboard_png_file(PngFile png);

// The PNG file this program serves on the clipboard now; null once another
// client has taken the clipboard. Safe on any thread.
PngFile clipboard_png_served();

}  // namespace orvanta::platform
