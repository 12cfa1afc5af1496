// Base64 decoding of arbitrary text. Decoding is strict (canonical padding,
// no leftover bits), so whatever it accepts must encode back to exactly the
// same text; and any bytes must survive an encode and decode.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "image/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto decoded = orvanta::image::base64_decode(text);
    if (decoded.ok()) {
        if (orvanta::image::base64_encode(*decoded) != text) std::abort();
    } else if (decoded.error().empty()) {
        std::abort();
    }
    const std::string encoded = orvanta::image::base64_encode(std::span(data, size));
    auto back = orvanta::image::base64_decode(encoded);
    if (!back.ok() || back->size() != size || !std::equal(back->begin(), back->end(), data)) std::abort();
    return 0;
}
