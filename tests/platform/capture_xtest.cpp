// Root-window capture on a 24-bit screen under openbox: areas, clipping,
// monitors and single windows, compared pixel by pixel with known content.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "image/decode.hpp"
#include "image/png.hpp"
#include "platform/capture_checks.hpp"
#include "platform/displays.hpp"
#include "platform/screen_capture.hpp"
#include "platform/x_test_support.hpp"

namespace orvanta::platform {
namespace {

using test::XClient;

// How many pixels of a `width` x `height` surface the server draws unlike
// the xRGB words it was made from (the top byte ignored on both sides).
int pixels_differing(cairo_surface_t* surface, int width, int height, const uint32_t* words) {
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    const auto* rows = cairo_image_surface_get_data(copy);
    const int stride = cairo_image_surface_get_stride(copy);
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int xx = 0; xx < width; ++xx) {
            uint32_t shown = reinterpret_cast<const uint32_t*>(rows + size_t(y) * stride)[xx] & 0xFFFFFFu;
            differing += shown != (words[size_t(y) * width + xx] & 0xFFFFFFu);
        }
    cairo_surface_destroy(copy);
    return differing;
}

class CaptureTest : public ::testing::Test {
protected:
    XClient x;
};

TEST_F(CaptureTest, AreaMatchesWindowContentPixelForPixel) {
    // Odd sizes, so rows do not split evenly into vector blocks.
    XClient::Options o;
    o.override_redirect = true;
    Window w = x.create(101, 123, 257, 131, o);
    ASSERT_TRUE(x.map_and_wait(w));

    image::RgbaImage img;
    ASSERT_TRUE(capture_area({101, 123, 257, 131}, img));
    EXPECT_EQ(img.width, 257u);
    EXPECT_EQ(img.height, 131u);
    EXPECT_TRUE(test::shows_pattern(x, img, 0, 0, 257, 131));

    // A larger area around it: the window sits at its offset.
    ASSERT_TRUE(capture_area({90, 100, 300, 200}, img));
    EXPECT_EQ(img.width, 300u);
    EXPECT_TRUE(test::shows_pattern(x, img, 11, 23, 257, 131));

    // A smaller capture into the same image reuses its buffer.
    const uint8_t* before = img.pixels.data();
    ASSERT_TRUE(capture_area({110, 130, 64, 32}, img));
    EXPECT_EQ(img.pixels.data(), before);
    EXPECT_EQ(img.pixels.size(), size_t(64) * 32 * 4);
    for (uint32_t yy = 0; yy < 32; ++yy)
        for (uint32_t xx = 0; xx < 64; ++xx) {
            test::Rgb want = x.shown(test::pattern(xx + 9, yy + 7));
            const uint8_t* p = img.pixel(xx, yy);
            ASSERT_EQ((test::Rgb{p[0], p[1], p[2]}), want) << xx << "," << yy;
        }
    XDestroyWindow(x.d(), w);
}

TEST_F(CaptureTest, AreasAreClippedToTheScreen) {
    XClient::Options o;
    o.override_redirect = true;
    Window w = x.create(1880, 1040, 40, 40, o);
    ASSERT_TRUE(x.map_and_wait(w));

    image::RgbaImage img;
    ASSERT_TRUE(capture_area({1880, 1040, 500, 500}, img));
    EXPECT_EQ(img.width, 40u);
    EXPECT_EQ(img.height, 40u);
    EXPECT_TRUE(test::shows_pattern(x, img, 0, 0, 40, 40));

    // Starting left of and above the screen.
    ASSERT_TRUE(capture_area({-10, -20, 30, 40}, img));
    EXPECT_EQ(img.width, 20u);
    EXPECT_EQ(img.height, 20u);

    auto outside = capture_area({1920, 0, 10, 10}, img);
    ASSERT_FALSE(outside);
    EXPECT_NE(outside.error().find("outside"), std::string::npos) << outside.error();
    EXPECT_FALSE(capture_area({-50, -50, 50, 50}, img));
    EXPECT_FALSE(capture_area({0, 0, 0, 10}, img));
    XDestroyWindow(x.d(), w);
}

TEST_F(CaptureTest, MainMonitorIsTheWholeScreenHere) {
    XClient::Options o;
    o.override_redirect = true;
    o.seed = 40;
    Window w = x.create(500, 400, 64, 48, o);
    ASSERT_TRUE(x.map_and_wait(w));

    auto m = main_monitor();
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->bounds, (Rect{0, 0, 1920, 1080}));
    image::RgbaImage img;
    ASSERT_TRUE(capture_monitor(*m, img));
    EXPECT_EQ(img.width, 1920u);
    EXPECT_EQ(img.height, 1080u);
    EXPECT_TRUE(test::shows_pattern(x, img, 500, 400, 64, 48, 40));
    XDestroyWindow(x.d(), w);
}

TEST_F(CaptureTest, WindowCaptureIsItsFrameRectangle) {
    XClient::Options o;
    o.klass = "OrvCaptureTest";
    o.seed = 9;
    Window w = x.create(300, 200, 180, 120, o);
    ASSERT_TRUE(x.map_and_wait(w));
    XSync(x.d(), False);

    // The frame openbox put around the client, read independently (the
    // window manager reparents a moment after the map).
    Window frame = x.top_level(w);
    for (int i = 0; i < 500 && frame == w; ++i) {
        usleep(10000);
        frame = x.top_level(w);
    }
    ASSERT_NE(frame, w);
    XWindowAttributes fa = x.attributes(frame);
    auto rect = window_frame(w);
    ASSERT_TRUE(rect) << rect.error();
    EXPECT_EQ(*rect, (Rect{fa.x, fa.y, uint32_t(fa.width + 2 * fa.border_width),
                           uint32_t(fa.height + 2 * fa.border_width)}));

    image::RgbaImage img;
    ASSERT_TRUE(capture_window(w, img));
    EXPECT_EQ(img.width, rect->width);
    EXPECT_EQ(img.height, rect->height);
    auto [cx, cy] = x.origin(w);
    EXPECT_TRUE(test::shows_pattern(x, img, uint32_t(cx - rect->x), uint32_t(cy - rect->y), 180, 120, 9));

    XUnmapWindow(x.d(), w);
    XSync(x.d(), False);
    ASSERT_TRUE(test::wait_until([&] { return !x.viewable(w); }));
    EXPECT_FALSE(capture_window(w, img));

    XDestroyWindow(x.d(), w);
    XSync(x.d(), False);
    auto gone = capture_window(w, img);
    ASSERT_FALSE(gone);
    EXPECT_NE(gone.error().find("no such window"), std::string::npos) << gone.error();
    EXPECT_FALSE(window_frame(w));
}

TEST_F(CaptureTest, CapturesFromManyThreadsAtOnce) {
    XClient::Options o;
    o.override_redirect = true;
    o.seed = 77;
    Window w = x.create(40, 40, 200, 100, o);
    ASSERT_TRUE(x.map_and_wait(w));

    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    std::mutex first_fault_lock;
    std::string first_fault;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            image::RgbaImage img;
            for (int i = 0; i < 10; ++i) {
                // Different sizes, so the shared segment is grown meanwhile.
                const uint32_t grow = uint32_t(t * 40 + i);
                std::string fault;
                if (auto st = capture_area({40, 40, 200 + grow, 100 + grow}, img); !st)
                    fault = st.error();
                else if (auto shown = test::shows_pattern(x, img, 0, 0, 200, 100, 77); !shown)
                    fault = shown.message();
                if (fault.empty()) {
                    ++good;
                } else {
                    std::lock_guard lock(first_fault_lock);
                    if (first_fault.empty()) first_fault = fault;
                }
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(good.load(), 60) << first_fault;
    XDestroyWindow(x.d(), w);
}

image::RgbaImage rgba_of(const Frame& frame) {
    image::RgbaImage img;
    frame_to_rgba(frame, img);
    return img;
}

// A frame holds memory the server shares: a later grab, of either kind,
// must not write into a frame that is still held.
TEST_F(CaptureTest, AHeldFrameKeepsItsGrabWhileLaterGrabsSeeTheScreenAnew) {
    XClient::Options o;
    o.override_redirect = true;
    Window w = x.create(60, 70, 151, 93, o);
    ASSERT_TRUE(x.map_and_wait(w));
    const Rect area{60, 70, 151, 93};

    auto first = grab_frame(area);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ((*first)->width, 151u);
    EXPECT_EQ((*first)->height, 93u);
    EXPECT_TRUE(test::shows_pattern(x, rgba_of(**first), 0, 0, 151, 93));

    x.paint(w, 151, 93, 9);
    auto second = grab_frame(area);
    ASSERT_TRUE(second) << second.error();
    EXPECT_TRUE(test::shows_pattern(x, rgba_of(**second), 0, 0, 151, 93, 9));
    image::RgbaImage plain;
    ASSERT_TRUE(capture_area(area, plain));
    EXPECT_TRUE(test::shows_pattern(x, plain, 0, 0, 151, 93, 9));
    EXPECT_TRUE(test::shows_pattern(x, rgba_of(**first), 0, 0, 151, 93)) << "the held frame changed";

    // Let go of, their memory takes the next grabs.
    first->reset();
    second->reset();
    x.paint(w, 151, 93, 21);
    auto third = grab_window_frame(w);
    ASSERT_TRUE(third) << third.error();
    EXPECT_TRUE(test::shows_pattern(x, rgba_of(**third), 0, 0, 151, 93, 21));
    EXPECT_FALSE(grab_frame({5000, 5000, 10, 10})) << "an area off the screen";
    XDestroyWindow(x.d(), w);
}

// A grab's PNG is made from the frame's rows, each turned into RGBA as the
// encoder reads it: it decodes to exactly the pixels of the grab (an odd
// width, so rows end in a vector tail), and is the file of its RGBA image.
TEST_F(CaptureTest, AFramesPngFromItsRowsDecodesToThePixelsOfTheGrab) {
    XClient::Options o;
    o.override_redirect = true;
    Window w = x.create(33, 41, 157, 95, o);
    ASSERT_TRUE(x.map_and_wait(w));
    auto frame = grab_frame({30, 40, 163, 97});
    ASSERT_TRUE(frame) << frame.error();
    const image::RgbaImage grabbed = rgba_of(**frame);
    EXPECT_TRUE(test::shows_pattern(x, grabbed, 3, 1, 157, 95));
    auto png = image::encode_png(frame_rows(**frame));
    ASSERT_TRUE(png) << png.error();
    auto decoded = image::decode_image(*png);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->width, 163u);
    EXPECT_EQ(decoded->height, 97u);
    EXPECT_TRUE(decoded->pixels == grabbed.pixels);
    auto from_image = image::encode_png(grabbed);
    ASSERT_TRUE(from_image);
    EXPECT_TRUE(*png == *from_image);
    XDestroyWindow(x.d(), w);
}

// The server draws a frame from the memory it shares: what the frame's
// surface paints is the frame's pixels.
TEST_F(CaptureTest, AFramesSurfaceDrawsItsPixels) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    XClient::Options o;
    o.override_redirect = true;
    o.seed = 40;
    Window w = x.create(10, 20, 97, 61, o);
    ASSERT_TRUE(x.map_and_wait(w));
    auto frame = grab_frame({10, 20, 97, 61});
    ASSERT_TRUE(frame) << frame.error();
    cairo_surface_t* surface = frame_surface(**frame);
    ASSERT_NE(surface, nullptr) << "this server shares memory";

    EXPECT_EQ(pixels_differing(surface, 97, 61, (*frame)->words), 0);
    destroy_frame_surface(surface);
    XDestroyWindow(x.d(), w);
}

// A canvas the program fills is drawn by the server from where it lies, and
// its memory is kept for the next canvas (filled again, it touches no fresh
// memory) unless that one is still held.
TEST_F(CaptureTest, ACanvasIsDrawnFromItsMemoryWhichTheNextCanvasTakes) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    auto canvas = make_canvas(83, 45);
    ASSERT_TRUE(canvas) << "this server shares memory";
    for (uint32_t i = 0; i < 83u * 45u; ++i) canvas->words[i] = (i * 2654435761u) & 0xFFFFFFu;
    cairo_surface_t* surface = frame_surface(*canvas->frame);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(pixels_differing(surface, 83, 45, canvas->words), 0);
    destroy_frame_surface(surface);

    uint32_t* memory = canvas->words;
    auto held = make_canvas(40, 40);
    ASSERT_TRUE(held);
    EXPECT_NE(held->words, memory) << "a canvas still held lent its memory";
    canvas.reset();
    auto next = make_canvas(80, 40);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->words, memory) << "the next canvas touches fresh memory";
}

}  // namespace
}  // namespace orvanta::platform
