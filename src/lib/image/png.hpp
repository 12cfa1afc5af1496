// PNG encoding of RGBA images: 8-bit RGBA, zlib's fastest level, adaptive
// row filtering (per row the filter with the smallest sum of absolute signed
// bytes, as libpng picks it).
//
// With an executor the image is cut into horizontal strips that are filtered
// and deflated in parallel and joined into one zlib stream (each strip ends
// on a full flush, the Adler-32 sums are combined, one IDAT chunk per strip):
// the result is one ordinary PNG file. The calling thread works on strips
// too, so calling this from one of the executor's own workers cannot
// deadlock, even when every other worker is busy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/executor.hpp"
#include "base/result.hpp"
#include "image/converted_rows.hpp"
#include "image/rgba_image.hpp"

namespace orvanta::image {

// `reserve` is the room the output buffer starts with (0: a guess).
Result<std::vector<uint8_t>> encode_png(const RgbaImage& image, Executor* executor = nullptr,
                                        size_t reserve = 0);

// The same PNG as encode_png of the rows turned into an RGBA image, byte for
// byte, without making that image: each row is turned into RGBA just before
// it is filtered, in the strip's own thread.
Result<std::vector<uint8_t>> encode_png(const ConvertedRows& rows, Executor* executor = nullptr, size_t reserve = 0);

}  // namespace orvanta::image
