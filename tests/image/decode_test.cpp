/*
 * Exercises the image decoder with files built in memory. One table writes PNGs in many sample
 * formats through libpng and compares the decoded RGBA pixel by pixel. The other tests check the
 * size limit, which must act on the header before pixels are allocated, and the error texts for
 * truncated, corrupted and foreign files. Several of them patch bytes at computed offsets, so they
 * depend on the chunk layout that the encoder writes.
 */
#include "image/decode.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "image/jpeg.hpp"
#include "image/png.hpp"
#include "png_fixtures.hpp"

namespace orvanta::image {
namespace {

using test::PngSpec;

// The alpha is straight, not premultiplied: a fully transparent pixel is still expected to keep
// its colour.
struct Rgba {
    uint8_t r, g, b, a;
};

// A PNG of width x height in the given format: `sample` gives the stored
// samples of a pixel (one to four, 8- or 16-bit), `expect` the RGBA the
// decoder must make of them.
struct FormatCase {
    const char* name;
    int color_type;
    int bit_depth;
    bool interlace;
    // Values must fit the bit depth, because packing below 8 bits ORs them in without masking. The
    // number returned per pixel must match the colour type's channels.
    std::function<std::vector<unsigned>(uint32_t x, uint32_t y)> sample;
    std::function<Rgba(uint32_t x, uint32_t y)> expect;
    std::vector<png_color> palette = {};
    // Alphas for the first palette entries; it may be shorter than the palette, and the entries
    // beyond it are opaque.
    std::vector<uint8_t> trns_alpha = {};
    // Tells whether trns_color applies, since an all-zero colour would itself be a valid one to
    // make transparent.
    bool has_trns_color = false;
    png_color_16 trns_color = {};
};

// Packs samples into PNG rows: bit depths below 8 most significant first,
// 16-bit big-endian.
std::vector<uint8_t> pack_rows(const FormatCase& c, uint32_t w, uint32_t h) {
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < h; ++y) {
        std::vector<uint8_t> row;
        // Both start afresh for each row because a PNG row begins on a byte boundary; carrying
        // bits over would shift the rows after it.
        unsigned acc = 0, bits = 0;
        for (uint32_t x = 0; x < w; ++x) {
            for (unsigned v : c.sample(x, y)) {
                if (c.bit_depth == 16) {
                    row.push_back(uint8_t(v >> 8));
                    row.push_back(uint8_t(v));
                } else if (c.bit_depth == 8) {
                    row.push_back(uint8_t(v));
                } else {
                    acc = acc << c.bit_depth | v;
                    bits += c.bit_depth;
                    // Depths 1, 2 and 4 divide 8, so the count lands exactly on 8 and no sample
                    // straddles two bytes.
                    if (bits == 8) {
                        row.push_back(uint8_t(acc));
                        acc = bits = 0;
                    }
                }
            }
        }
        // Left-aligns an unfinished last byte. For 13 one-bit samples 0,1,0,1 and so on, the first
        // eight make 0x55, and the last five, 01010, are shifted by 3 to give 0x50.
        if (bits) row.push_back(uint8_t(acc << (8 - bits)));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<uint8_t> make_png(const FormatCase& c, uint32_t w, uint32_t h) {
    PngSpec spec;
    spec.width = w;
    spec.height = h;
    spec.color_type = c.color_type;
    spec.bit_depth = c.bit_depth;
    spec.interlace = c.interlace;
    // The rows are in plain top-to-bottom order for the interlaced cases too.
    spec.rows = pack_rows(c, w, h);
    spec.palette = c.palette;
    spec.trns_alpha = c.trns_alpha;
    spec.has_trns_color = c.has_trns_color;
    spec.trns_color = c.trns_color;
    return test::libpng_write(spec);
}

TEST(DecodeImage, ConvertsEveryPngFormatTo8BitRgba) {
    const std::vector<png_color> palette = {{10, 20, 30}, {200, 100, 50}, {0, 255, 0}, {255, 255, 255}};
    // Swapping the arguments gives a second, different pattern: v8(1, 2) is 219 and v8(2, 1) is
    // 165. Mixed-up channels or coordinates therefore show.
    auto v8 = [](uint32_t x, uint32_t y) { return unsigned((x * 37 + y * 91) % 256); };
    // In a png_color_16 the order is index, red, green, blue, grey. The grey case thus makes 50
    // transparent, and the RGB case makes (1, 2, 2) transparent.
    const FormatCase cases[] = {
        {"rgb8", PNG_COLOR_TYPE_RGB, 8, false,
         [&](uint32_t x, uint32_t y) { return std::vector<unsigned>{v8(x, y), v8(y, x), 7}; },
         [&](uint32_t x, uint32_t y) { return Rgba{uint8_t(v8(x, y)), uint8_t(v8(y, x)), 7, 255}; }},
        {"rgba8", PNG_COLOR_TYPE_RGBA, 8, false,
         [&](uint32_t x, uint32_t y) { return std::vector<unsigned>{v8(x, y), 1, 2, v8(y, x)}; },
         [&](uint32_t x, uint32_t y) { return Rgba{uint8_t(v8(x, y)), 1, 2, uint8_t(v8(y, x))}; }},
        {"grey8", PNG_COLOR_TYPE_GRAY, 8, false,
         [&](uint32_t x, uint32_t y) { return std::vector<unsigned>{v8(x, y)}; },
         [&](uint32_t x, uint32_t y) {
             const uint8_t g = uint8_t(v8(x, y));
             return Rgba{g, g, g, 255};
         }},
        {"grey-alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false,
         [&](uint32_t x, uint32_t y) { return std::vector<unsigned>{v8(x, y), 77}; },
         [&](uint32_t x, uint32_t y) {
             const uint8_t g = uint8_t(v8(x, y));
             return Rgba{g, g, g, 77};
         }},
        {"grey1", PNG_COLOR_TYPE_GRAY, 1, false,
         [](uint32_t x, uint32_t y) { return std::vector<unsigned>{(x + y) % 2}; },
         [](uint32_t x, uint32_t y) {
             const uint8_t g = (x + y) % 2 ? 255 : 0;
             return Rgba{g, g, g, 255};
         }},
        {"grey4", PNG_COLOR_TYPE_GRAY, 4, false,
         [](uint32_t x, uint32_t y) { return std::vector<unsigned>{(x + 3 * y) % 16}; },
         [](uint32_t x, uint32_t y) {
             // Multiplying by 17 stretches 0..15 over 0..255: at x = 2, y = 1 the sample is 5 and
             // must become 85, and 15 becomes 255.
             const uint8_t g = uint8_t((x + 3 * y) % 16 * 17);
             return Rgba{g, g, g, 255};
         }},
        {"grey8-trns", PNG_COLOR_TYPE_GRAY, 8, false,
         [](uint32_t x, uint32_t) { return std::vector<unsigned>{x % 2 ? 50u : 60u}; },
         [](uint32_t x, uint32_t) {
             // A match with the transparent colour clears the alpha and leaves the grey value in
             // place.
             return x % 2 ? Rgba{50, 50, 50, 0} : Rgba{60, 60, 60, 255};
         },
         {}, {}, true, png_color_16{0, 0, 0, 0, 50}},
        {"rgb8-trns", PNG_COLOR_TYPE_RGB, 8, false,
         [](uint32_t x, uint32_t) { return std::vector<unsigned>{1, 2, x % 3}; },
         [](uint32_t x, uint32_t) { return Rgba{1, 2, uint8_t(x % 3), uint8_t(x % 3 == 2 ? 0 : 255)}; },
         {}, {}, true, png_color_16{0, 1, 2, 2, 0}},
        {"palette8-trns", PNG_COLOR_TYPE_PALETTE, 8, false,
         [](uint32_t x, uint32_t y) { return std::vector<unsigned>{(x + y) % 4}; },
         [&](uint32_t x, uint32_t y) {
             const png_color p = palette[(x + y) % 4];
             // The case supplies alphas for entries 0 and 1; the 255s are the default for the
             // other two.
             const uint8_t alpha[4] = {0, 128, 255, 255};
             return Rgba{p.red, p.green, p.blue, alpha[(x + y) % 4]};
         },
         palette, {0, 128}},
        {"palette2", PNG_COLOR_TYPE_PALETTE, 2, false,
         [](uint32_t x, uint32_t) { return std::vector<unsigned>{x % 4}; },
         [&](uint32_t x, uint32_t) {
             const png_color p = palette[x % 4];
             return Rgba{p.red, p.green, p.blue, 255};
         },
         palette},
        {"rgb16", PNG_COLOR_TYPE_RGB, 16, false,
         [](uint32_t x, uint32_t y) { return std::vector<unsigned>{x * 257, y * 257, 65535}; },
         [](uint32_t x, uint32_t y) { return Rgba{uint8_t(x), uint8_t(y), 255, 255}; }},
        {"rgba16", PNG_COLOR_TYPE_RGBA, 16, false,
         [](uint32_t x, uint32_t y) { return std::vector<unsigned>{x * 257, 0, y * 257, 100 * 257}; },
         [](uint32_t x, uint32_t y) { return Rgba{uint8_t(x), 0, uint8_t(y), 100}; }},
        {"grey16", PNG_COLOR_TYPE_GRAY, 16, false,
         [](uint32_t x, uint32_t) { return std::vector<unsigned>{x * 257 * 3}; },
         [](uint32_t x, uint32_t) {
             // The sample is a multiple of 257, so its high and low bytes are equal. At x = 12 it
             // is 9252, or 0x2424, which becomes 36 whether the decoder drops the low byte or
             // scales with rounding.
             const uint8_t g = uint8_t(x * 3);
             return Rgba{g, g, g, 255};
         }},
        {"rgba8-interlaced", PNG_COLOR_TYPE_RGBA, 8, true,
         [&](uint32_t x, uint32_t y) { return std::vector<unsigned>{v8(x, y), x, y, 255 - x}; },
         [&](uint32_t x, uint32_t y) {
             return Rgba{uint8_t(v8(x, y)), uint8_t(x), uint8_t(y), uint8_t(255 - x)};
         }},
        {"palette4-interlaced", PNG_COLOR_TYPE_PALETTE, 4, true,
         [](uint32_t x, uint32_t y) { return std::vector<unsigned>{(x * y) % 4}; },
         [&](uint32_t x, uint32_t y) {
             const png_color p = palette[(x * y) % 4];
             return Rgba{p.red, p.green, p.blue, 255};
         },
         palette},
    };
    // Neither side is a multiple of 8, so rows of 1-, 2- and 4-bit samples end in a partly filled
    // byte and the interlacing passes meet incomplete blocks. The sides differ so that a swap of
    // width and height is noticed.
    const uint32_t w = 13, h = 11;
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = make_png(c, w, h);
        ASSERT_FALSE(file.empty());
        auto img = decode_image(file);
        ASSERT_TRUE(img.ok()) << img.error();
        ASSERT_EQ(img->width, w);
        ASSERT_EQ(img->height, h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const Rgba want = c.expect(x, y);
                const uint8_t* p = img->pixel(x, y);
                // Comparing as int makes a failure print numbers instead of characters. The extra
                // parentheses keep the macro from splitting its arguments at the commas inside the
                // braces.
                ASSERT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}),
                          (std::vector<int>{want.r, want.g, want.b, want.a}))
                    << "at " << x << "," << y;
            }
    }
}

// A PNG that claims a size but holds almost no data: signature, IHDR, a
// tiny IDAT, IEND.
std::vector<uint8_t> header_only_png(uint32_t w, uint32_t h) {
    std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto be32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) f.push_back(uint8_t(v >> s));
    };
    auto chunk = [&](const char* type, std::vector<uint8_t> data) {
        // The length field counts the data alone, while the CRC below covers the type and the
        // data. Both must be right, or the decoder could stop at a damaged chunk before it reaches
        // the size check.
        be32(uint32_t(data.size()));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        f.insert(f.end(), body.begin(), body.end());
        be32(uint32_t(crc32(0, body.data(), uInt(body.size()))));
    };
    std::vector<uint8_t> ihdr;
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(uint8_t(w >> s));
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(uint8_t(h >> s));
    // These five bytes complete the 13 that an IHDR holds, after four each for width and height.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", {0x78, 0x01, 0x01, 0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0x00, 0x01});
    chunk("IEND", {});
    return f;
}

// Runs in a child process: caps the address space at 1 GiB, where the
// 6.4 GB of pixels could not even be reserved, so only the size check
// coming first can give the expected text.
[[noreturn]] void decode_huge_header_with_little_memory() {
    const rlim_t cap = rlim_t(1) << 30;
    rlimit limit{cap, cap};
    setrlimit(RLIMIT_AS, &limit);
    auto r = decode_image(header_only_png(40000, 40000));
    // 40000 * 40000 * 4 bytes is 6103.5 MiB, which the message gives as 6104.
    const bool good = !r.ok() && r.error() == "image of 40000x40000 is too large to decode (6104 MiB, at most 512 MiB)";
    // The exit status carries the verdict to the parent. _Exit skips exit handlers and static
    // destructors, which would otherwise run under the lowered memory cap.
    std::_Exit(good ? 0 : 1);
}

TEST(DecodeImageDeathTest, RefusesAHugeHeaderBeforeAllocating) {
    // The child process keeps the memory cap away from the remaining tests. The empty pattern
    // accepts any output on stderr.
    EXPECT_EXIT(decode_huge_header_with_little_memory(), ::testing::ExitedWithCode(0), "");
    // One row more than 1 GiB of RGBA: 1024.06 MiB is reported as 1025, so sizes are rounded up.
    auto r = decode_image(header_only_png(16384, 16385));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "image of 16384x16385 is too large to decode (1025 MiB, at most 512 MiB)");
}

TEST(DecodeImage, KeepsToTheLimit) {
    const RgbaImage exact = test::textured_image(512, 512);  // exactly 1 MiB of RGBA
    const RgbaImage over = test::textured_image(513, 512);
    auto png_exact = encode_png(exact), png_over = encode_png(over);
    auto jpeg_over = encode_jpeg(over);
    ASSERT_TRUE(png_exact.ok() && png_over.ok() && jpeg_over.ok());
    const size_t one_mib = size_t(1) << 20;
    // The limit is inclusive: 512 * 512 * 4 is exactly 1048576 bytes and passes.
    EXPECT_TRUE(decode_image(*png_exact, one_mib).ok());
    for (const auto* file : {&*png_over, &*jpeg_over}) {
        auto r = decode_image(*file, one_mib);
        ASSERT_FALSE(r.ok());
        // The extra column brings the image to 1050624 bytes, just over 1 MiB, and rounding up
        // makes that 2. Rounding down would give the puzzling "1 MiB, at most 1 MiB".
        EXPECT_EQ(r.error(), "image of 513x512 is too large to decode (2 MiB, at most 1 MiB)");
    }
    // 16-bit samples count as what they become: 8-bit RGBA.
    FormatCase deep{"rgba16", PNG_COLOR_TYPE_RGBA, 16, false,
                    [](uint32_t, uint32_t) { return std::vector<unsigned>{1, 2, 3, 4}; },
                    [](uint32_t, uint32_t) { return Rgba{0, 0, 0, 0}; }};
    // The stored samples take 8 bytes a pixel, 2 MiB in all, yet the file passes a 1 MiB limit
    // because the decoded image takes 4 bytes a pixel.
    EXPECT_TRUE(decode_image(make_png(deep, 512, 512), one_mib).ok());
}

TEST(DecodeImage, TruncatedFilesFailAtEveryLength) {
    const RgbaImage img = test::textured_image(23, 9);
    auto png = encode_png(img);
    auto jpeg = encode_jpeg(img);
    ASSERT_TRUE(png.ok() && jpeg.ok());
    struct Format {
        const std::vector<uint8_t>* file;
        const char* prefix;
        size_t sniffed;  // shorter files are not recognised at all
    };
    for (const Format& f : {Format{&*png, "invalid PNG: ", 8}, Format{&*jpeg, "invalid JPEG: ", 3}}) {
        // The whole file must decode first; otherwise the failures below would say nothing about
        // the cut.
        ASSERT_TRUE(decode_image(*f.file).ok());
        // Runs from an empty input to a file that lacks just its last byte, so pixels that are
        // already complete do not excuse a missing end.
        for (size_t n = 0; n < f.file->size(); ++n) {
            auto r = decode_image(std::span(f.file->data(), n));
            ASSERT_FALSE(r.ok()) << f.prefix << "cut at " << n;
            // A cut at exactly f.sniffed bytes counts as recognised: a PNG of 8 bytes, its bare
            // signature, must fail as an invalid PNG and not as an unknown format.
            if (n < f.sniffed)
                EXPECT_EQ(r.error(), "unsupported image format (not PNG or JPEG)") << n;
            else
                EXPECT_EQ(r.error().rfind(f.prefix, 0), 0u) << n << ": " << r.error();
        }
    }
}

TEST(DecodeImage, CorruptPngsAnswerTheDecodersText) {
    const RgbaImage img = test::textured_image(40, 30);
    auto png = encode_png(img);
    ASSERT_TRUE(png.ok());
    // This is 41, and it holds only while the encoder writes IDAT directly after IHDR. An IHDR
    // chunk is 25 bytes: 4 of length, 4 of type, 13 of data and 4 of CRC.
    const size_t idat_data = 8 + 25 + 8;  // signature, IHDR chunk, IDAT length and type

    auto flipped = *png;
    // The length field starts 8 bytes before the data, at offset 33.
    const uint32_t idat_len = test::be32(&flipped[idat_data - 8]);
    // XOR with a non-zero value is certain to change the byte, whatever the CRC happens to be.
    flipped[idat_data + idat_len] ^= 0x55;  // the chunk's CRC
    auto r = decode_image(flipped);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "invalid PNG: IDAT: CRC error");

    auto bad_header = *png;
    // Offset 16 follows the 8-byte signature and the chunk's length and type. The width becomes
    // enormous, but the expected text shows that the CRC is judged before the size.
    bad_header[16] = 0x80;  // width's top byte, CRC now wrong
    r = decode_image(bad_header);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "invalid PNG: IHDR: CRC error");

    // Damaged compressed data under a correct CRC: zlib's complaint.
    auto garbled = *png;
    // The data must be at least 60 bytes long, or this would overwrite the CRC and what follows
    // it. The first 20 bytes stay intact, so the damage lies inside the compressed stream.
    for (size_t i = 20; i < 60; ++i) garbled[idat_data + i] = uint8_t(i * 151);
    // Starts at the chunk type, 4 bytes before the data, because the CRC covers both. With the old
    // CRC the decoder would report a CRC error, as in the first case.
    const uint32_t crc = uint32_t(crc32(0, &garbled[idat_data - 4], idat_len + 4));
    for (int k = 0; k < 4; ++k) garbled[idat_data + idat_len + k] = uint8_t(crc >> (24 - 8 * k));
    r = decode_image(garbled);
    ASSERT_FALSE(r.ok());
    // Just the prefix is compared, since the rest depends on where decompression trips over the
    // damage.
    EXPECT_EQ(r.error().rfind("invalid PNG: ", 0), 0u) << r.error();
}

TEST(DecodeImage, RefusesOtherFormats) {
    const std::string gif = "GIF89a\x01\x00\x01\x00";
    // The two bytes ff d8 begin a JPEG but are one short of the three needed to recognise it, and
    // the empty string checks that input without any bytes is answered with the same text.
    for (const std::string& s : {std::string(), gif, std::string("\xff\xd8"), std::string("hello")}) {
        auto r = decode_image(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "unsupported image format (not PNG or JPEG)");
    }
}

}  // namespace
}  // namespace orvanta::image
