// Packed TrueColor pixels (as an X server delivers them) to 8-bit RGBA.
// Free of X11 types so that tests and benchmarks can use it directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/result.hpp"
#include "image/rgba_image.hpp"

namespace orvanta::platform::x11 {

struct PixelLayout {
    uint32_t bits_per_pixel = 32;  // 8, 16, 24 or 32
    bool msb_first = false;        // byte order of each pixel value
    uint32_t red_mask = 0xFF0000;
    uint32_t green_mask = 0xFF00;
    uint32_t blue_mask = 0xFF;
};

// Converts `height` rows of `width` pixels, `src_stride` bytes apart, into
// `out` (resized; its buffer is reused when large enough). Channels narrower
// than 8 bits are scaled to the full range; alpha is 255. Fails for layouts
// it cannot read (masks that overlap or are not contiguous, other sizes).
Status convert_to_rgba(const uint8_t* src, size_t src_stride, uint32_t width, uint32_t height,
                       const PixelLayout& layout, image::RgbaImage& out);

// The kernels of the common 32-bit blue-green-red-unused layout; the best one
// the processor has is used. Exposed so that tests and benchmarks can run each.
enum class BgrxKernel { portable, ssse3, avx2 };
bool kernel_supported(BgrxKernel k);
void bgrx_to_rgba(const uint8_t* src, uint8_t* dst, size_t pixels, BgrxKernel k);
// The fastest kernel this processor has.
BgrxKernel best_bgrx_kernel();

}  // namespace orvanta::platform::x11
