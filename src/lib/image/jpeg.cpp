#include "image/jpeg.hpp"

#include <turbojpeg.h>

#include <algorithm>
#include <new>

#include <fmt/format.h>

namespace orvanta::image {

namespace {

// A fresh compressor per call: TurboJPEG keeps the address of a buffer it
// grew inside its handle and frees it again on the handle's next use, so a
// reused handle would free our already released buffer a second time.
struct Compressor {
    tjhandle h = tjInitCompress();
    ~Compressor() {
        if (h) tjDestroy(h);
    }
};

// The output buffer: ours from TurboJPEG's allocator, which the encoder may
// replace by a bigger one of its own when it runs out of room. It never
// frees ours, so whichever buffers exist at the end are freed here.
struct TjBuffer {
    unsigned char* ours = nullptr;
    unsigned char* p = nullptr;
    ~TjBuffer() {
        if (p != ours) tjFree(p);
        tjFree(ours);
    }
};

}  // namespace

Result<std::vector<uint8_t>> encode_jpeg(const RgbaImage& image, int quality, size_t reserve) {
    if (image.width == 0 || image.height == 0)
        return error(fmt::format("cannot encode an image of {}x{} pixels", image.width, image.height));
    if (image.width > kJpegMaxSide || image.height > kJpegMaxSide)
        return error(fmt::format("image of {}x{} is too large for JPEG (at most {} pixels a side)", image.width,
                                 image.height, kJpegMaxSide));
    if (image.pixels.size() != image.stride() * image.height)
        return error(fmt::format("pixel buffer holds {} bytes, an image of {}x{} needs {}", image.pixels.size(),
                                 image.width, image.height, image.stride() * image.height));
    if (quality < 1 || quality > 100) return error(fmt::format("JPEG quality {} is not within 1 to 100", quality));

    Compressor compressor;
    tjhandle tj = compressor.h;
    if (!tj) return error("cannot set up the JPEG encoder");

    TjBuffer buffer;
    unsigned long size = static_cast<unsigned long>(std::min<size_t>(reserve, size_t(1) << 30));
    if (size > 0) {
        buffer.ours = buffer.p = tjAlloc(int(size));
        if (!buffer.p) size = 0;  // let the encoder allocate
    }
    if (tjCompress2(tj, image.pixels.data(), int(image.width), 0, int(image.height), TJPF_RGBA, &buffer.p, &size,
                    TJSAMP_420, quality, 0) != 0)
        return error(tjGetErrorStr2(tj));
    try {
        return std::vector<uint8_t>(buffer.p, buffer.p + size);
    } catch (const std::bad_alloc&) {
        return error("out of memory");
    }
}

}  // namespace orvanta::image
