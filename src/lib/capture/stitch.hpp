// Stitching of scroll-capture frames into one tall image. For each pair of
// consecutive frames a 100-row band of the newer frame (the needle) is
// matched in the older one to find how far the content moved; the match is
// checked over the whole overlap and only the newly revealed rows at the
// bottom of the newer frame are appended. Pairs that fail the thresholds are
// left out. Each pair's outcome is logged on standard error.
#pragma once

#include <cstdint>
#include <vector>

#include "image/rgba_image.hpp"

namespace orvanta::capture {

// The frames in the order they were kept (normally two or more, all of one
// size). The result is as wide as the first frame; never fails.
image::RgbaImage stitch_frames(const std::vector<image::RgbaImage>& frames);

// Sum of colour distances (|dR| + |dG| + |dB|) between newer(c, y0 + f) and
// older(c, y0 + shift + f) for the rows f = 0, row_step, ... below 100 and the
// columns c = 0, col_step, ... below wmin, in that order. Returns the running
// sum as soon as it reaches `bound`.
uint64_t needle_sad(const image::RgbaImage& older, const image::RgbaImage& newer, uint32_t y0, uint32_t wmin,
                    uint32_t shift, uint32_t col_step, uint32_t row_step, uint64_t bound);

}  // namespace orvanta::capture
