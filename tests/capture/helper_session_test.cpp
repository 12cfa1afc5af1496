// The scroll helper kept running for a capture: one answer line per run
// sent, and a helper that ends or cannot start is reported, never waited
// for again. Small shell programs stand in for the helper.
#include "capture/helper_process.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "temp_folder.hpp"

namespace orvanta::capture {
namespace {

// A shell program with `body`, made executable; answers its path.
std::string helper_program(const std::string& name, const std::string& body) {
    static const std::string folder = test_support::process_temp_folder("orvanta-helper-session-");
    const std::string path = folder + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

TEST(HelperSession, EveryRunGetsItsOwnAnswerLine) {
    // It sees its one argument, then echoes each run's words back; two runs
    // sent before any answer is read would still be told apart.
    const auto path = helper_program("echo", R"(test "$1" = --session || exit 9
while read -r line; do echo "run: $line"; done)");
    auto session = HelperSession::start(path);
    ASSERT_TRUE(session) << session.error();
    const std::vector<std::vector<std::string>> runs = {
        {"817", "320", "-100", "2", "15", "0"},
        {"817", "320", "50", "1", "15", "0"},
        {"1", "2", "-50", "1", "15", "0"},
    };
    for (const auto& args : runs) {
        auto answer = session->run(args);
        ASSERT_TRUE(answer) << answer.error();
        std::string want = "run:";
        for (const auto& a : args) want += " " + a;
        EXPECT_EQ(*answer, want);
    }
    EXPECT_TRUE(session->alive());
}

TEST(HelperSession, AHelperThatEndsIsReportedWithWhatItSaid) {
    const auto path = helper_program("once", R"(read -r line; echo first
echo "cannot open X display" >&2
exit 3)");
    auto session = HelperSession::start(path);
    ASSERT_TRUE(session) << session.error();
    auto first = session->run({"1", "2", "-50", "1", "15", "0"});
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, "first");

    auto second = session->run({"1", "2", "-50", "1", "15", "0"});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "it ended with status 3: cannot open X display");
    EXPECT_FALSE(session->alive());
    auto third = session->run({"1", "2", "-50", "1", "15", "0"});
    ASSERT_FALSE(third);
    EXPECT_EQ(third.error(), "the helper session is over");
}

TEST(HelperSession, AMissingHelperDoesNotStart) {
    auto session = HelperSession::start("/nonexistent/ov_scroll");
    ASSERT_FALSE(session);
    EXPECT_NE(session.error().find("os error 2"), std::string::npos) << session.error();
}

}  // namespace
}  // namespace orvanta::capture
