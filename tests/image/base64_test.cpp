/*
 * Pins down the Base64 codec from both sides: known pairs and seeded random bytes must survive
 * encoding and decoding, and malformed text must be refused with an exact message. The messages
 * carry the byte value and offset of the offending symbol, so the tables also fix which fault is
 * reported when a text has several.
 */
#include "image/base64.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace orvanta::image {
namespace {

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, KnownEncodingsRoundTrip) {
    struct Case {
        const char* plain;
        const char* encoded;
    };
    // The last two rows reach the two symbols that differ in the URL-safe alphabet: fb ef be
    // splits into four groups of 111110, which is 62 or "+", and ff fe fd starts with two groups
    // of 63, or "/".
    const Case cases[] = {
        {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"},
        {"\xfb\xef\xbe", "++++"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(base64_encode(bytes_of(c.plain)), c.encoded);
        auto decoded = base64_decode(c.encoded);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        EXPECT_EQ(*decoded, bytes_of(c.plain));
    }
}

TEST(Base64, RandomBytesRoundTripAtEveryLength) {
    std::mt19937 rng(7);
    // The lengths cover each remainder modulo 3, and so each padding form, and sit closely around
    // 32 bytes before going on to large buffers.
    for (size_t n : {1, 2, 3, 4, 5, 31, 32, 33, 34, 35, 100, 1000, 65537, 1 << 20}) {
        std::vector<uint8_t> data(n);
        for (auto& b : data) b = uint8_t(rng());
        const std::string text = base64_encode(data);
        // Each started group of three bytes takes four symbols: 4 bytes give (4 + 2) / 3 * 4 = 8,
        // and 65537 give 87384.
        ASSERT_EQ(text.size(), (n + 2) / 3 * 4);
        auto back = base64_decode(text);
        ASSERT_TRUE(back.ok()) << n << ": " << back.error();
        EXPECT_EQ(*back, data) << n;
    }
}

TEST(Base64, RefusesBadInputWithItsText) {
    struct Case {
        std::string input;
        const char* error;
    };
    // Leftover bits must be zero: in "Zh==" the "h" is 33, binary 100001, and its low four bits
    // belong to no byte, whereas "g" is 32 and passes. With two bad symbols in "*AAA*", the one at
    // offset 4 wins because it stands alone after a full group.
    const Case cases[] = {
        // symbols outside the alphabet, named with their byte and offset
        {"abc!", "Invalid symbol 33, offset 3."},
        {"Zm 9v", "Invalid symbol 32, offset 2."},
        {"Zm9vYmFy\n", "Invalid symbol 10, offset 8."},
        {"Zm9v\r\nYmFy", "Invalid symbol 13, offset 4."},
        {"Zm9v\xc3\xa9", "Invalid symbol 195, offset 4."},
        {"Zm9v-_==", "Invalid symbol 45, offset 4."},  // URL-safe alphabet is not standard
        // a stray last symbol is named before earlier ones
        {"*AAA*", "Invalid symbol 42, offset 4."},
        // "=" where padding cannot be
        {"Zm9=YmFy", "Invalid symbol 61, offset 3."},
        {"Zg==Zg==", "Invalid symbol 61, offset 2."},
        {"====", "Invalid symbol 61, offset 0."},
        {"Z===", "Invalid symbol 61, offset 1."},
        {"Zg===", "Invalid symbol 61, offset 2."},
        {"Zm8==", "Invalid symbol 61, offset 3."},
        {"Zm9vYmFy=", "Invalid symbol 61, offset 8."},
        {"Zm=9", "Invalid symbol 61, offset 2."},
        // one symbol too many or too few to make a byte
        {"Z", "Invalid input length: 1"},
        {"Zm9vY", "Invalid input length: 5"},
        // missing or short padding
        {"Zg", "Invalid padding"},
        {"Zg=", "Invalid padding"},
        {"Zm8", "Invalid padding"},
        {"Zm9vYg=", "Invalid padding"},
        {"Zm9vYmE", "Invalid padding"},
        // leftover bits in the last symbol (non-canonical)
        {"Zh==", "Invalid last symbol 104, offset 1."},
        {"Zm9=", "Invalid last symbol 57, offset 2."},
        {"Zm9vYh==", "Invalid last symbol 104, offset 5."},
        {"Zm9vYmF=", "Invalid last symbol 70, offset 6."},
    };
    for (const Case& c : cases) {
        auto r = base64_decode(c.input);
        ASSERT_FALSE(r.ok()) << c.input;
        EXPECT_EQ(r.error(), c.error) << c.input;
    }
}

TEST(Base64, FindsAnInvalidSymbolDeepInLongInput) {
    // 3000 is a multiple of 3, so the text is 4000 symbols without padding. Offset 2345 is the
    // second symbol of its group of four, which shows that the offset is exact and not rounded to
    // a group.
    std::string text = base64_encode(std::vector<uint8_t>(3000, 0x5A));
    text[2345] = '.';
    auto r = base64_decode(text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Invalid symbol 46, offset 2345.");
}

}  // namespace
}  // namespace orvanta::image
