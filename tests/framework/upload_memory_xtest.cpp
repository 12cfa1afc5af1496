// xsession: --screen 3840x2160x24
// A large window's frames reach the X server through cairo's shared memory
// pools (256 MiB for a 4K frame); once the window hides, they go.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "page_app.hpp"

using namespace page_app;
namespace fw = orvanta::framework;

namespace {

// The mebibytes of the largest System V shared memory segment mapped into
// this process (the test makes none of its own).
size_t largest_shared_segment_mib() {
    std::ifstream maps("/proc/self/maps");
    size_t largest = 0;
    for (std::string line; std::getline(maps, line);) {
        if (line.find("/SYSV") == std::string::npos) continue;
        std::istringstream fields(line);
        std::string range;
        fields >> range;
        auto dash = range.find('-');
        size_t from = std::stoull(range.substr(0, dash), nullptr, 16);
        size_t to = std::stoull(range.substr(dash + 1), nullptr, 16);
        largest = std::max(largest, (to - from) >> 20);
    }
    return largest;
}

}  // namespace

TEST(UploadMemory, TheSharedMemoryALargeWindowWasDrawnThroughGoesWhenItHides) {
    build({}, {});
    ASSERT_FALSE(HasFatalFailure());
    fw::WindowConfig config;
    config.label = "large";
    config.title = "large page";
    config.width = 3600;
    config.height = 2000;
    config.x = 0;
    config.y = 0;
    config.decorations = false;
    open_window(config);
    ASSERT_FALSE(HasFatalFailure());
    // Its frames drawn: a pool of its frame's size (27 MiB) or more.
    ASSERT_TRUE(pump_until([] { return largest_shared_segment_mib() >= 32; }, 20))
        << "no shared memory for the window's frames (largest " << largest_shared_segment_mib() << " MiB)";

    ASSERT_TRUE(fw::Window("large").hide());
    EXPECT_TRUE(pump_until([] { return largest_shared_segment_mib() < 32; }, 10))
        << "the window's shared memory stayed (" << largest_shared_segment_mib() << " MiB)";
}
