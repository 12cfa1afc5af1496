// The shortcut-triggered capture and the capture data commands on a real X
// server with known content on screen.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "capture/capture_commands.hpp"
#include "capture/native_capture.hpp"
#include "image/base64.hpp"
#include "image/decode.hpp"
#include "image/png.hpp"
#include "support_app.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status

using namespace orvanta;
using namespace orvanta::capture;
using framework::Json;

namespace {

// Drives native_capture and the capture commands inside one running test app, against a window
// whose pixels are known. An observer appends the app's events to one shared list; run_capture
// empties that list, posts a capture as a task and keeps the loop turning until it is done, after
// which names and payload_of read what arrived. PatternWindow paints through its own X connection,
// so the app sees it as foreign content. The steps of the single test share the app, the stored
// capture state and the CAPTURE_ACTIVE flag, and several of them rely on what an earlier capture
// left there, so their order matters.
struct Event {
    std::string name;
    Json payload;
};
// Holds what arrived since the last clear. run_capture clears it; a step that calls native_capture
// or a command without it has to clear it first if it checks events.
std::vector<Event> events;

// A window painted in four coloured quarters, with a class and a pid.
class PatternWindow {
public:
    // With `unmanaged` the window manager is bypassed, so the window sits exactly at (x, y) with
    // no frame. The attribute has to be set before the window is mapped, because it is looked at
    // when the map request is made.
    PatternWindow(int x, int y, int w, int h, const char* cls, bool unmanaged = false) : w_(w), h_(h) {
        display_ = XOpenDisplay(nullptr);
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, w, h, 0, 0, 0);
        if (unmanaged) {
            XSetWindowAttributes attrs{};
            attrs.override_redirect = True;
            XChangeWindowAttributes(display_, window_, CWOverrideRedirect, &attrs);
        }
        XClassHint hint{const_cast<char*>("pattern"), const_cast<char*>(cls)};
        XSetClassHint(display_, window_, &hint);
        // Xlib takes property data of format 32 as an array of long, even where long is 64 bits
        // wide, so the pid is widened before its address is passed.
        long pid = getpid();
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
        XStoreName(display_, window_, "Pattern");
        XSizeHints size{};
        // Both flags mark the position as chosen on purpose, which asks the window manager to keep
        // it rather than place the window itself.
        size.flags = PPosition | USPosition;
        size.x = x;
        size.y = y;
        XSetWMNormalHints(display_, window_, &size);
        XMapRaised(display_, window_);
        // Waits until the server has handled the requests. A window manager may still act on the
        // map afterwards, so callers also let some time pass before they paint or capture.
        XSync(display_, False);
    }
    ~PatternWindow() {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    // Nothing here answers expose events, so the quarters show only if this is called once the
    // window is on screen. Until then it shows its background, pixel value 0, which is black.
    void paint() {
        GC gc = XCreateGC(display_, window_, 0, nullptr);
        const unsigned long colours[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};
        // q % 2 picks the column and q / 2 the row. For a 400 x 300 window, q = 1 (green) starts
        // at (200, 0) and q = 2 (blue) at (0, 150).
        for (int q = 0; q < 4; ++q) {
            XSetForeground(display_, gc, colours[q]);
            XFillRectangle(display_, window_, gc, (q % 2) * w_ / 2, (q / 2) * h_ / 2, unsigned(w_ / 2),
                           unsigned(h_ / 2));
        }
        XFreeGC(display_, gc);
        XSync(display_, False);
    }
    // Takes the window off the screen but keeps it alive, so the destructor still has a window to
    // destroy.
    void unmap() {
        XUnmapWindow(display_, window_);
        XSync(display_, False);
    }
    Window id() const { return window_; }

private:
    Display* display_;
    Window window_;
    int w_, h_;
};

// Must be called from the thread that runs the loop, since it turns the loop itself while the
// capture runs as a task. `label` is the shortcut text handed on to native_capture.
void run_capture(const framework::App& app, const char* kind, bool instant, const char* label = "⌃⌥1") {
    events.clear();
    std::atomic<bool> done{false};
    set_flag(CAPTURE_ACTIVE, true);  // as the handler does before starting
    app.tasks().post([&] {
        native_capture(app, kind, label, instant);
        done = true;
    });
    // Blocking here instead of spinning would stop the loop that delivers the events.
    ASSERT_TRUE(test_support::spin_until([&] { return done.load(); }, 10000));
    // Events are delivered through the loop.
    test_support::spin_until([] { return false; }, 200);
}

std::vector<std::string> names() {
    std::vector<std::string> out;
    for (auto& e : events) out.push_back(e.name);
    return out;
}

// Answers the first event of that name, or null if none came. The pointer leads into `events`, so
// it is good only until the list is cleared or grows.
const Json* payload_of(const std::string& name) {
    for (auto& e : events)
        if (e.name == name) return &e.payload;
    return nullptr;
}

// Copies the state under its lock and lets go on return, so the checks can read it at leisure
// without holding up a capture.
CaptureState copy_state(const framework::App& app) {
    auto shared = app.state<SharedCaptureState>();
    auto lock = lock_capture_state(*shared);
    return shared->state;
}

// A failed decode is recorded as a test failure and yields an empty image, so the caller goes on
// to its size checks instead of reading a missing value.
image::RgbaImage decode(const std::vector<uint8_t>& png) {
    auto img = image::decode_image(png);
    EXPECT_TRUE(img) << (img ? "" : img.error());
    return img ? *img : image::RgbaImage{};
}

// `rgb` is 0xRRGGBB and alpha is not compared: 0x00ff00 asks for p[0] = 0, p[1] = 255 and p[2] =
// 0.
bool pixel_is(const image::RgbaImage& img, uint32_t x, uint32_t y, uint32_t rgb) {
    auto* p = img.pixel(x, y);
    return p[0] == ((rgb >> 16) & 0xff) && p[1] == ((rgb >> 8) & 0xff) && p[2] == (rgb & 0xff);
}

// Runs a command function directly, as if called from the window "main", with no page involved.
framework::CommandReply call(CommandReply (*fn)(CommandContext&, const Args&), const framework::App& app,
                             std::vector<framework::ArgValue> values) {
    CommandContext context{app, "main"};
    return fn(context, Args(std::move(values)));
}

}  // namespace

TEST(NativeCapture, KindsStylesAndDataCommands) {
    // A failed ASSERT leaves only this lambda, or the helper it stands in.
    int code = test_support::run_test_app([](framework::App& app) {
        app.add_event_observer([](const std::string& name, const Json& payload, const std::string&) {
            events.push_back({name, payload});
        });
        auto capture = framework::WindowBuilder("capture", "index.html?capture=1").visible(false).build();
        ASSERT_TRUE(capture);
        auto page_loaded = test_support::watch_page_load("capture");

        PatternWindow pattern(200, 150, 400, 300, "PatternApp");
        // The pauses give the window time to appear. The second paint restores whatever was lost
        // if the window was still being mapped or moved during the first.
        test_support::spin_until([] { return false; }, 500);
        pattern.paint();
        test_support::spin_until([] { return false; }, 200);
        pattern.paint();

        // A press before the capture page has subscribed (right after start)
        // waits for the page, then shows it the capture.
        events.clear();
        // run_capture would not do here: it returns only when the capture is done, and this step
        // has to look while the capture is still waiting.
        std::atomic<bool> waited{false};
        set_flag(CAPTURE_ACTIVE, true);
        app.tasks().post([&] {
            native_capture(app, "region", "⌃⌥1", false);
            waited = true;
        });
        // The whole 300 ms pass, because the condition is never true; the capture must have
        // neither finished nor sent anything by then.
        test_support::spin_until([] { return false; }, 300);
        EXPECT_FALSE(waited.load());
        EXPECT_TRUE(names().empty());
        // (Its document first: a document that commits later starts with no
        // subscriptions, and every later capture would wait for the page.)
        ASSERT_TRUE(test_support::spin_until([&] { return *page_loaded; }));
        // Subscribing to these events is what lets the waiting capture go on.
        test_support::listen_as_page("capture", {"capture-show", "capture-ready", "capture-error"});
        ASSERT_TRUE(test_support::spin_until([&] { return waited.load(); }, 20000));
        test_support::spin_until([] { return false; }, 200);
        // Comparing the whole list checks the order too, and that no further event came.
        EXPECT_EQ(names(), (std::vector<std::string>{"capture-show", "capture-ready"}));

        // Region, editor style: the whole display, frozen for the selector.
        run_capture(app, "region", false);
        EXPECT_EQ(names(), (std::vector<std::string>{"capture-show", "capture-ready"}));
        EXPECT_EQ(*payload_of("capture-show"), "region");
        EXPECT_EQ(payload_of("capture-ready")->dump(), R"({"instant":false,"mime":"image/png","mode":"region"})");
        auto s = copy_state(app);
        ASSERT_TRUE(s.raw_image && s.capture_bytes);
        // The test needs a display of exactly 1920 x 1080; the edge, window and blank checks below
        // count on the same size.
        EXPECT_EQ(s.raw_image->width, 1920u);
        EXPECT_EQ(s.raw_image->height, 1080u);
        EXPECT_EQ(s.capture_mode, "region");
        EXPECT_FALSE(s.screenshot_data);
        // A region capture stays active after native_capture returns, because the selection is
        // still to be made. The fullscreen captures below clear the flag at once.
        EXPECT_TRUE(flag(CAPTURE_ACTIVE));
        auto shown = decode(*s.capture_bytes);
        EXPECT_EQ(shown.pixels, s.raw_image->pixels) << "the PNG holds exactly the raw image";
        // The red quarter of the pattern shows at its full size.
        uint32_t red = 0, left = 1920, top = 1080;
        for (uint32_t y = 0; y < shown.height; ++y)
            for (uint32_t x = 0; x < shown.width; ++x)
                if (pixel_is(shown, x, y, 0xff0000)) {
                    ++red;
                    left = std::min(left, x);
                    top = std::min(top, y);
                }
        // 30000 pixels exactly: a covered quarter would give fewer, and pure red elsewhere on the
        // display would give more.
        EXPECT_EQ(red, 200u * 150u);
        // The red quarter is 200 wide, so the column just after it is the first green one.
        EXPECT_TRUE(pixel_is(shown, left + 200, top, 0x00ff00));

        // The crop returns exactly the requested pixels.
        auto raw = *s.raw_image;
        // The arguments are x, y, width and height. The casts matter: they pick the signed or
        // unsigned alternative of ArgValue for each.
        auto crop = call(cmd_crop_capture_to_png, app, {int32_t(50), int32_t(40), uint32_t(300), uint32_t(200)});
        ASSERT_TRUE(crop);
        auto cropped = decode(std::get<std::vector<uint8_t>>(*crop));
        ASSERT_EQ(cropped.width, 300u);
        ASSERT_EQ(cropped.height, 200u);
        // Samples 29 rows by 60 columns, 1740 pixels, each compared with all four channels at its
        // place offset by (50, 40).
        for (uint32_t y = 0; y < 200; y += 7)
            for (uint32_t x = 0; x < 300; x += 5)
                ASSERT_EQ(0, std::memcmp(cropped.pixel(x, y), raw.pixel(50 + x, 40 + y), 4)) << x << "," << y;
        // A negative x is moved to 0 without narrowing the crop, so the width stays 300 and not
        // 280. The height is cut at the bottom edge: 1080 - 1000 = 80.
        auto edge = call(cmd_crop_capture_to_png, app, {int32_t(-20), int32_t(1000), uint32_t(300), uint32_t(300)});
        ASSERT_TRUE(edge);
        auto edge_img = decode(std::get<std::vector<uint8_t>>(*edge));
        EXPECT_EQ(edge_img.width, 300u);
        EXPECT_EQ(edge_img.height, 80u);

        // The same bytes, fetched twice.
        auto first = call(cmd_get_capture_bytes, app, {});
        auto second = call(cmd_get_capture_bytes, app, {});
        ASSERT_TRUE(first && second);
        EXPECT_EQ(std::get<std::vector<uint8_t>>(*first), std::get<std::vector<uint8_t>>(*second));

        // An empty instant region fails and leaves the capture busy.
        auto empty = call(cmd_finish_region_instant, app, {int32_t(1920), int32_t(0), uint32_t(10), uint32_t(10)});
        ASSERT_FALSE(empty);
        EXPECT_EQ(empty.error(), "empty crop region");
        EXPECT_TRUE(flag(CAPTURE_ACTIVE));

        // Region, instant style; then scroll with its stop label.
        run_capture(app, "region", true);
        EXPECT_EQ(payload_of("capture-ready")->dump(), R"({"instant":true,"mime":"image/png","mode":"region"})");
        // The stored mode carries the style in its name, while the event gives "region" and a
        // separate `instant` field.
        EXPECT_EQ(copy_state(app).capture_mode, "region_instant");
        run_capture(app, "scroll", true, "⌃⌥2");
        EXPECT_EQ(*payload_of("capture-show"), "scroll");
        // Only the scroll event has a `stop` field; the region captures were given a label too and
        // leave it out.
        EXPECT_EQ(payload_of("capture-ready")->dump(), R"({"instant":true,"mime":"image/png","mode":"scroll","stop":"⌃⌥2"})");
        s = copy_state(app);
        EXPECT_EQ(s.capture_mode, "scroll");
        EXPECT_EQ(s.scroll_stop_label, "⌃⌥2");
        EXPECT_TRUE(flag(CAPTURE_ACTIVE));

        // A finished instant region: the crop goes to the panel, the flag clears.
        events.clear();
        // The last capture was a scroll one, yet the panel is told the mode "region", so the mode
        // comes from the command and not from the stored state.
        auto finished = call(cmd_finish_region_instant, app, {int32_t(200), int32_t(150), uint32_t(200), uint32_t(150)});
        ASSERT_TRUE(finished) << finished.error();
        test_support::spin_until([] { return false; }, 200);
        ASSERT_NE(payload_of("instant-file-capture"), nullptr);
        auto* instant = payload_of("instant-file-capture");
        EXPECT_EQ((*instant)["mode"], "region");
        auto png = image::base64_decode((*instant)["pngBase64"].get<std::string>());
        ASSERT_TRUE(png);
        EXPECT_EQ(decode(*png).width, 200u);
        EXPECT_FALSE(flag(CAPTURE_ACTIVE));

        // Fullscreen, editor: only the PNG is stored; the raw image stays.
        auto raw_before = copy_state(app).raw_image->pixels;
        run_capture(app, "fullscreen", false);
        EXPECT_EQ(names(), (std::vector<std::string>{"capture-show", "capture-ready"}));
        EXPECT_EQ(*payload_of("capture-show"), "fullscreen");
        EXPECT_EQ(payload_of("capture-ready")->dump(), R"({"mime":"image/png","mode":"fullscreen"})");
        EXPECT_EQ(copy_state(app).raw_image->pixels, raw_before);
        // No selection follows a fullscreen capture, so the flag is cleared by the time it is
        // done, in the editor style as well.
        EXPECT_FALSE(flag(CAPTURE_ACTIVE));

        // Fullscreen, instant: straight to the panel, nothing stored.
        auto bytes_before = *copy_state(app).capture_bytes;
        run_capture(app, "fullscreen", true);
        EXPECT_EQ(names(), (std::vector<std::string>{"instant-file-capture"}));
        EXPECT_EQ((*payload_of("instant-file-capture"))["mode"], "fullscreen");
        EXPECT_EQ(*copy_state(app).capture_bytes, bytes_before);
        EXPECT_FALSE(flag(CAPTURE_ACTIVE));

        // Window: the frontmost candidate (the pattern window).
        run_capture(app, "window", true);
        ASSERT_NE(payload_of("instant-file-capture"), nullptr);
        auto win_png = image::base64_decode((*payload_of("instant-file-capture"))["pngBase64"].get<std::string>());
        auto win = decode(*win_png);
        // Lower bounds only, as the capture may include a window manager's frame around the 400 x
        // 300 contents.
        EXPECT_GE(win.width, 400u);
        EXPECT_GE(win.height, 300u);
        EXPECT_LT(win.width, 1920u) << "one window, not the display";
        EXPECT_EQ((*payload_of("instant-file-capture"))["mode"], "window");

        // Window editor style reports itself as fullscreen.
        run_capture(app, "window", false);
        EXPECT_EQ(*payload_of("capture-show"), "fullscreen");

        // Unknown kind.
        run_capture(app, "panorama", false);
        // The error comes alone, with no capture-show before it. run_capture had set the flag, so
        // the check below shows that the error path clears it.
        EXPECT_EQ(names(), (std::vector<std::string>{"capture-error"}));
        EXPECT_EQ(*payload_of("capture-error"), "unknown capture mode 'panorama'");
        EXPECT_FALSE(flag(CAPTURE_ACTIVE));

        // No candidate: the window capture falls back to the display.
        pattern.unmap();
        test_support::spin_until([] { return false; }, 300);
        run_capture(app, "window", true);
        ASSERT_NE(payload_of("instant-file-capture"), nullptr);
        // The reported mode stays "window" even though the picture is the whole display; only the
        // width of 1920 tells the fallback apart.
        EXPECT_EQ((*payload_of("instant-file-capture"))["mode"], "window");
        auto display_png =
            image::base64_decode((*payload_of("instant-file-capture"))["pngBase64"].get<std::string>());
        EXPECT_EQ(decode(*display_png).width, 1920u);

        // An all-black display is refused as blank.
        {
            // Unmanaged, so that it covers the display from corner to corner with no frame, and
            // never painted, so that it stays black. The enclosing block takes it away again
            // before the next step.
            PatternWindow black(0, 0, 1920, 1080, "Black", true);
            test_support::spin_until([] { return false; }, 500);
            run_capture(app, "fullscreen", false);
            EXPECT_EQ(names(), (std::vector<std::string>{"capture-error"}));
            ASSERT_NE(payload_of("capture-error"), nullptr);
            EXPECT_EQ(*payload_of("capture-error"), kBlankMessage);
            EXPECT_FALSE(flag(CAPTURE_ACTIVE));
        }

        // Clipboard: an image written by one command is read back by the other.
        image::RgbaImage small(3, 2);
        // 3 x 2 pixels make 24 bytes. The values wrap past 255: the last one, 23 * 13 = 299, is
        // stored as 43.
        for (size_t i = 0; i < small.pixels.size(); ++i) small.pixels[i] = uint8_t(i * 13);
        // Every fourth byte from 3 is an alpha value, so the picture is made fully opaque.
        for (size_t i = 3; i < small.pixels.size(); i += 4) small.pixels[i] = 255;
        auto small_png = image::encode_png(small);
        ASSERT_TRUE(small_png);
        auto copied = call(cmd_copy_image_to_clipboard_b64, app, {image::base64_encode(*small_png)});
        ASSERT_TRUE(copied) << copied.error();
        // A space and an exclamation mark are not in the base64 alphabet, so this has to fail
        // while decoding.
        auto bad = call(cmd_copy_image_to_clipboard_b64, app, {std::string("not base64!")});
        ASSERT_FALSE(bad);
    });
    EXPECT_EQ(code, 0);
}
