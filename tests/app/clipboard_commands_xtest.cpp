// The clipboard commands against the real CLIPBOARD selection.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/command_handlers.hpp"
#include "capture/capture_commands.hpp"
#include "image/base64.hpp"
#include "image/decode.hpp"
#include "image/jpeg.hpp"
#include "image/png.hpp"
#include "support_app.hpp"

using namespace orvanta;

namespace {

framework::CommandReply call(framework::CommandReply (*fn)(framework::CommandContext&, const framework::Args&),
                             const framework::App& app, std::vector<framework::ArgValue> values = {}) {
    framework::CommandContext context{app, "main"};
    return fn(context, framework::Args(std::move(values)));
}

}  // namespace

TEST(ClipboardCommands, RoundTripAndTextOnly) {
    int code = test_support::run_test_app([](framework::App& app) {
        image::RgbaImage img(5, 3);
        for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = uint8_t(i * 17 + 3);
        for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
        auto png = image::encode_png(img);
        ASSERT_TRUE(png);
        ASSERT_TRUE(call(capture::cmd_copy_image_to_clipboard_b64, app, {image::base64_encode(*png)}));

        auto read = call(app::cmd_get_clipboard_image, app);
        ASSERT_TRUE(read) << read.error();
        auto& json = std::get<framework::Json>(*read);
        ASSERT_TRUE(json.is_string());
        auto bytes = image::base64_decode(json.get<std::string>());
        ASSERT_TRUE(bytes);
        auto back = image::decode_image(*bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->width, 5u);
        EXPECT_EQ(back->height, 3u);
        EXPECT_EQ(back->pixels, img.pixels);

        // Another format is put there as a PNG of the pixels it decodes to.
        image::RgbaImage photo(16, 8);
        for (size_t i = 0; i < photo.pixels.size(); ++i) photo.pixels[i] = uint8_t(i % 4 == 3 ? 255 : i * 5);
        auto jpeg = image::encode_jpeg(photo);
        ASSERT_TRUE(jpeg);
        ASSERT_TRUE(call(capture::cmd_copy_image_to_clipboard_b64, app, {image::base64_encode(*jpeg)}));
        auto read_jpeg = call(app::cmd_get_clipboard_image, app);
        ASSERT_TRUE(read_jpeg) << read_jpeg.error();
        auto stored = image::base64_decode(std::get<framework::Json>(*read_jpeg).get<std::string>());
        ASSERT_TRUE(stored);
        auto expected = image::decode_image(*jpeg);
        auto shown = image::decode_image(*stored);
        ASSERT_TRUE(expected && shown);
        EXPECT_EQ(shown->pixels, expected->pixels);

        // Bytes that are no image leave the clipboard as it was.
        auto not_an_image = image::base64_encode(std::vector<uint8_t>(40, 7));
        EXPECT_FALSE(call(capture::cmd_copy_image_to_clipboard_b64, app, {not_an_image}));
        auto kept = call(app::cmd_get_clipboard_image, app);
        ASSERT_TRUE(kept);
        EXPECT_EQ(std::get<framework::Json>(*kept), std::get<framework::Json>(*read_jpeg));

        // Another client takes the clipboard with text only. It stays in the
        // foreground (-quiet) under the pid it prints, and is stopped when the
        // test ends (it would wait for a paste that never comes).
        FILE* started = ::popen(
            "printf 'just text' | xclip -quiet -selection clipboard -i -loops 1 >/dev/null 2>&1 & echo $!", "r");
        ASSERT_TRUE(started);
        int xclip = 0;
        bool read_pid = std::fscanf(started, "%d", &xclip) == 1;
        ::pclose(started);
        ASSERT_TRUE(read_pid && xclip > 0);
        struct Stop {
            pid_t pid;
            ~Stop() { ::kill(pid, SIGTERM); }
        } stop{pid_t(xclip)};
        test_support::spin_until([] { return false; }, 500);
        auto text_only = call(app::cmd_get_clipboard_image, app);
        ASSERT_TRUE(text_only);
        EXPECT_TRUE(std::get<framework::Json>(*text_only).is_null());
    });
    EXPECT_EQ(code, 0);
}
