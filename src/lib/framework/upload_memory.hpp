// The X shared memory cairo draws a large window's frames through.
#pragma once

#include "framework/core.hpp"

namespace orvanta::framework {

// After `state`'s window hid: once the display server is done with its last
// frames, lets go of the shared memory cairo sent them through, unless it is
// small enough to keep for the next frames.
void release_upload_memory_soon(const WindowState& state);

}  // namespace orvanta::framework
