// Frames of a scroll capture: a short name for the log, a hash of a sample
// of the frame.
#pragma once

#include <cstdint>

#include "image/rgba_image.hpp"

namespace orvanta::capture {

// SipHash-1-3 (keys zero) of the R, G, B bytes of every fourth column of the
// whole width, in every third row. 0 for an empty frame. It names frames in
// the log; whether the page moved is judged by comparing frames
// (frame_match.hpp), never by this hash.
uint64_t frame_hash(const image::RgbaImage& frame);

}  // namespace orvanta::capture
