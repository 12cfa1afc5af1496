// Standard base64 (alphabet A-Z a-z 0-9 + /, "=" padding). Decoding is strict:
// padding must be present and canonical, no whitespace or other symbols, and
// the last symbol may carry no leftover bits.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace orvanta::image {

std::string base64_encode(std::span<const uint8_t> bytes);

// Errors: "Invalid symbol {byte}, offset {pos}.", "Invalid input length: {n}",
// "Invalid last symbol {byte}, offset {pos}.", "Invalid padding".
Result<std::vector<uint8_t>> base64_decode(std::string_view text);

}  // namespace orvanta::image
