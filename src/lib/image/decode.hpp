// Decoding of image files into 8-bit RGBA. The format is told from the
// content (PNG or JPEG); images without alpha come out opaque; palette, grey
// and 16-bit images are converted. Sizes are checked against the limit from
// the header, before any pixel memory is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/result.hpp"
#include "image/rgba_image.hpp"

namespace orvanta::image {

// The most memory one decoded image may take (its RGBA pixels): 512 MiB.
inline constexpr size_t kDecodeLimitBytes = size_t(512) << 20;

// Whether the bytes start as a PNG file does.
bool is_png(std::span<const uint8_t> bytes);

Result<RgbaImage> decode_image(std::span<const uint8_t> bytes, size_t limit_bytes = kDecodeLimitBytes);

}  // namespace orvanta::image
