// The mouse pointer.
#pragma once

#include <optional>

#include "base/result.hpp"
#include "platform/geometry.hpp"

namespace orvanta::platform {

std::optional<Point> pointer_position();
Status warp_pointer(int32_t x, int32_t y);

}  // namespace orvanta::platform
