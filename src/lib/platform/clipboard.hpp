// Images on the CLIPBOARD selection. Reading and writing must run on the main
// (GTK) thread; decoding what was read may run on any.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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

// A PNG file that is still being made, promised to the clipboard so that the
// program can take the clipboard before the file is there: a request that
// comes earlier waits for it. Kept by its maker and the clipboard.
class PromisedPng {
public:
    // Hands over the file, or null when it will not come. Once; any thread.
    void fulfil(PngFile file);
    // The file, waiting up to `limit` for it; null when it did not come.
    PngFile wait(std::chrono::milliseconds limit) const;
    // The file if it is there already, without waiting.
    PngFile ready() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable settled_;
    bool done_ = false;
    PngFile file_;
};

// Takes ownership of the clipboard for a promised PNG file, as
// write_clipboard_png_file does for one that is there. A request before the
// file is fulfilled waits for it (a null file refuses the request); main
// thread only, like every clipboard call.
Status write_clipboard_promised_png(std::shared_ptr<PromisedPng> png);

}  // namespace orvanta::platform
