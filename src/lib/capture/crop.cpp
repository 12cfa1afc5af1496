/*
 * Turns a requested rectangle into one that lies inside the image, then copies its pixels out.
 * crop_image checks nothing itself, so its rectangle must come from one of the two functions
 * before it, for the same image size.
 */
#include "capture/crop.hpp"

#include <algorithm>
#include <cstring>

namespace orvanta::capture {

Result<CropRect> clamp_crop(uint32_t image_w, uint32_t image_h, int32_t x, int32_t y, uint32_t w, uint32_t h) {
    uint32_t x0 = x > 0 ? uint32_t(x) : 0;
    uint32_t y0 = y > 0 ? uint32_t(y) : 0;
    // The comparison keeps the unsigned subtraction from wrapping: x = 2000 in an image 1920 wide
    // leaves 0 columns and ends in the error. With x = -10 and w = 100 the crop starts at 0, still
    // 100 wide.
    uint32_t width = std::min(x0 < image_w ? image_w - x0 : 0, w);
    uint32_t height = std::min(y0 < image_h ? image_h - y0 : 0, h);
    if (width == 0 || height == 0) return error("empty crop region");
    return CropRect{x0, y0, width, height};
}

Result<CropRect> screenshot_region(uint32_t image_w, uint32_t image_h, std::optional<int32_t> x,
                                   std::optional<int32_t> y, std::optional<uint32_t> w, std::optional<uint32_t> h) {
    uint32_t x0 = x && *x > 0 ? uint32_t(*x) : 0;
    uint32_t y0 = y && *y > 0 ? uint32_t(*y) : 0;
    uint32_t room_w = x0 < image_w ? image_w - x0 : 0;
    uint32_t room_h = y0 < image_h ? image_h - y0 : 0;
    uint32_t width = w ? std::min(*w, room_w) : room_w;
    uint32_t height = h ? std::min(*h, room_h) : room_h;
    if (width == 0 || height == 0) return error("Invalid crop region");
    return CropRect{x0, y0, width, height};
}

image::RgbaImage crop_image(const image::RgbaImage& source, const CropRect& rect) {
    image::RgbaImage out(rect.width, rect.height);
    for (uint32_t row = 0; row < rect.height; ++row)
        std::memcpy(out.row(row), source.pixel(rect.x, rect.y + row), size_t(rect.width) * 4);
    return out;
}

}  // namespace orvanta::capture
