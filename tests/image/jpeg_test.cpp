/*
 * Encodes generated pictures with encode_jpeg and judges the bytes by reading them back, the
 * header through TurboJPEG and the pixels through decode_image. JPEG is lossy, so the round trip
 * is held to a mean error rather than to equal pixels. The other tests compare encodings of one
 * picture with each other, or compare error texts word for word.
 */
#include "image/jpeg.hpp"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdlib>

#include "image/decode.hpp"

namespace orvanta::image {
namespace {

// Smooth colours with a little structure: what JPEG keeps well.
RgbaImage smooth_image(uint32_t w, uint32_t h) {
    RgbaImage img(w, h);
    // Sine and cosine swing at most 100 around 128, so red and green stay within 28 to 228 and the
    // casts to uint8_t never wrap into a hard edge, which JPEG would blur.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = img.row(y) + size_t(x) * 4;
            p[0] = uint8_t(128 + 100 * std::sin(x / 40.0));
            p[1] = uint8_t(128 + 100 * std::cos(y / 30.0));
            p[2] = uint8_t(128 + 60 * std::sin((x + y) / 50.0));
            p[3] = uint8_t(x % 256);  // must not matter
        }
    return img;
}

TEST(JpegEncode, RoundTripsCloseToTheInputWithAlphaDropped) {
    struct Size {
        uint32_t w, h;
    };
    // Odd sizes leave partly filled blocks at the right and bottom: with 4:2:0 a block unit is 16
    // pixels wide, and 1921 is 120 * 16 + 1.
    for (const Size s : {Size{1, 1}, Size{3, 5}, Size{17, 9}, Size{640, 480}, Size{1921, 1081}}) {
        SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h);
        const RgbaImage img = smooth_image(s.w, s.h);
        auto jpeg = encode_jpeg(img);
        ASSERT_TRUE(jpeg.ok()) << jpeg.error();

        tjhandle tj = tjInitDecompress();
        int w = 0, h = 0, subsamp = -1, colorspace = -1;
        ASSERT_EQ(tjDecompressHeader3(tj, jpeg->data(), jpeg->size(), &w, &h, &subsamp, &colorspace), 0);
        tjDestroy(tj);
        EXPECT_EQ(uint32_t(w), s.w);
        EXPECT_EQ(uint32_t(h), s.h);
        EXPECT_EQ(subsamp, TJSAMP_420);
        EXPECT_EQ(colorspace, TJCS_YCbCr);

        auto back = decode_image(*jpeg);
        ASSERT_TRUE(back.ok()) << back.error();
        uint64_t error_sum = 0;
        for (size_t i = 0; i < back->pixels.size(); i += 4) {
            EXPECT_EQ(back->pixels[i + 3], 255) << "alpha at " << i / 4;
            for (int c = 0; c < 3; ++c) error_sum += uint64_t(std::abs(int(back->pixels[i + c]) - img.pixels[i + c]));
        }
        // Mean absolute difference per colour sample, so one limit of 4 levels out of 255 serves
        // all sizes. Alpha is left out of the sum because it was checked for 255 above.
        EXPECT_LT(double(error_sum) / (3.0 * s.w * s.h), 4.0);
    }
}

TEST(JpegEncode, HigherQualityGivesALargerFile) {
    const RgbaImage img = smooth_image(300, 200);
    auto low = encode_jpeg(img, 30), normal = encode_jpeg(img), high = encode_jpeg(img, 95);
    ASSERT_TRUE(low.ok() && normal.ok() && high.ok());
    EXPECT_LT(low->size(), normal->size());
    EXPECT_LT(normal->size(), high->size());
}

TEST(JpegEncode, GrowsPastASmallStartingBuffer) {
    const RgbaImage img = smooth_image(800, 600);
    // The third argument is the starting buffer size in bytes. Quality 75 is spelled out here but
    // left to the default in the last call, so the equal bytes also tie the default quality to 75.
    auto tiny = encode_jpeg(img, 75, 16);
    auto none = encode_jpeg(img, 75, 0);
    auto normal = encode_jpeg(img);
    ASSERT_TRUE(tiny.ok() && none.ok() && normal.ok());
    EXPECT_EQ(*tiny, *normal);
    EXPECT_EQ(*none, *normal);
}

TEST(JpegEncode, RefusesWhatJpegCannotHold) {
    struct Case {
        uint32_t w, h;
        const char* error;  // nullptr: encodes
    };
    const Case cases[] = {
        // libjpeg's own limit, a little below the 16 bits the format has room for
        {65500, 1, nullptr},
        {1, 65500, nullptr},
        {65501, 1, "image of 65501x1 is too large for JPEG (at most 65500 pixels a side)"},
        {1, 65536, "image of 1x65536 is too large for JPEG (at most 65500 pixels a side)"},
        {70000, 70000, "image of 70000x70000 is too large for JPEG (at most 65500 pixels a side)"},
        {0, 10, "cannot encode an image of 0x10 pixels"},
    };
    for (const Case& c : cases) {
        // Refused sizes are refused before the pixels are looked at.
        RgbaImage img = c.error ? RgbaImage() : RgbaImage(c.w, c.h);
        // Overwriting the size lets a refused case claim 70000x70000 without allocating its 19.6
        // GB of pixels. For the cases that encode, these lines store the values already there.
        img.width = c.w;
        img.height = c.h;
        auto r = encode_jpeg(img);
        if (!c.error) {
            EXPECT_TRUE(r.ok()) << c.w << "x" << c.h << ": " << r.error();
        } else {
            ASSERT_FALSE(r.ok()) << c.w << "x" << c.h;
            EXPECT_EQ(r.error(), c.error);
        }
    }
    // The 2x2 image is valid, so the quality, one below the range, is what gets refused.
    auto q = encode_jpeg(RgbaImage(2, 2), 0);
    ASSERT_FALSE(q.ok());
    EXPECT_EQ(q.error(), "JPEG quality 0 is not within 1 to 100");
}

}  // namespace
}  // namespace orvanta::image
