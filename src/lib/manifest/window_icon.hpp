// The default window icon: 32 x 32 RGBA pixels (icons/32x32.rgba).
#pragma once

#include <cstdint>
#include <span>

namespace orvanta::manifest {

std::span<const uint8_t> window_icon_rgba();

}  // namespace orvanta::manifest
