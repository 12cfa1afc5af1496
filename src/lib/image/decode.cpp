/*
 * Turns PNG or JPEG bytes into 8-bit RGBA pixels. decode_image picks the decoder by the leading
 * bytes, and each decoder first reads the dimensions, checks them against the caller's limit and
 * only then allocates the image and decodes straight into it. The PNG path runs libpng in steps
 * that must keep their order: header, conversion setup, pixels. Library failures come back as
 * Error values carrying the library's own message, and an allocation failure becomes one too.
 */
#include "image/decode.hpp"

#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <fmt/format.h>

namespace orvanta::image {

bool is_png(std::span<const uint8_t> b) {
    static constexpr uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return b.size() >= 8 && std::memcmp(b.data(), sig, 8) == 0;
}

namespace {

bool is_jpeg(std::span<const uint8_t> b) {
    return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

Error too_large(uint32_t w, uint32_t h, size_t limit) {
    // Rounds up while the limit in the message rounds down: 5000x5000 needs 100,000,000 bytes,
    // about 95.4 MiB, and is reported as 96.
    const uint64_t mib = (uint64_t(w) * h * 4 + (1u << 20) - 1) >> 20;
    return error(fmt::format("image of {}x{} is too large to decode ({} MiB, at most {} MiB)", w, h, mib,
                             limit >> 20));
}

// Divides the limit instead of multiplying the pixel count by 4, so nothing can overflow 64 bits.
// With a limit of 64 MiB, 16,777,216 pixels are allowed: 4096x4096 just fits, 4097x4096 does not.
// A zero width or height passes here.
bool fits(uint32_t w, uint32_t h, size_t limit) { return uint64_t(w) * h <= limit / 4; }

// ---- PNG (libpng) ----------------------------------------------------------
//
// libpng reports errors by longjmp. The functions that call setjmp hold no
// C++ objects of their own, so a jump never skips a destructor; all C++
// state lives in the caller.

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
    // Filled by png_on_error before it jumps and read by decode_png afterwards; longer messages
    // are cut to fit.
    char message[200];
};

void png_on_error(png_structp png, png_const_charp msg) {
    auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(src->message, sizeof src->message, "%s", msg ? msg : "unknown error");
    // libpng requires that an error handler does not return; this lands in whichever function last
    // called setjmp.
    png_longjmp(png, 1);
}

void png_on_warning(png_structp, png_const_charp) {}

void png_on_read(png_structp png, png_bytep out, size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    // pos never exceeds size, so the subtraction cannot wrap. png_error does not return, so the
    // copy below runs only when all n bytes are there.
    if (n > src->size - src->pos) png_error(png, "file ends too early");
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
}

struct PngHeader {
    uint32_t width;
    uint32_t height;
};

// Reads the header and sets up the conversion to 8-bit RGBA.
bool png_read_header(png_structp png, png_infop info, PngHeader* header) {
    // Each step sets its own jump target, because one set by a function that has already returned
    // must not be jumped to.
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    return true;
}

bool png_setup_rgba(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    const int color = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // The steps together bring every colour type to four 8-bit channels. A 1-bit grey image
    // without tRNS, for example, is widened to 8 bits, spread to RGB and given an opaque alpha
    // byte.
    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (has_trns) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Only for images with no alpha from either source; a tRNS chunk already supplies the fourth
    // channel.
    if (!(color & PNG_COLOR_MASK_ALPHA) && !has_trns) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Applies the transformations requested above, so they must all come before it; from here on
    // png_get_rowbytes describes the converted rows.
    png_read_update_info(png, info);
    return true;
}

// Reads the pixels and the rest of the file: a file that ends before its
// IEND chunk is refused like any other truncated one.
bool png_read_pixels(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

struct PngReadGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Runs on every return path of decode_png, including before info exists.
    ~PngReadGuard() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Width and height straight from an intact IHDR chunk, which must come
// first, so an oversized image is refused before libpng reads anything else.
// (A damaged one is left to libpng to report.)
bool png_ihdr_size(std::span<const uint8_t> b, uint32_t* w, uint32_t* h) {
    auto be32 = [&](size_t at) {
        return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
    };
    // 33 bytes are the 8-byte signature, 4 of length, 4 of type, 13 of data and 4 of CRC.
    if (b.size() < 33 || be32(8) != 13 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return false;
    // The CRC covers type and data, 4 + 13 = 17 bytes from offset 12, and is stored right after
    // them at 29.
    if (crc32(0, b.data() + 12, 17) != be32(29)) return false;
    *w = be32(16);
    *h = be32(20);
    return true;
}

Result<RgbaImage> decode_png(std::span<const uint8_t> bytes, size_t limit) {
    uint32_t w = 0, h = 0;
    // A false result from png_ihdr_size is no error here: libpng reads the header itself and the
    // size is checked again below.
    if (png_ihdr_size(bytes, &w, &h) && !fits(w, h, limit)) return too_large(w, h, limit);
    PngSource src{bytes.data(), bytes.size(), 0, {}};
    PngReadGuard guard;
    guard.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, png_on_error, png_on_warning);
    if (!guard.png) return error("invalid PNG: cannot set up the decoder");
    guard.info = png_create_info_struct(guard.png);
    if (!guard.info) return error("invalid PNG: cannot set up the decoder");
    png_set_read_fn(guard.png, &src, png_on_read);

    auto failed = [&] { return error(fmt::format("invalid PNG: {}", src.message)); };
    PngHeader header{};
    if (!png_read_header(guard.png, guard.info, &header)) return failed();
    if (!fits(header.width, header.height, limit)) return too_large(header.width, header.height, limit);
    if (!png_setup_rgba(guard.png, guard.info)) return failed();
    // The row pointers leave room for four bytes per pixel, so any other row size must stop here,
    // before libpng writes through them.
    if (png_get_rowbytes(guard.png, guard.info) != size_t(header.width) * 4)
        return error("invalid PNG: cannot convert to 8-bit RGBA");

    RgbaImage image(header.width, header.height);
    std::vector<png_bytep> rows(header.height);
    for (uint32_t y = 0; y < header.height; ++y) rows[y] = image.row(y);
    if (!png_read_pixels(guard.png, rows.data())) return failed();
    return image;
}

// ---- JPEG (TurboJPEG) ------------------------------------------------------

struct TjHandle {
    tjhandle h = tjInitDecompress();
    ~TjHandle() {
        if (h) tjDestroy(h);
    }
};

Result<RgbaImage> decode_jpeg(std::span<const uint8_t> bytes, size_t limit) {
    TjHandle tj;
    if (!tj.h) return error("invalid JPEG: cannot set up the decoder");
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    // Fetches the text from the handle when called, so it has to run right after the failing call
    // and while tj still exists.
    auto failed = [&] { return error(fmt::format("invalid JPEG: {}", tjGetErrorStr2(tj.h))); };
    if (tjDecompressHeader3(tj.h, bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &h, &subsamp,
                            &colorspace) != 0)
        return failed();
    // Must precede the casts to unsigned, and catches the zero sizes that fits would let through.
    if (w <= 0 || h <= 0) return error("invalid JPEG: no pixels");
    if (!fits(uint32_t(w), uint32_t(h), limit)) return too_large(uint32_t(w), uint32_t(h), limit);
    RgbaImage image{uint32_t(w), uint32_t(h)};
    // A truncated or damaged file is an error, not a partly grey picture;
    // progressive files with absurd scan counts are refused.
    const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    // The pitch of 0 means rows packed without gaps, w * 4 bytes each.
    if (tjDecompress2(tj.h, bytes.data(), static_cast<unsigned long>(bytes.size()), image.pixels.data(), w, 0, h,
                      TJPF_RGBA, flags) != 0)
        return failed();
    return image;
}

}  // namespace

// limit_bytes bounds the decoded RGBA size, not the length of the file. Empty or very short input
// matches neither signature and gets the unsupported format error.
Result<RgbaImage> decode_image(std::span<const uint8_t> bytes, size_t limit_bytes) {
    try {
        if (is_png(bytes)) return decode_png(bytes, limit_bytes);
        if (is_jpeg(bytes)) return decode_jpeg(bytes, limit_bytes);
    } catch (const std::bad_alloc&) {
        return error("out of memory while decoding the image");
    }
    return error("unsupported image format (not PNG or JPEG)");
}

}  // namespace orvanta::image
