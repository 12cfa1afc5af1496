// Cropping the held capture.
#pragma once

#include <cstdint>
#include <optional>

#include "base/result.hpp"
#include "image/rgba_image.hpp"

namespace orvanta::capture {

struct CropRect {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const CropRect&) const = default;
};

// The clamp of crop_capture_to_png and finish_region_instant: negative x or y
// move to the edge without shortening; "empty crop region" when nothing is
// left.
Result<CropRect> clamp_crop(uint32_t image_w, uint32_t image_h, int32_t x, int32_t y, uint32_t w, uint32_t h);

// take_screenshot's region rule: absent values take the whole room.
Result<CropRect> screenshot_region(uint32_t image_w, uint32_t image_h, std::optional<int32_t> x,
                                   std::optional<int32_t> y, std::optional<uint32_t> w, std::optional<uint32_t> h);

image::RgbaImage crop_image(const image::RgbaImage& source, const CropRect& rect);

}  // namespace orvanta::capture
