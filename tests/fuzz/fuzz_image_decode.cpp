// Image decoding of arbitrary bytes: never a crash, a hang or a leak, only
// an image or an error text. A decoded image must survive our PNG encoder
// and come back pixel for pixel.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "image/decode.hpp"
#include "image/png.hpp"

namespace {
// Far below the real limit, so the fuzzer spends its time on parsing rather
// than on filling huge buffers.
constexpr size_t kLimit = size_t(16) << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto image = orvanta::image::decode_image(std::span(data, size), kLimit);
    if (!image.ok()) {
        if (image.error().empty()) std::abort();
        return 0;
    }
    if (image->pixels.size() != image->stride() * image->height) std::abort();
    auto png = orvanta::image::encode_png(*image);
    if (!png.ok()) std::abort();
    auto again = orvanta::image::decode_image(*png, kLimit);
    if (!again.ok() || again->width != image->width || again->height != image->height ||
        again->pixels != image->pixels)
        std::abort();
    return 0;
}
