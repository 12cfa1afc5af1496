// The native layer of a window, read back from the X server: operations
// painted over the page cover it and end with it; those painted under it
// show exactly where the page shows the key colour, as the page changes; a
// stretched image shows
// exactly the bilinearly scaled pixels, scaled anew for a new size and for
// new pixels of the same size; and the pixels a page takes of the image are
// the very ones the layer paints.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <optional>
#include <tuple>
#include <vector>

#include "image/rgba_image.hpp"
#include "image/scale.hpp"
#include "page_app.hpp"
#include "platform/screen_capture.hpp"

#include <X11/Xutil.h>

using namespace page_app;
namespace fw = orvanta::framework;

namespace {

constexpr int kWidth = 320, kHeight = 200;
// The page: a green band over its left quarter, white elsewhere.
constexpr int kBand = kWidth / 4;
constexpr uint32_t kGreen = 0x00ff00;
constexpr uint32_t kWhite = 0xffffff;
const char* kLabel = "one";

void start() {
    static bool started = false;
    if (started) return;
    started = true;
    build({}, {});
    fw::WindowConfig config;
    config.label = kLabel;
    config.title = "layer page";
    config.width = kWidth;
    config.height = kHeight;
    config.x = 40;
    config.y = 40;
    config.decorations = false;
    config.resizable = false;
    config.native_layer = true;
    open_window(config);
    eval(kLabel, "const band = document.createElement('div');"
                 "band.style.cssText = 'position:fixed;left:0;top:0;width:" + std::to_string(kBand) +
                     "px;height:100vh;background:#00ff00';"
                 "document.body.appendChild(band);"
                 "requestAnimationFrame(() => requestAnimationFrame(() => T.report({band: true})));");
    ASSERT_FALSE(take_report(kLabel, [](const Json& v) { return v.is_object() && v.contains("band"); }).is_null());
}

// A picture with detail in both directions, so any other scaling shows.
orvanta::image::RgbaImage picture(uint32_t w, uint32_t h, uint8_t seed) {
    orvanta::image::RgbaImage image(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = image.row(y) + x * 4;
            p[0] = uint8_t(x * 7 + seed), p[1] = uint8_t(y * 5 + (x / 3) * 11), p[2] = uint8_t((x ^ y) * 3 + seed);
            p[3] = 255;
        }
    return image;
}

// The picture's pixels in the layer's xRGB form, scaled as the layer should.
std::vector<uint32_t> expected_scaled(const orvanta::image::RgbaImage& image, int w, int h) {
    std::vector<uint32_t> xrgb(size_t(image.width) * image.height);
    for (size_t i = 0; i < xrgb.size(); ++i) {
        const uint8_t* p = image.pixels.data() + i * 4;
        xrgb[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    orvanta::image::scale_bilinear({xrgb.data(), image.width, image.height}, out.data(), uint32_t(w), uint32_t(h), 0,
                                   uint32_t(h));
    return out;
}

// The window's pixels as the X server holds them (xRGB).
std::vector<uint32_t> window_pixels() {
    auto* window = gtk_window(kLabel);
    Display* d = gdk_x11_get_default_xdisplay();
    XImage* x = XGetImage(d, xid(window), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    std::vector<uint32_t> out;
    if (!x) return out;
    out.reserve(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int col = 0; col < kWidth; ++col) out.push_back(uint32_t(XGetPixel(x, col, y)) & 0xffffff);
    XDestroyImage(x);
    return out;
}

// What each pixel of the window should be; nothing for "any".
using Expectation = std::function<std::optional<uint32_t>(int x, int y)>;

size_t mismatches(const std::vector<uint32_t>& shown, const Expectation& expected) {
    if (shown.size() != size_t(kWidth) * kHeight) return shown.size() + 1;
    size_t off = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (auto want = expected(x, y); want && shown[size_t(y) * kWidth + x] != *want) ++off;
    return off;
}

// Waits until the window shows what is expected (frames come when they come).
void expect_shown(const Expectation& expected, const char* what) {
    size_t off = 0;
    bool ok = pump_until([&] { return (off = mismatches(window_pixels(), expected)) == 0; }, 30);
    EXPECT_TRUE(ok) << what << ": " << off << " pixels differ";
}

fw::LayerOp image_op(double x, double y, double w, double h) {
    fw::LayerOp op;
    op.kind = fw::LayerOp::Kind::Image;
    op.rect = {x, y, w, h};
    return op;
}

fw::LayerOp fill_op(double x, double y, double w, double h, const char* colour) {
    fw::LayerOp op;
    op.kind = fw::LayerOp::Kind::Fill;
    op.rect = {x, y, w, h};
    op.colour = colour;
    return op;
}

class NativeLayer : public ::testing::Test {
protected:
    void SetUp() override {
        start();
        ASSERT_FALSE(HasFatalFailure());
    }
    void TearDown() override { (void)fw::Window(kLabel).clear_layer(); }
};

TEST_F(NativeLayer, OverThePageItCoversThePageAndEndsWithIt) {
    fw::Window window(kLabel);
    auto image = picture(kWidth * 3 / 2, kHeight * 3 / 2, 1);
    ASSERT_TRUE(window.set_layer_image(image));
    auto scaled = expected_scaled(image, kWidth, kHeight);
    auto page = [](int x, int) -> std::optional<uint32_t> { return x < kBand ? kGreen : kWhite; };
    expect_shown(page, "the page alone");

    ASSERT_TRUE(window.paint_layer({image_op(0, 0, kWidth, kHeight)}));
    expect_shown([&](int x, int y) -> std::optional<uint32_t> { return scaled[size_t(y) * kWidth + x]; },
                 "the stretched image over the whole page");

    // A fill over the left half, the image as before on the right.
    ASSERT_TRUE(window.paint_layer({image_op(0, 0, kWidth, kHeight), fill_op(0, 0, kWidth / 2, kHeight, "#0000ff")}));
    expect_shown([&](int x, int y) -> std::optional<uint32_t> {
        return x < kWidth / 2 ? 0x0000ff : scaled[size_t(y) * kWidth + x];
    }, "a fill over the image");

    ASSERT_TRUE(window.paint_layer({}));
    expect_shown(page, "the layer ended: the page again");
}

// A grabbed frame is shown from the memory it was grabbed into, at its size
// and stretched, and it is held: what the screen shows after the grab does
// not change it.
TEST_F(NativeLayer, AGrabbedFrameShowsAsItWasGrabbed) {
    fw::Window window(kLabel);
    auto before = picture(kWidth, kHeight, 11);
    ASSERT_TRUE(window.set_layer_image(before));
    ASSERT_TRUE(window.paint_layer({image_op(0, 0, kWidth, kHeight)}));
    auto exact = expected_scaled(before, kWidth, kHeight);
    expect_shown([&](int x, int y) -> std::optional<uint32_t> { return exact[size_t(y) * kWidth + x]; },
                 "the picture to grab");
    auto origin = fw::Window(kLabel).inner_position();
    ASSERT_TRUE(origin);
    auto frame = orvanta::platform::grab_frame({origin->x, origin->y, uint32_t(kWidth), uint32_t(kHeight)});
    ASSERT_TRUE(frame) << frame.error();

    // Something else on screen, then the frame in the layer.
    ASSERT_TRUE(window.set_layer_image(picture(kWidth, kHeight, 90)));
    ASSERT_TRUE(window.set_layer_frame(*frame));
    ASSERT_TRUE(window.paint_layer({image_op(0, 0, kWidth, kHeight)}));
    expect_shown([&](int x, int y) -> std::optional<uint32_t> { return exact[size_t(y) * kWidth + x]; },
                 "the frame as grabbed");

    orvanta::image::RgbaImage grabbed;
    orvanta::platform::frame_to_rgba(**frame, grabbed);
    auto half = expected_scaled(grabbed, kWidth / 2, kHeight / 2);
    ASSERT_TRUE(
        window.paint_layer({fill_op(0, 0, kWidth, kHeight, "#0000ff"), image_op(0, 0, kWidth / 2, kHeight / 2)}));
    expect_shown([&](int x, int y) -> std::optional<uint32_t> {
        return x < kWidth / 2 && y < kHeight / 2 ? half[size_t(y) * (kWidth / 2) + x] : 0x0000ff;
    }, "the frame stretched to half its size");
}

TEST_F(NativeLayer, UnderThePageItShowsWhereThePageShowsTheKeyColour) {
    fw::Window window(kLabel);
    auto image = picture(kWidth, kHeight, 7);
    ASSERT_TRUE(window.set_layer_image(image));
    auto scaled = expected_scaled(image, kWidth, kHeight);
    EXPECT_FALSE(window.paint_layer({image_op(0, 0, kWidth, kHeight)}, std::nullopt, {}, "rgba(255, 255, 255, 0.5)"))
        << "a key colour must be opaque";
    // White is the key: the image shows there, the green band over it.
    ASSERT_TRUE(window.paint_layer({image_op(0, 0, kWidth, kHeight)}, std::nullopt, {}, "#ffffff"));
    auto band_at = [&](int left) {
        return [&, left](int x, int y) -> std::optional<uint32_t> {
            return x >= left && x < left + kBand ? kGreen : scaled[size_t(y) * kWidth + x];
        };
    };
    expect_shown(band_at(0), "the image where the page is white");
    // The band moves, as a mark dragged across the image: where it was, the
    // image again.
    for (int left : {kBand, 2 * kBand}) {
        SCOPED_TRACE(left);
        eval(kLabel, "document.querySelector('div').style.left = '" + std::to_string(left) + "px';");
        expect_shown(band_at(left), "the band moved, the image where it was");
    }
    // Over operations cover both; then the layer under the page ends.
    ASSERT_TRUE(window.paint_layer({fill_op(0, 0, kWidth / 2, kHeight, "#0000ff")}));
    expect_shown([&](int x, int y) -> std::optional<uint32_t> { return x < kWidth / 2 ? 0x0000ff : band_at(2 * kBand)(x, y); },
                 "a fill over the page");
    ASSERT_TRUE(window.paint_layer({}));
    ASSERT_TRUE(window.paint_layer({}, std::nullopt, {}, "#ffffff"));
    eval(kLabel, "document.querySelector('div').style.left = '0px';");
    expect_shown([](int x, int) -> std::optional<uint32_t> { return x < kBand ? kGreen : kWhite; }, "the page alone");
}

TEST_F(NativeLayer, AStretchedImageIsScaledAnewForANewSizeAndNewPixels) {
    fw::Window window(kLabel);
    auto first = picture(kWidth * 2, kHeight * 2, 3);
    ASSERT_TRUE(window.set_layer_image(first));
    // Right of the band, at two sizes in turn; the page around it.
    struct Place {
        int x, y, w, h;
    };
    auto inside = [](const Place& p, const std::vector<uint32_t>& scaled) {
        return [p, &scaled](int x, int y) -> std::optional<uint32_t> {
            if (x < p.x || y < p.y || x >= p.x + p.w || y >= p.y + p.h) return x < kBand ? kGreen : kWhite;
            return scaled[size_t(y - p.y) * p.w + (x - p.x)];
        };
    };
    for (Place place : {Place{kBand, 10, 150, 120}, Place{kBand + 20, 30, 101, 67}}) {
        SCOPED_TRACE(place.w);
        auto scaled = expected_scaled(first, place.w, place.h);
        ASSERT_TRUE(window.paint_layer({image_op(place.x, place.y, place.w, place.h)}));
        expect_shown(inside(place, scaled), "the image at its place's size");
    }
    // New pixels of the same size at the same place: not the old scaled copy.
    Place place{kBand + 20, 30, 101, 67};
    auto second = picture(kWidth * 2, kHeight * 2, 90);
    ASSERT_TRUE(window.set_layer_image(second));
    auto scaled = expected_scaled(second, place.w, place.h);
    ASSERT_TRUE(window.paint_layer({image_op(place.x, place.y, place.w, place.h)}));
    expect_shown(inside(place, scaled), "the new image");
}

// Work that waits for the first frame (a capture's PNG) learns when the
// window has drawn the image set last, and not before.
TEST_F(NativeLayer, TellsWhenTheImageSetLastHasBeenDrawn) {
    using namespace std::chrono_literals;
    fw::Window window(kLabel);
    auto waited = [&](std::chrono::milliseconds limit) {
        auto answer = std::async(std::launch::async, [&] { return window.wait_layer_image_drawn(limit); });
        EXPECT_TRUE(pump_until([&] { return answer.wait_for(0s) == std::future_status::ready; }, 30));
        return answer.get();
    };
    auto image = picture(kWidth, kHeight, 3);
    ASSERT_TRUE(window.set_layer_image(image));
    EXPECT_FALSE(waited(300ms)) << "drawn before any operation shows it";
    ASSERT_TRUE(window.paint_layer({image_op(0, 0, kWidth, kHeight)}));
    EXPECT_TRUE(waited(30s));
    auto exact = expected_scaled(image, kWidth, kHeight);
    expect_shown([&](int x, int y) -> std::optional<uint32_t> { return exact[size_t(y) * kWidth + x]; }, "the image");
    // A new image is not drawn until an operation shows it.
    ASSERT_TRUE(window.set_layer_image(picture(kWidth, kHeight, 9)));
    EXPECT_FALSE(waited(300ms)) << "the new image counted as drawn with the old one";
}

// A hidden window lets go of a large image's buffers at once (a small one's
// stay a while for the next use), even while its scaling is under way.
TEST_F(NativeLayer, HidingLetsGoOfALargeImageAtOnce) {
    fw::Window window(kLabel);
    auto kept = [] { return fw::core()->find(kLabel)->layer_image != nullptr; };
    for (auto [w, h, stays] : {std::tuple{kWidth * 2, kHeight * 2, true}, {3000, 2000, false}}) {
        SCOPED_TRACE(w);
        ASSERT_TRUE(window.set_layer_image(picture(uint32_t(w), uint32_t(h), 5)));
        // Starts scaling it to the window's size; the window hides before a frame is drawn.
        ASSERT_TRUE(window.paint_layer({image_op(0, 0, kWidth, kHeight)}));
        ASSERT_TRUE(window.hide());
        EXPECT_EQ(kept(), stays);
        ASSERT_TRUE(window.show());
        ASSERT_TRUE(pump_until([] {
            XWindowAttributes a{};
            return XGetWindowAttributes(gdk_x11_get_default_xdisplay(), xid(gtk_window(kLabel)), &a) &&
                   a.map_state == IsViewable;
        }));
    }
    // Shown again, a new image shows as usual.
    auto image = picture(kWidth, kHeight, 7);
    ASSERT_TRUE(window.set_layer_image(image));
    ASSERT_TRUE(window.paint_layer({image_op(0, 0, kWidth, kHeight)}));
    auto exact = expected_scaled(image, kWidth, kHeight);
    expect_shown([&](int x, int y) -> std::optional<uint32_t> { return exact[size_t(y) * kWidth + x]; },
                 "a new image after the hide");
}

// RGBA bytes as the layer's xRGB words.
std::vector<uint32_t> as_xrgb(const std::vector<uint8_t>& rgba) {
    std::vector<uint32_t> out(rgba.size() / 4);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* p = rgba.data() + i * 4;
        EXPECT_EQ(p[3], 255) << "pixel " << i;
        out[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    return out;
}

TEST_F(NativeLayer, ThePixelsAPageTakesAreTheOnesTheLayerPaints) {
    fw::Window window(kLabel);
    EXPECT_FALSE(window.layer_image_pixels({10, 10})) << "no image yet";
    auto image = picture(kWidth * 2, kHeight * 2, 5);
    ASSERT_TRUE(window.set_layer_image(image));

    // Asked for before and after the image was painted at that size, and
    // after another size was asked for in between: always the painted pixels.
    constexpr int kX = 30, kY = 20, kW = 203, kH = 151;
    auto before = window.layer_image_pixels({kW, kH});
    ASSERT_TRUE(before) << before.error();
    ASSERT_TRUE(window.paint_layer({image_op(kX, kY, kW, kH)}));
    std::vector<uint32_t> shown;
    auto scaled = expected_scaled(image, kW, kH);
    expect_shown([&](int x, int y) -> std::optional<uint32_t> {
        if (x < kX || y < kY || x >= kX + kW || y >= kY + kH) return std::nullopt;
        return scaled[size_t(y - kY) * kW + (x - kX)];
    }, "the image at its place");
    auto all = window_pixels();
    for (int y = kY; y < kY + kH; ++y) {
        auto row = all.begin() + y * kWidth + kX;
        shown.insert(shown.end(), row, row + kW);
    }
    EXPECT_EQ(as_xrgb(*before), shown);
    ASSERT_TRUE(window.layer_image_pixels({kW + 1, kH - 1}));
    auto after = window.layer_image_pixels({kW, kH});
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ(as_xrgb(*after), shown);

    // At the image's own size: the image itself.
    auto whole = window.layer_image_pixels({image.width, image.height});
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(*whole, image.pixels);

    // New pixels of the same size: scaled anew, not the old copy.
    auto second = picture(kWidth * 2, kHeight * 2, 77);
    ASSERT_TRUE(window.set_layer_image(second));
    auto fresh = window.layer_image_pixels({kW, kH});
    ASSERT_TRUE(fresh) << fresh.error();
    EXPECT_EQ(as_xrgb(*fresh), expected_scaled(second, kW, kH));
}

}  // namespace
