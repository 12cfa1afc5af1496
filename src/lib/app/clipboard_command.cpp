// "get_clipboard_image": the clipboard's image re-encoded as PNG, in base64;
// null when the clipboard holds no readable image; an error when there is no
// clipboard at all.
#include "app/command_handlers.hpp"
#include "framework/main_thread.hpp"
#include "image/base64.hpp"
#include "image/png.hpp"
#include "platform/clipboard.hpp"

namespace orvanta::app {

// Runs on a thread of its own: another program may put a large image on the
// clipboard. Only the transfer is asked for on the main thread, whose loop
// goes on while the owner sends; the image is decoded and encoded here.
CommandReply cmd_get_clipboard_image(CommandContext& c, const Args&) {
    using File = Result<std::optional<platform::ClipboardImageFile>>;
    auto file = framework::run_on_main_until_done<File>(platform::request_clipboard_image);
    if (!file) return Error{file.error()};
    if (!*file) return framework::respond_optional_string(std::optional<std::string>());
    auto image = platform::decode_clipboard_image(**file);
    file->reset();
    if (!image) return framework::respond_optional_string(std::optional<std::string>());
    if (image->pixels.size() < size_t(image->width) * image->height * 4)
        return error("Failed to construct image buffer");
    auto png = image::encode_png(*image, &c.app.tasks());
    if (!png) return Error{png.error()};
    *image = {};
    return framework::respond_optional_string(std::optional(image::base64_encode(*png)));
}

}  // namespace orvanta::app
