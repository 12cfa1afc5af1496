// Moving capture images between the capture record and the pages: fetch,
// crop, copy to the clipboard, finish an instant region capture, and the
// JPEG screenshot of open_capture_window.
#include <chrono>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/numbers.hpp"
#include "capture/capture_buffers.hpp"
#include "capture/capture_commands.hpp"
#include "capture/capture_data.hpp"
#include "capture/capture_state.hpp"
#include "capture/crop.hpp"
#include "capture/native_capture.hpp"
#include "framework/main_thread.hpp"
#include "image/base64.hpp"
#include "image/decode.hpp"
#include "image/jpeg.hpp"
#include "image/png.hpp"
#include "platform/clipboard.hpp"
#include "platform/displays.hpp"
#include "platform/screen_capture.hpp"

namespace orvanta::capture {

namespace {

using Clock = std::chrono::steady_clock;

std::shared_ptr<SharedCaptureState> state_of(const framework::App& app) { return app.state<SharedCaptureState>(); }

// The crop of the held raw image as PNG, copied out under the lock.
Result<std::vector<uint8_t>> cropped_png(const framework::App& app, int32_t x, int32_t y, uint32_t w, uint32_t h) {
    // The shared pointer is held for the whole call, so the record and its mutex outlive the lock
    // taken below.
    auto shared = state_of(app);
    std::optional<image::RgbaImage> crop;
    {
        auto lock = lock_capture_state(*shared);
        auto& raw = shared->state.raw_image;
        if (!raw) return error("no raw image in state");
        auto rect = clamp_crop(raw->width, raw->height, x, y, w, h);
        if (!rect) return Error{rect.error()};
        // Only the crop is copied while the lock is held.
        crop = crop_image(*raw, *rect);
    }
    // Compression runs after the lock is released, so commands that need the capture record do not
    // wait for it. The crop is a copy of its own: a raw image replaced meanwhile does not change
    // the result.
    return image::encode_png(*crop, &app.tasks(), 256 * 1024);
}

}  // namespace

// Answers in two ways. Mode "region" crops the raw image already held and returns a PNG data URL;
// every other mode grabs a monitor anew, ignores x, y, w and h, leaves the JPEG in `capture_bytes`
// and returns just a marker.
Result<std::string> take_screenshot(const framework::App& app, const std::string& mode, std::optional<int32_t> x,
                                    std::optional<int32_t> y, std::optional<uint32_t> w, std::optional<uint32_t> h) {
    auto shared = state_of(app);
    if (mode == "region") {
        std::optional<image::RgbaImage> crop;
        {
            auto lock = lock_capture_state(*shared);
            auto& raw = shared->state.raw_image;
            if (!raw) return error("No screenshot in state to crop");
            auto rect = screenshot_region(raw->width, raw->height, x, y, w, h);
            if (!rect) return Error{rect.error()};
            crop = crop_image(*raw, *rect);
        }
        auto png = image::encode_png(*crop, &app.tasks());
        if (!png) return Error{png.error()};
        auto url = "data:image/png;base64," + image::base64_encode(*png);
        // Taken a second time only for the store: the mutex is not recursive, and the encoding
        // above ran without it.
        auto lock = lock_capture_state(*shared);
        shared->state.screenshot_data = url;
        return url;
    }

    auto start = Clock::now();
    auto monitors = platform::list_monitors();
    if (!monitors) return error(fmt::format("display listing failed: {}", monitors.error()));
    if (monitors->empty()) return error("No monitors found");
    const platform::Monitor* main = platform::primary_or_first(*monitors);
    write_stderr(fmt::format("[capture] display chosen in {}ms\n", ms_since(start)));

    auto grab_start = Clock::now();
    auto image = take_capture_buffer();
    // A failed grab returns before the capture record is touched, so the image and bytes of the
    // capture before stay readable.
    if (auto grabbed = platform::capture_monitor(*main, image); !grabbed)
        return error(fmt::format("display capture failed: {}", grabbed.error()));
    write_stderr(fmt::format("[capture] display captured in {}ms ({}x{})\n", ms_since(grab_start), image.width,
                             image.height));

    auto encode_start = Clock::now();
    // Encoding has to come before the move into the record below, which leaves `image` without its
    // pixels; the size is copied out for the log line for the same reason.
    auto jpeg = image::encode_jpeg(image, 75, 512 * 1024);
    uint32_t width = image.width, height = image.height;
    {
        // The raw pixels are handed over before the JPEG result is looked at, so this happens even
        // when encoding failed.
        auto lock = lock_capture_state(*shared);
        store_raw_image(shared->state, std::move(image));
    }
    if (!jpeg) return error(fmt::format("jpeg: {}", jpeg.error()));
    write_stderr(fmt::format("[capture] encode {}x{} → JPEG {}KB in {}ms\n", width, height, jpeg->size() / 1024,
                             ms_since(encode_start)));
    auto lock = lock_capture_state(*shared);
    // Needs the lock held. It also counts as a newer write, so a PNG announced by an earlier
    // capture and finished after this point is dropped instead of replacing this JPEG.
    store_capture_bytes(*shared, std::move(*jpeg));
    // The data URL belongs to an earlier region crop; left in place, cmd_get_screenshot_data would
    // go on answering with it.
    shared->state.screenshot_data.reset();
    shared->state.scale_factor = 1.0;
    // Not image data: it tells the caller that the picture is to be fetched as bytes, through
    // cmd_get_capture_bytes.
    return std::string("__binary__");
}

CommandReply cmd_take_screenshot(CommandContext& c, const Args& a) {
    // Absent numbers stay absent instead of becoming zero. For a region the two differ: no width
    // means the rest of the image, a width of 0 is an error.
    auto answer = take_screenshot(c.app, a.text(0), a.opt_int32(1), a.opt_int32(2), a.opt_uint32(3), a.opt_uint32(4));
    if (!answer) return Error{answer.error()};
    return framework::json_reply(*answer);
}

CommandReply cmd_get_screenshot_data(CommandContext& c, const Args&) {
    auto shared = state_of(c.app);
    auto lock = lock_capture_state(*shared);
    return framework::respond_optional_string(shared->state.screenshot_data);
}

CommandReply cmd_get_capture_mode(CommandContext& c, const Args&) {
    auto shared = state_of(c.app);
    auto lock = lock_capture_state(*shared);
    return framework::respond_optional_string(shared->state.capture_mode);
}

CommandReply cmd_get_capture_bytes(CommandContext& c, const Args&) {
    auto shared = state_of(c.app);
    std::vector<uint8_t> bytes;
    {
        auto lock = lock_capture_state(*shared);
        // The wait gives up the lock while it sleeps, so the encoder can store its PNG. It can
        // also end by timeout, or with nothing stored because encoding failed; both show as absent
        // bytes in the next check.
        wait_for_capture_bytes(*shared, lock);
        if (!shared->state.capture_bytes) return error("no capture bytes in state");
        // Copied, not moved out, so that a second request for the same capture still finds the
        // bytes.
        bytes = *shared->state.capture_bytes;
    }
    return framework::bytes_reply(std::move(bytes));
}

CommandReply cmd_crop_capture_to_png(CommandContext& c, const Args& a) {
    auto png = cropped_png(c.app, a.int32(0), a.int32(1), a.uint32(2), a.uint32(3));
    if (!png) return Error{png.error()};
    return framework::bytes_reply(std::move(*png));
}

// Runs on a thread of its own: a large image takes seconds to decode, and
// only the clipboard call itself is made on the main thread.
CommandReply cmd_copy_image_to_clipboard_b64(CommandContext&, const Args& a) {
    auto bytes = image::base64_decode(a.text(0));
    if (!bytes) return Error{bytes.error()};
    // The PNG the program serves already (an instant capture's): there is
    // nothing to check or to take again.
    if (auto served = platform::clipboard_png_served(); served && *served == *bytes) return framework::null_reply();
    // Decoded to know it is an image; the clipboard keeps the PNG file, a
    // screen's pixels are many times its size.
    auto image = image::decode_image(*bytes);
    if (!image) return Error{image.error()};
    // A PNG goes on byte for byte; an image in another format, such as a JPEG, is encoded anew, as
    // the clipboard call below takes a PNG file.
    if (!image::is_png(*bytes)) {
        auto png = image::encode_png(*image);
        if (!png) return Error{fmt::format("PNG encode: {}", png.error())};
        *bytes = std::move(*png);
    }
    *image = {};
    auto png = std::make_shared<const std::vector<uint8_t>>(std::move(*bytes));
    // Capturing by reference is right only because both ways of calling it finish before this
    // function returns. A closure posted without waiting, as in send_instant_file, must own its
    // pointer.
    auto write = [&png] { return platform::write_clipboard_png_file(png); };
    // Without a main loop (no display) there is no clipboard, and the call
    // says so where it is.
    auto written = framework::has_main_thread() ? framework::run_on_main_sync(write) : write();
    if (!written) return Error{written.error()};
    return framework::null_reply();
}

Status send_instant_file(const framework::App& app, const std::string& mode, std::vector<uint8_t> png) {
    auto file = std::make_shared<const std::vector<uint8_t>>(std::move(png));
    // The closure holds its own share of the PNG, since it may run after this function has
    // returned. A clipboard failure is only logged: the panel still receives the image.
    framework::run_on_main([file] {
        if (auto written = platform::write_clipboard_png_file(file); !written)
            write_stderr(fmt::format("[capture] clipboard: {}\n", written.error()));
    });
    return send_instant_file_on_clipboard(app, mode, std::move(file));
}

Status send_instant_file_on_clipboard(const framework::App& app, const std::string& mode, platform::PngFile png) {
    // Base64 turns every 3 bytes into 4 characters, so a 3 MB PNG becomes 4 MB of text. This
    // function's share of the file is dropped right after, before the payload is built.
    auto base64 = image::base64_encode(*png);
    png.reset();
    auto main = require_main_window(app);
    if (!main) return Error{main.error()};
    (void)main->show();
    (void)main->unminimize();
    (void)main->set_focus();
    // Raised before the event goes out: hand_focus_back does nothing while it is set, so a capture
    // window closing at that moment does not pull the focus away from the panel.
    set_flag(PANEL_SHOWS_INSTANT_FILE, true);
    if (auto sent = emit_json_event(*main, kInstantFileCapture, instant_file_payload(mode, std::move(base64))); !sent)
        return sent;
    set_flag(CAPTURE_ACTIVE, false);
    return {};
}

CommandReply cmd_finish_region_instant(CommandContext& c, const Args& a) {
    // Cropping comes first, so an empty region or a missing raw image is reported while the
    // capture window is still on screen.
    auto png = cropped_png(c.app, a.int32(0), a.int32(1), a.uint32(2), a.uint32(3));
    if (!png) return Error{png.error()};
    // The capture window is built full screen and always on top; it has to go before the panel is
    // shown, or it would cover it.
    if (auto capture = c.app.window("capture")) (void)capture->hide();
    if (auto sent = send_instant_file(c.app, "region", std::move(*png)); !sent) return Error{sent.error()};
    return framework::null_reply();
}

}  // namespace orvanta::capture
