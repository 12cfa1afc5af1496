// Images on the CLIPBOARD selection. Reading and writing must run on the main
// (GTK) thread; decoding what was read may run on any.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "image/rgba_image.hpp"

namespace orvanta::platform {

// The text of both calls when there is no clipboard to use (no display).
inline constexpr const char* kClipboardNotSupported =
    "The selected clipboard is not supported with the current system configuration.";

// An image file as the clipboard's owner sent it, and its MIME type.
struct ClipboardImageFile {
    std::string type;
    std::vector<uint8_t> bytes;
};

using ClipboardImageDone = std::function<void(Result<std::optional<ClipboardImageFile>>)>;

// Asks the clipboard's owner for its image without waiting for it: `done`
// runs on the main thread once the owner has answered (at once when there is
// no clipboard) with the file of its best image type (PNG preferred, else
// any type a decoder reads), nothing when it offers or sends no image, or
// kClipboardNotSupported when there is no clipboard.
void request_clipboard_image(ClipboardImageDone done);

// The file's image as RGBA; nothing when it does not decode or would need
// more than 512 MiB. Any thread.
std::optional<image::RgbaImage> decode_clipboard_image(const ClipboardImageFile& file);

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
