// Opening paths with xdg-open: started detached, never waited for, never a
// child of ours; an error only when it cannot be started.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/permissions.hpp"
#include "platform/wait.hpp"

namespace orvanta::platform {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class OpenPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("orvanta-open-" + std::to_string(getpid()));
        fs::create_directories(dir_ / "bin");
        // A stand-in xdg-open: records its arguments, then waits for the test
        // to let it finish, so a caller that waited for it would hang.
        std::ofstream script(dir_ / "bin" / "xdg-open");
        script << "#!/bin/sh\n"
               << "printf '%s\\n' \"$#\" \"$@\" > '" << (dir_ / "args.tmp").string() << "'\n"
               << "mv '" << (dir_ / "args.tmp").string() << "' '" << (dir_ / "args").string() << "'\n"
               << "i=0; while [ ! -e '" << (dir_ / "release").string() << "' ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n"
               << "touch '" << (dir_ / "done").string() << "'\n";
        script.close();
        fs::permissions(dir_ / "bin" / "xdg-open", fs::perms::owner_all);
        const char* old = std::getenv("PATH");
        old_path_ = old ? old : "";
        setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        std::ofstream(dir_ / "release").close();
        test::wait_until([&] { return fs::exists(dir_ / "done") || !fs::exists(dir_ / "args"); });
        fs::remove_all(dir_);
    }

    fs::path dir_;
    std::string old_path_;
};

TEST_F(OpenPathTest, StartsXdgOpenWithThePathAndDoesNotWait) {
    const std::string path = "/tmp/some folder/-odd name.txt";
    ASSERT_TRUE(open_path(path));
    ASSERT_TRUE(test::wait_until([&] { return fs::exists(dir_ / "args"); }));
    EXPECT_EQ(slurp(dir_ / "args"), "1\n" + path + "\n");

    // Still running, yet not our child: nothing of ours is left to reap.
    EXPECT_FALSE(fs::exists(dir_ / "done"));
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    std::ofstream(dir_ / "release").close();
    EXPECT_TRUE(test::wait_until([&] { return fs::exists(dir_ / "done"); }));
}

TEST_F(OpenPathTest, MissingXdgOpenIsTheOsError) {
    setenv("PATH", (dir_ / "nothing-here").c_str(), 1);
    auto st = open_path("/tmp");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), "No such file or directory (os error 2)");
}

TEST_F(OpenPathTest, XdgOpenThatCannotRunIsTheOsError) {
    fs::permissions(dir_ / "bin" / "xdg-open", fs::perms::owner_read | fs::perms::owner_write);
    setenv("PATH", (dir_ / "bin").c_str(), 1);
    auto st = open_path("/tmp");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), "Permission denied (os error 13)");
}

TEST(Permissions, CaptureIsAlwaysAllowedOnX11) { EXPECT_TRUE(screen_capture_allowed()); }

}  // namespace
}  // namespace orvanta::platform
