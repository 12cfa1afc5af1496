// Pixels of a 4-byte layout other than RGBA (a screen grab's), read row by
// row and turned into RGBA only as a reader goes, so that no RGBA copy of
// the whole image is made.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvanta::image {

struct ConvertedRows {
    uint32_t width = 0;
    uint32_t height = 0;
    const uint8_t* data = nullptr;
    size_t stride = 0;  // bytes from one row to the next
    // Turns `pixels` pixels at `src` into RGBA at `dst`.
    void (*to_rgba)(const uint8_t* src, uint8_t* dst, size_t pixels) = nullptr;
};

}  // namespace orvanta::image
