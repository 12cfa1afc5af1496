// Helpers of the window commands, exposed for tests.
#pragma once

#include <cstdint>

namespace orvanta::app {

// Whether (cx, cy) lies in the rectangle, every edge included.
bool cursor_in_rect(int32_t x, int32_t y, uint32_t w, uint32_t h, int32_t cx, int32_t cy);

}  // namespace orvanta::app
