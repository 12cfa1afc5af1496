// Stretching an image of four 8-bit channels per pixel (in any order) to
// another size, bilinearly: each pixel of the result samples the source at
// the place of its centre, as a display server filters an image it scales.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvanta::image {

struct PixelRows {
    const uint32_t* pixels;
    uint32_t width;
    uint32_t height;
};

// Writes rows [row_begin, row_end) of the `width` x `height` result into
// `out` (its rows `width` pixels apart, starting with row 0): bands of rows
// can be scaled on several threads at once.
void scale_bilinear(PixelRows source, uint32_t* out, uint32_t width, uint32_t height, uint32_t row_begin,
                    uint32_t row_end);

}  // namespace orvanta::image
