/*
 * Encodes pictures with encode_png, both serially (null executor) and spread over a shared
 * runtime, and checks the resulting files from three sides. Pixels are compared after
 * decode_image, the chunk structure through png_chunks, and the filtered rows against a file
 * libpng wrote from the same picture. Input comes either as an RgbaImage or as ConvertedRows,
 * whose rows pass through a conversion function, and both must give the same bytes. The number of
 * IDAT chunks serves as the visible sign of how far the work was split.
 */
#include "image/png.hpp"

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "framework/task_runtime.hpp"
#include "image/decode.hpp"
#include "png_fixtures.hpp"

namespace orvanta::image {
namespace {

using test::png_chunks;
using test::textured_image;

size_t idat_count(const std::vector<uint8_t>& png) {
    // Each comparison adds 0 or 1. The tests expect 1 without an executor and more for a large
    // image on the runtime.
    size_t n = 0;
    for (const auto& c : png_chunks(png)) n += c.type == "IDAT";
    return n;
}

// Decodes with libpng and checks the file's structure on the way.
void expect_decodes_to(const std::vector<uint8_t>& png, const RgbaImage& want) {
    auto chunks = png_chunks(png);
    // IHDR, one IDAT and IEND are the least a file can have. A failed ASSERT returns from this
    // helper alone; the calling test carries on.
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    // png_chunks stops at a chunk that runs past the end, so a cut-off file shows up here as a
    // last chunk other than IEND.
    EXPECT_EQ(chunks.back().type, "IEND");
    for (const auto& c : chunks) EXPECT_TRUE(c.crc_ok) << c.type;
    auto got = decode_image(png);
    ASSERT_TRUE(got.ok()) << got.error();
    ASSERT_EQ(got->width, want.width);
    ASSERT_EQ(got->height, want.height);
    // Compared inside EXPECT_TRUE so that a mismatch does not print both pixel buffers.
    EXPECT_TRUE(got->pixels == want.pixels);
}

class PngEncode : public ::testing::Test {
protected:
    // One runtime of eight workers is shared by the whole suite, created before its first test and
    // deleted after its last. WorksFromEveryWorkerOfItsOwnRuntime relies on the number: it posts
    // eight tasks to occupy them all.
    static void SetUpTestSuite() { runtime_ = new framework::TaskRuntime(8); }
    static void TearDownTestSuite() {
        delete runtime_;
        runtime_ = nullptr;
    }
    static framework::TaskRuntime* runtime_;
};
framework::TaskRuntime* PngEncode::runtime_ = nullptr;

TEST_F(PngEncode, RoundTripsPixelExactAtAnySize) {
    struct Size {
        uint32_t w, h;
    };
    const Size sizes[] = {{1, 1}, {1, 7}, {7, 1}, {3, 5}, {5, 3}, {17, 13}, {333, 211}, {640, 480}, {1023, 1201}};
    for (const Size& s : sizes) {
        const RgbaImage img = textured_image(s.w, s.h, s.w + s.h);
        // The casts give both list entries the type Executor*, which the braced list needs to be
        // deduced.
        for (Executor* ex : {static_cast<Executor*>(nullptr), static_cast<Executor*>(runtime_)}) {
            SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h << (ex ? " parallel" : " serial"));
            auto png = encode_png(img, ex);
            ASSERT_TRUE(png.ok()) << png.error();
            expect_decodes_to(*png, img);
        }
    }
}

TEST_F(PngEncode, SmallImagesUseOneStripLargeOnesMany) {
    const RgbaImage small = textured_image(200, 100);
    auto one = encode_png(small, runtime_);
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(idat_count(*one), 1u);

    const RgbaImage large = textured_image(1920, 1080);
    auto many = encode_png(large, runtime_);
    ASSERT_TRUE(many.ok());
    EXPECT_GT(idat_count(*many), 8u);
    expect_decodes_to(*many, large);

    // The same large picture without an executor stays in one IDAT, so size alone does not cause
    // the split.
    auto serial = encode_png(large, nullptr);
    ASSERT_TRUE(serial.ok());
    EXPECT_EQ(idat_count(*serial), 1u);
}

TEST_F(PngEncode, FiltersEveryRowAsLibpngDoes) {
    // The filtered rows (filter byte and data) must be exactly libpng's,
    // across strip boundaries too: the zlib streams differ, their content
    // does not.
    for (Executor* ex : {static_cast<Executor*>(nullptr), static_cast<Executor*>(runtime_)}) {
        struct Size {
            uint32_t w, h;
        };
        for (const Size size : {Size{1, 777}, Size{2, 777}, Size{5, 777}, Size{31, 777}, Size{1280, 777},
                                Size{50, 1}, Size{1, 1}}) {
            const uint32_t w = size.w;
            const RgbaImage img = textured_image(w, size.h, w);
            // Each row is preceded by its filter byte: 5x777 has a stride of 20, so 777 * 21 =
            // 16317 bytes.
            const size_t filtered = size_t(img.height) * (img.stride() + 1);
            auto ours = encode_png(img, ex);
            ASSERT_TRUE(ours.ok());
            // Level 1 affects how the rows are deflated; libpng_write sets the filter choice
            // separately, to all filters.
            const auto reference = test::libpng_encode_rgba(img, 1);
            const auto a = test::inflate_idat(*ours, filtered);
            const auto b = test::inflate_idat(reference, filtered);
            // inflate_idat returns an empty vector for a damaged stream or a wrong length, so the
            // size must be settled before the rows are indexed.
            ASSERT_EQ(a.size(), filtered) << w;
            ASSERT_EQ(b.size(), filtered) << w;
            // Filter bytes go first, since a differing choice changes the whole row; this names
            // the first such row instead of just reporting unequal buffers.
            for (uint32_t y = 0; y < img.height; ++y)
                ASSERT_EQ(a[y * (img.stride() + 1)], b[y * (img.stride() + 1)]) << "filter of row " << y << " at " << w;
            EXPECT_TRUE(a == b) << w;
        }
    }
}

TEST_F(PngEncode, WorksFromEveryWorkerOfItsOwnRuntime) {
    // All eight workers encode at once with the same runtime: none has a
    // free worker to help it, so each must finish on its own thread.
    const RgbaImage img = textured_image(1600, 1000, 3);
    std::vector<std::promise<Result<std::vector<uint8_t>>>> done(8);
    std::vector<std::future<Result<std::vector<uint8_t>>>> results;
    for (auto& p : done) results.push_back(p.get_future());
    // The tasks hold references to img and to elements of done, so neither may be moved or resized
    // until the futures below have delivered.
    for (auto& p : done) runtime_->post([&img, &p] { p.set_value(encode_png(img, runtime_)); });
    for (auto& f : results) {
        auto png = f.get();
        ASSERT_TRUE(png.ok()) << png.error();
        EXPECT_GT(idat_count(*png), 1u);
        expect_decodes_to(*png, img);
    }
}

// Blue, green, red, unused bytes (a screen grab's layout) to opaque RGBA.
void bgrx_to_rgba(const uint8_t* s, uint8_t* d, size_t n) {
    // The fourth source byte is never read: 10, 20, 30, 99 becomes 30, 20, 10, 255.
    for (size_t i = 0; i < n; ++i, s += 4, d += 4) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = 255;
    }
}

TEST_F(PngEncode, RowsOfAnotherLayoutGiveTheFileOfTheirRgbaImage) {
    // Rows turned into RGBA one at a time, each strip starting from the row
    // above it: the very file of the converted image, whatever the width
    // (odd ones too), the strips and the padding after each row.
    struct Case {
        uint32_t w, h, padding;
    };
    for (const Case c : {Case{1, 1, 0}, Case{3, 5, 0}, Case{7, 1, 8}, Case{1, 777, 0}, Case{17, 13, 4},
                         Case{333, 1201, 0}, Case{1921, 1081, 12}}) {
        const RgbaImage texture = textured_image(c.w, c.h, c.w * 3 + c.h);
        // The grab: its unused bytes hold noise that must not reach the file.
        const size_t stride = size_t(c.w) * 4 + c.padding;
        // Padding is filled with 0xEE so that reading past a row's pixels changes the output.
        // Width 7 with 8 bytes of padding gives a stride of 36, of which 28 are pixels.
        std::vector<uint8_t> grab(stride * c.h, 0xEE);
        RgbaImage want(c.w, c.h);
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x) {
                const uint8_t* t = texture.pixel(x, y);
                uint8_t* g = grab.data() + y * stride + x * 4;
                // The texture's varying alpha lands in the unused byte, while the wanted image
                // gets 255 there.
                g[0] = t[2], g[1] = t[1], g[2] = t[0], g[3] = t[3];
                uint8_t* w = want.row(y) + size_t(x) * 4;
                w[0] = t[0], w[1] = t[1], w[2] = t[2], w[3] = 255;
            }
        const ConvertedRows rows{c.w, c.h, grab.data(), stride, bgrx_to_rgba};
        for (Executor* ex : {static_cast<Executor*>(nullptr), static_cast<Executor*>(runtime_)}) {
            SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << (ex ? " parallel" : " serial"));
            auto from_rows = encode_png(rows, ex);
            ASSERT_TRUE(from_rows.ok()) << from_rows.error();
            auto from_image = encode_png(want, ex);
            ASSERT_TRUE(from_image.ok()) << from_image.error();
            EXPECT_TRUE(*from_rows == *from_image);
            // Equal files could still share the same mistake, so the pixels are decoded as well.
            expect_decodes_to(*from_rows, want);
        }
    }
}

TEST_F(PngEncode, StartsWithTheRequestedRoom) {
    auto png = encode_png(textured_image(10, 10), nullptr, 256 * 1024);
    ASSERT_TRUE(png.ok());
    // Ten by ten pixels are 400 raw bytes, so a capacity this large has to come from the third
    // argument.
    EXPECT_GE(png->capacity(), 256u * 1024);
}

TEST_F(PngEncode, RefusesImagesItCannotWrite) {
    RgbaImage empty(0, 5);
    auto a = encode_png(empty);
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), "cannot encode an image of 0x5 pixels");

    RgbaImage short_buffer(4, 4);
    // The size still says 4x4, which needs 64 bytes; dropping 4 makes the buffer disagree with it.
    short_buffer.pixels.resize(60);
    auto b = encode_png(short_buffer, runtime_);
    ASSERT_FALSE(b.ok());
    EXPECT_EQ(b.error(), "pixel buffer holds 60 bytes, an image of 4x4 needs 64");

    const uint8_t four[16] = {};
    // Stride 8 fits two pixels exactly, leaving the null conversion function as the reason for
    // refusal. The next case has the function but a stride of 4, half a row.
    auto c = encode_png(ConvertedRows{2, 2, four, 8, nullptr});
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error(), "the rows of an image of 2x2 pixels are not readable");
    auto d = encode_png(ConvertedRows{2, 2, four, 4, bgrx_to_rgba});
    ASSERT_FALSE(d.ok());
    EXPECT_EQ(d.error(), "the rows of an image of 2x2 pixels are not readable");
}

}  // namespace
}  // namespace orvanta::image
