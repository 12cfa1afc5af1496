// The clipboard commands' error texts where there is no clipboard at all (no
// display opened): the texts are whole, not wrapped in another prefix.
#include <gtest/gtest.h>

#include "app/command_handlers.hpp"
#include "capture/capture_commands.hpp"
#include "image/base64.hpp"
#include "image/png.hpp"

using namespace orvanta;

namespace {

constexpr const char* kNotSupported = "The selected clipboard is not supported with the current system configuration.";

framework::CommandReply call(framework::CommandReply (*fn)(framework::CommandContext&, const framework::Args&),
                             std::vector<framework::ArgValue> values = {}) {
    framework::App app;
    framework::CommandContext context{app, "main"};
    return fn(context, framework::Args(std::move(values)));
}

}  // namespace

TEST(ClipboardCommandsWithoutDisplay, AnswerTheNotSupportedText) {
    auto read = call(app::cmd_get_clipboard_image);
    ASSERT_FALSE(read) << "no clipboard is not the same as an empty one";
    EXPECT_EQ(read.error(), kNotSupported);

    auto png = image::encode_png(image::RgbaImage(2, 2));
    ASSERT_TRUE(png);
    auto copied = call(capture::cmd_copy_image_to_clipboard_b64, {image::base64_encode(*png)});
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), kNotSupported);
}
