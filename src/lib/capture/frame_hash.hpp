// Frames of a scroll capture: a short name for the log (a hash of a sample
// of the frame) and the crop of a grabbed display image to the capture region.
#pragma once

#include <cstdint>
#include <optional>

#include "image/rgba_image.hpp"

namespace orvanta::capture {

// SipHash-1-3 (keys zero) of the R, G, B bytes of every fourth column of the
// whole width, in every third row. 0 for an empty frame. It names frames in
// the log; whether the page moved is judged by comparing frames
// (frame_match.hpp), never by this hash.
uint64_t frame_hash(const image::RgbaImage& frame);

// The part of `full` at (x, y) of size w x h, cut to what lies inside the
// image; nothing when that is empty.
std::optional<image::RgbaImage> crop_frame(const image::RgbaImage& full, uint32_t x, uint32_t y, uint32_t w,
                                           uint32_t h);

}  // namespace orvanta::capture
