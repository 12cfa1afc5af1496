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
    // 10 x 7: the middle third is columns 4 to 6 (third 3, c0 = 5 - 1), so
    // the samples are column 4 of rows 0, 3 and 6.
    const RgbaImage img = numbered(10, 7);
    std::vector<uint8_t> expected;
    for (uint32_t y : {0u, 3u, 6u}) {
        const uint8_t* p = img.pixel(4, y);
        expected.insert(expected.end(), p, p + 3);
    }
    EXPECT_EQ(frame_hash(img), image::siphash13(expected.data(), expected.size(), 0, 0));
}

TEST(FrameHash, EmptyFramesHashToZero) {
    EXPECT_EQ(frame_hash(RgbaImage()), 0u);
    EXPECT_EQ(frame_hash(RgbaImage(0, 10)), 0u);
    EXPECT_EQ(frame_hash(RgbaImage(10, 0)), 0u);
}

TEST(FrameHash, NarrowFramesSampleTheirMiddleColumn) {
    struct Case {
        uint32_t w;
        uint32_t column;  // the one sampled column
    };
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{5, 2}}) {
        const RgbaImage img = numbered(c.w, 4);
        std::vector<uint8_t> expected;
        for (uint32_t y : {0u, 3u}) {
            const uint8_t* p = img.pixel(c.column, y);
            expected.insert(expected.end(), p, p + 3);
        }
        EXPECT_EQ(frame_hash(img), image::siphash13(expected.data(), expected.size())) << c.w;
    }
}

TEST(FrameHash, OnlyTheMiddleThirdOfEveryThirdRowCounts) {
    // 300 x 100: third 100, c0 = 150 - 50 = 100, c1 = 200.
    const RgbaImage base = numbered(300, 100);
    const uint64_t h0 = frame_hash(base);
    struct Change {
        uint32_t x, y;
        int channel;
        bool changes_hash;
    };
    const Change changes[] = {
        {100, 0, 0, true},    // first sampled column, red
        {196, 99, 2, true},   // last sampled column of the last sampled row, blue
        {148, 51, 1, true},   // inside: c0 + 48, row 51
        {100, 0, 3, false},   // alpha is never sampled
        {101, 0, 0, false},   // between sampled columns
        {100, 1, 0, false},   // row 1 is not sampled
        {100, 98, 1, false},  // nor is row 98
        {99, 0, 0, false},    // left of the middle third
        {200, 0, 0, false},   // right of it
        {0, 0, 0, false},     // the scroll-bar edges
        {299, 99, 0, false},
    };
    for (const Change& c : changes) {
        RgbaImage img = base;
        img.row(c.y)[size_t(c.x) * 4 + c.channel] ^= 0x40;
        EXPECT_EQ(frame_hash(img) != h0, c.changes_hash) << c.x << "," << c.y << " channel " << c.channel;
    }
}

}  // namespace
}  // namespace orvanta::capture
