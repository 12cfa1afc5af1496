#include "base/huge_pages.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace orvanta {
namespace {

constexpr size_t kMiB = size_t(1) << 20;

TEST(HugePageRoom, NeverLessThanAskedAndFromTwoMiBOnAPageShortOfWholeHugePages) {
    const size_t sizes[] = {0, 1, 4096, 2 * kMiB - 1, 2 * kMiB, 2 * kMiB + 1, 6 * kMiB - 4096, 6 * kMiB - 4095,
                            54 * kMiB + 12345, SIZE_MAX};
    for (size_t bytes : sizes) {
        const size_t room = huge_page_room(bytes);
        EXPECT_GE(room, bytes) << bytes;
        if (bytes < 2 * kMiB || bytes == SIZE_MAX) {
            EXPECT_EQ(room, bytes) << "small or unroundable sizes are asked as they are";
        } else {
            EXPECT_EQ((room + 4096) % (2 * kMiB), 0u) << bytes;
            EXPECT_LT(room - bytes, 2 * kMiB) << bytes;
        }
    }
}

TEST(ReserveInHugePages, GrowsToAtLeastTheCountKeepingWhatTheBufferHolds) {
    // Elements of 4 bytes and counts that are no multiple of 2 MiB: the
    // room is counted in elements, never short of the count.
    std::vector<uint32_t> buffer;
    reserve_in_huge_pages(buffer, 0);
    EXPECT_EQ(buffer.capacity(), 0u);
    std::vector<uint32_t> before(1000, 7);  // memory next to the buffer's, advice or not
    for (size_t count : {size_t(3), 2 * kMiB / 4 + 1, 13 * kMiB / 4 + 3, 40 * kMiB / 4 + 1}) {
        const size_t held = buffer.size();
        reserve_in_huge_pages(buffer, count);
        ASSERT_GE(buffer.capacity(), count);
        EXPECT_EQ(buffer.size(), held);
        for (size_t i = 0; i < held; ++i) ASSERT_EQ(buffer[i], uint32_t(i)) << "element " << i << " kept";
        // Every element of the room can be written.
        const size_t from = buffer.size();
        buffer.resize(buffer.capacity());
        std::iota(buffer.begin() + std::ptrdiff_t(from), buffer.end(), uint32_t(from));
    }
    // Room enough already: the buffer stays where it is.
    const uint32_t* data = buffer.data();
    reserve_in_huge_pages(buffer, buffer.size() / 2);
    EXPECT_EQ(buffer.data(), data);
    EXPECT_EQ(before, std::vector<uint32_t>(1000, 7));
}

}  // namespace
}  // namespace orvanta
