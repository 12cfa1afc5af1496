// Pixel buffers kept between captures. Fresh memory is slow on first touch
// (tens of milliseconds for a 4K frame), so the buffer of a capture that is
// replaced goes back here and the next capture fills it again.
#pragma once

#include "capture/capture_state.hpp"
#include "image/rgba_image.hpp"

namespace orvanta::capture {

// An image with no pixels but, when one is pooled, a buffer with capacity.
image::RgbaImage take_capture_buffer();
// Keeps the image's buffer for a later capture (at most a couple are kept).
void return_capture_buffer(image::RgbaImage&& image);

// Once no capture has used the pool for a while, its buffers and the
// allocator's free memory go back to the system.
void release_capture_buffers_later();

// The allocator's free memory (the grab's and the encoders' scratch) goes back
// to the system now; the pool keeps its buffers.
void release_free_memory();

// Stores a new raw image (the lock held), handing the buffer of the one it
// replaces back for reuse.
void store_raw_image(CaptureState& state, image::RgbaImage&& image);

}  // namespace orvanta::capture
