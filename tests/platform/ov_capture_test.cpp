// The capture stub: one notice line on standard error and exit status 1,
// whatever it is given.
#include <gtest/gtest.h>

#include "platform/child_process.hpp"

namespace orvanta::test {
namespace {

const std::string kProgram = ORVANTA_BINARY_DIR "/helpers/ov_capture/ov-capture";

TEST(OvCapture, PrintsItsNoticeAndFails) {
    const std::string notice =
        "[ov-capture] Windows-only binary; capture handled in main process on this platform\n";
    struct Case {
        std::vector<std::string> args;
        Stdin in;
    };
    const Case cases[] = {
        {{}, Stdin::null},
        {{"--capture", "region", "x y"}, Stdin::null},
        {{}, Stdin::closed},
        {{"-"}, Stdin::closed},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{kProgram};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = run_child(argv, c.in);
        EXPECT_EQ(r.status, 1) << argv.size();
        EXPECT_EQ(r.err, notice);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace orvanta::test
