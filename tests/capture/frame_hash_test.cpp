#include "capture/frame_hash.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/siphash.hpp"

namespace orvanta::capture {
namespace {

using image::RgbaImage;

RgbaImage numbered(uint32_t w, uint32_t h) {
    RgbaImage img(w, h);
    for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = uint8_t(i * 31 + i / 7);
    return img;
}

TEST(FrameHash, HashesRgbOfTheSampledPixelsOnly) {
    // 10 x 7: columns 0, 4 and 8 of rows 0, 3 and 6, row by row.
    const RgbaImage img = numbered(10, 7);
    std::vector<uint8_t> expected;
    for (uint32_t y : {0u, 3u, 6u})
        for (uint32_t x : {0u, 4u, 8u}) {
            const uint8_t* p = img.pixel(x, y);
            expected.insert(expected.end(), p, p + 3);
        }
    EXPECT_EQ(frame_hash(img), image::siphash13(expected.data(), expected.size(), 0, 0));
}

TEST(FrameHash, EmptyFramesHashToZero) {
    EXPECT_EQ(frame_hash(RgbaImage()), 0u);
    EXPECT_EQ(frame_hash(RgbaImage(0, 10)), 0u);
    EXPECT_EQ(frame_hash(RgbaImage(10, 0)), 0u);
}

TEST(FrameHash, EveryFourthColumnOfEveryThirdRowCountsAcrossTheWholeWidth) {
    // Text at the left edge only (a terminal's line numbers) must change the
    // hash as much as text in the middle.
    const RgbaImage base = numbered(300, 100);
    const uint64_t h0 = frame_hash(base);
    struct Change {
        uint32_t x, y;
        int channel;
        bool changes_hash;
    };
    const Change changes[] = {
        {0, 0, 0, true},      // the left edge
        {296, 99, 2, true},   // the last sampled column of the last sampled row
        {148, 51, 1, true},   // the middle
        {0, 0, 3, false},     // alpha is never sampled
        {101, 0, 0, false},   // between sampled columns
        {100, 1, 0, false},   // row 1 is not sampled
        {299, 99, 0, false},  // nor is column 299
    };
    for (const Change& c : changes) {
        RgbaImage img = base;
        img.row(c.y)[size_t(c.x) * 4 + c.channel] ^= 0x40;
        EXPECT_EQ(frame_hash(img) != h0, c.changes_hash) << c.x << "," << c.y << " channel " << c.channel;
    }
}

}  // namespace
}  // namespace orvanta::capture
