// The pointer through XQueryPointer and XWarpPointer on the root window.
#include "platform/pointer.hpp"

#include "platform/x11/xlib.hpp"

#include <fmt/format.h>

#include "platform/x11/connection.hpp"
#include "platform/x11/error_trap.hpp"

namespace orvanta::platform {

namespace {

x11::Connection& connection() {
    static x11::Connection c;
    return c;
}

}  // namespace

std::optional<Point> pointer_position() {
    auto g = connection().acquire();
    if (!g.display) return std::nullopt;
    Window root, child;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    // False: the pointer is on another screen of the display.
    if (!XQueryPointer(g.display, g.root(), &root, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
    return Point{double(rx), double(ry)};
}

Status warp_pointer(int32_t x, int32_t y) {
    auto g = connection().acquire();
    if (!g.display) return x11::no_display_error();
    x11::ErrorTrap trap(g.display);
    XWarpPointer(g.display, None, g.root(), 0, 0, 0, 0, x, y);
    // Synchronous, so that whoever looks next sees the pointer there.
    if (trap.sync() != 0) return error(fmt::format("XWarpPointer failed: {}", trap.text()));
    return {};
}

}  // namespace orvanta::platform
