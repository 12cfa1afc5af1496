// Frames of a scroll capture: the cheap change test, a hash of a sample of
// the frame.
#pragma once

#include <cstdint>

#include "image/rgba_image.hpp"

namespace orvanta::capture {

// SipHash-1-3 (keys zero) of the R, G, B bytes of every fourth column of the
// middle third of the width, in every third row. 0 for an empty frame.
// Content that moves only at the edges (scroll bars, side panels) counts
// little.
uint64_t frame_hash(const image::RgbaImage& frame);

}  // namespace orvanta::capture
