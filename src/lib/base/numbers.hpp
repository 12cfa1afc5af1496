// Small conversions shared by the layers.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

namespace orvanta {

// Truncates towards zero, saturating at the 32-bit range; NaN gives 0.
inline int32_t saturate_i32(double v) {
    if (std::isnan(v)) return 0;
    if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(v);
}

// Whole milliseconds since a monotonic start time (for the timing log lines).
inline int64_t ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace orvanta
