// A fullscreen capture takes the monitor under the pointer on a screen split
// into two monitors; a pointer outside every monitor falls back to the main one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "capture/native_capture.hpp"
#include "image/base64.hpp"
#include "image/decode.hpp"
#include "platform/pointer.hpp"
#include "support_app.hpp"

using namespace orvanta;
using namespace orvanta::capture;

// Splits a 1920 x 1080 X screen into monitors of different widths, puts the pointer on each in
// turn and runs a fullscreen capture. The picture comes back as base64 PNG in an event, and its
// decoded width tells which monitor was taken. The log is checked after the app has ended.
TEST(FullscreenCapture, MonitorUnderThePointer) {
    // Something on screen that is not black.
    ASSERT_EQ(0, std::system("xsetroot -solid '#336699'"));
    // Each geometry is pixels/millimetres for width and height, then the offset: left covers
    // columns 0 to 1279, right 1280 to 1919. "none" ties the second monitor to no output.
    ASSERT_EQ(0, std::system("xrandr --setmonitor left 1280/338x1080/190+0+0 screen >/dev/null && "
                             "xrandr --setmonitor right 640/169x1080/190+1280+0 none >/dev/null"));
    test_support::StderrCapture log;
    std::vector<framework::Json> payloads;
    int code = test_support::run_test_app([&](framework::App& app) {
        app.add_event_observer([&](const std::string& name, const framework::Json& payload, const std::string&) {
            if (name == "instant-file-capture") payloads.push_back(payload);
        });
        auto width_with_pointer_at = [&](int x, int y) -> uint32_t {
            EXPECT_TRUE(platform::warp_pointer(x, y));
            // Drops the event of the previous capture, which would otherwise satisfy the wait and
            // be measured again.
            payloads.clear();
            std::atomic<bool> done{false};
            set_flag(CAPTURE_ACTIVE, true);
            app.tasks().post([&] {
                native_capture(app, "fullscreen", "", true);
                done = true;
            });
            EXPECT_TRUE(test_support::spin_until([&] { return done && !payloads.empty(); }, 30000));
            // 0 matches neither monitor's width, so a missing event also fails the comparison in
            // the caller.
            if (payloads.empty()) return 0;
            auto png = image::base64_decode(payloads[0]["pngBase64"].get<std::string>());
            auto img = image::decode_image(*png);
            return img ? img->width : 0;
        };
        EXPECT_EQ(width_with_pointer_at(1500, 500), 640u);
        EXPECT_EQ(width_with_pointer_at(100, 500), 1280u);
    });
    EXPECT_EQ(code, 0);
    EXPECT_NE(log.text().find("captured monitor under cursor at (1500,500) -> 640x1080"), std::string::npos)
        << log.text();
}
