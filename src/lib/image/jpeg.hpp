// JPEG encoding of RGBA images (TurboJPEG): 4:2:0 chroma subsampling, the
// alpha channel dropped. JPEG stores each side in 16 bits and libjpeg
// accepts at most 65500 of them, so larger images are refused with a text
// that says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/result.hpp"
#include "image/rgba_image.hpp"

namespace orvanta::image {

inline constexpr uint32_t kJpegMaxSide = 65500;

// `reserve` is the room the output buffer starts with; it grows as needed.
Result<std::vector<uint8_t>> encode_jpeg(const RgbaImage& image, int quality = 75, size_t reserve = 512 * 1024);

}  // namespace orvanta::image
