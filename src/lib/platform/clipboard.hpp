// Images on the CLIPBOARD selection. Both calls must run on the main (GTK)
// thread.
#pragma once

#include <optional>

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

// Takes ownership of the clipboard with the image (served as image/png and
// the other types GTK offers). The program keeps serving it until another
// client takes the clipboard. The error texts are the commands' own.
Status write_clipboard_image(const image::RgbaImage& img);

}  // namespace orvanta::platform
