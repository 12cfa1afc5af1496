// Whether the programs under a window have drawn an area again once that
// window left the screen. Without a compositor a window that goes leaves its
// picture on the screen until the windows it covered are drawn again, and a
// program that stopped drawing while it was covered (a browser does) may take
// its time: a grab before then sees the window that went.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/geometry.hpp"

namespace orvanta::platform {

class RepaintWatch {
public:
    // Starts watching `area` (root pixels) under the top-level window
    // `covering`, which is to leave the screen after this. Empty when it is
    // not on the screen, or without an X display or its DAMAGE extension.
    static std::unique_ptr<RepaintWatch> start(uint64_t covering, Rect area);
    virtual ~RepaintWatch() = default;

    // Waits until something was drawn in the area after the covering window
    // was unmapped: true then, false after `timeout_ms`.
    virtual bool wait(int timeout_ms) = 0;
};

}  // namespace orvanta::platform
