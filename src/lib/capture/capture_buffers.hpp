// Pixel buffers kept between captures. Fresh memory is slow on first touch
// (tens of milliseconds for a 4K frame), so the buffer of a capture that is
// replaced goes back here and the next capture fills it again.
#pragma once

#include "image/rgba_image.hpp"

namespace orvanta::capture {

// An image with no pixels but, when one is pooled, a buffer with capacity.
image::RgbaImage take_capture_buffer();
// Keeps the image's buffer for a later capture (at most a couple are kept).
void return_capture_buffer(image::RgbaImage&& image);

}  // namespace orvanta::capture
