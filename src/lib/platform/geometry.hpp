// Plain geometry in physical pixels of the X screen (origin top-left).
#pragma once

#include <cstdint>

namespace orvanta::platform {

// A pixel rectangle whose right and bottom edges lie outside it, so a point on a shared edge
// belongs to one neighbour.
struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;

    bool contains(double px, double py) const {
        return px >= x && py >= y && px < double(x) + width && py < double(y) + height;
    }
    // Sums are 64-bit because x + width can exceed 32 bits; rectangles that merely touch do not
    // intersect.
    bool intersects(const Rect& o) const {
        return int64_t(x) < int64_t(o.x) + o.width && int64_t(o.x) < int64_t(x) + width &&
               int64_t(y) < int64_t(o.y) + o.height && int64_t(o.y) < int64_t(y) + height;
    }
    bool operator==(const Rect&) const = default;
};

struct Point {
    double x = 0;
    double y = 0;
};

}  // namespace orvanta::platform
