// Window-manager flags for overlay windows (scroll banner, region borders).
// Take the X id of a top-level window.
#pragma once

#include <cstdint>

#include "base/result.hpp"

namespace orvanta::platform {

// Pointer events pass through the window (empty input shape).
Status set_click_through(uint64_t window_id);
// Stays above normal windows (_NET_WM_STATE_ABOVE).
Status set_keep_above(uint64_t window_id, bool above);
// Shown on every workspace (_NET_WM_STATE_STICKY, _NET_WM_DESKTOP 0xFFFFFFFF).
Status set_sticky(uint64_t window_id, bool sticky);

}  // namespace orvanta::platform
