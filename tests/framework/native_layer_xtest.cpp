// The native layer of a window with a transparent page, read back from the X
// server: operations painted beneath the page show where the page is
// transparent and stay hidden where it is opaque, those painted over it
// cover it, and the two sets change independently. A stretched image shows
// exactly the bilinearly scaled pixels, scaled anew for a new size and for
// new pixels of the same size.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "image/rgba_image.hpp"
#include "image/scale.hpp"
#include "page_app.hpp"

#include <X11/Xutil.h>

using namespace page_app;
namespace fw = orvanta::framework;

namespace {

constexpr int kWidth = 320, kHeight = 200;
// The page's opaque part: a green band over its left quarter.
constexpr int kBand = kWidth / 4;
constexpr uint32_t kGreen = 0x00ff00;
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
    config.background = fw::Rgba{0, 0, 0, 0};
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

TEST_F(NativeLayer, BeneathShowsWhereThePageIsTransparentAndOverCoversIt) {
    fw::Window window(kLabel);
    auto image = picture(kWidth * 3 / 2, kHeight * 3 / 2, 1);
    ASSERT_TRUE(window.set_layer_image(image));
    auto scaled = expected_scaled(image, kWidth, kHeight);
    auto image_or_band = [&](int x, int y) -> std::optional<uint32_t> {
        return x < kBand ? kGreen : scaled[size_t(y) * kWidth + x];
    };
    ASSERT_TRUE(window.paint_layer({image_op(0, 0, kWidth, kHeight)}, std::nullopt, {}, true));
    expect_shown(image_or_band, "the stretched image beneath the page");

    // Over the page: covers the band too; beneath stays as it was.
    ASSERT_TRUE(window.paint_layer({fill_op(0, 0, kWidth / 2, kHeight, "#0000ff")}));
    expect_shown([&](int x, int y) -> std::optional<uint32_t> { return x < kWidth / 2 ? 0x0000ff : image_or_band(x, y); },
                 "a fill over the page and the image beneath it");

    ASSERT_TRUE(window.paint_layer({}));
    expect_shown(image_or_band, "the over set emptied, the image beneath unchanged");

    // Kept operations are shown over the page, never beneath it.
    EXPECT_FALSE(window.paint_layer({image_op(0, 0, kWidth, kHeight)}, std::nullopt, "look", true));
}

TEST_F(NativeLayer, AStretchedImageIsScaledAnewForANewSizeAndNewPixels) {
    fw::Window window(kLabel);
    auto first = picture(kWidth * 2, kHeight * 2, 3);
    ASSERT_TRUE(window.set_layer_image(first));
    // Right of the band, at two sizes in turn; elsewhere the band or what the
    // window shows behind a transparent page (not checked).
    struct Place {
        int x, y, w, h;
    };
    auto inside = [](const Place& p, const std::vector<uint32_t>& scaled) {
        return [p, &scaled](int x, int y) -> std::optional<uint32_t> {
            if (x < kBand) return kGreen;
            if (x < p.x || y < p.y || x >= p.x + p.w || y >= p.y + p.h) return std::nullopt;
            return scaled[size_t(y - p.y) * p.w + (x - p.x)];
        };
    };
    for (Place place : {Place{kBand, 10, 150, 120}, Place{kBand + 20, 30, 101, 67}}) {
        SCOPED_TRACE(place.w);
        auto scaled = expected_scaled(first, place.w, place.h);
        ASSERT_TRUE(window.paint_layer({image_op(place.x, place.y, place.w, place.h)}, std::nullopt, {}, true));
        expect_shown(inside(place, scaled), "the image at its place's size");
    }
    // New pixels of the same size at the same place: not the old scaled copy.
    Place place{kBand + 20, 30, 101, 67};
    auto second = picture(kWidth * 2, kHeight * 2, 90);
    ASSERT_TRUE(window.set_layer_image(second));
    auto scaled = expected_scaled(second, place.w, place.h);
    ASSERT_TRUE(window.paint_layer({image_op(place.x, place.y, place.w, place.h)}, std::nullopt, {}, true));
    expect_shown(inside(place, scaled), "the new image");
}

}  // namespace
