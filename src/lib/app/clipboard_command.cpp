// "get_clipboard_image": the clipboard's image re-encoded as PNG, in base64;
// null when the clipboard holds no readable image; an error when there is no
// clipboard at all.
#include "app/command_handlers.hpp"
#include "image/base64.hpp"
#include "image/png.hpp"
#include "platform/clipboard.hpp"

namespace orvanta::app {

CommandReply cmd_get_clipboard_image(CommandContext& c, const Args&) {
    auto read = platform::read_clipboard_image();
    if (!read) return Error{read.error()};
    auto& image = *read;
    if (!image) return framework::respond_optional_string(std::optional<std::string>());
    if (image->pixels.size() < size_t(image->width) * image->height * 4)
        return error("Failed to construct image buffer");
    auto png = image::encode_png(*image, &c.app.tasks());
    if (!png) return Error{png.error()};
    return framework::respond_optional_string(std::optional(image::base64_encode(*png)));
}

}  // namespace orvanta::app
