// The two small files outside the stored data: the panel's geometry
// ("window_state.json") and the update log ("orvanta-updater.log"); and the
// update check's delay that tests set.
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <regex>

#include <gtest/gtest.h>

#include "app/command_handlers.hpp"
#include "app/updater_log.hpp"
#include "app/window_state.hpp"

namespace fs = std::filesystem;
using orvanta::app::append_updater_log;
using orvanta::app::geometry_number;
using orvanta::app::update_check_delay_setting;
using orvanta::app::window_state_json;

namespace {

// Binary mode keeps the bytes as they are, so line endings compare exactly. A file that can't be
// opened reads as empty text instead of raising an error.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whole seconds of the system clock, the same unit the log's stamps are compared in.
int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

TEST(WindowState, LogicalPointsWithAFractionPart) {
    // Each pixel value is divided by the scale, 200 / 2.0 = 100.0, and a whole result still
    // carries ".0".
    EXPECT_EQ(window_state_json(200, 100, 800, 1800, 2.0), R"({"x":100.0,"y":50.0,"width":400.0,"height":900.0})");
    // Halves are kept and the sign survives: -167 / 2.0 = -83.5 and 3 / 2.0 = 1.5.
    EXPECT_EQ(window_state_json(-167, 0, 167, 3, 2.0), R"({"x":-83.5,"y":0.0,"width":83.5,"height":1.5})");
    EXPECT_EQ(window_state_json(1, 2, 3, 4, 1.0), R"({"x":1.0,"y":2.0,"width":3.0,"height":4.0})");
    // Shortest text that reads back to the same number.
    EXPECT_EQ(geometry_number(100.0 / 3.0), "33.333333333333336");
    // JSON has no way to write infinity or NaN, so both become null.
    EXPECT_EQ(geometry_number(std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(geometry_number(std::nan("")), "null");
    // With a scale of zero, 0 / 0 is NaN and 5 / 0 is infinite; both kinds must still leave valid
    // JSON.
    EXPECT_EQ(window_state_json(0, 5, 10, 10, 0.0), R"({"x":null,"y":null,"width":null,"height":null})");
}

// Points TMPDIR at a fresh folder for each test, so the log under test is never the one in the
// real temporary folder. The environment belongs to the whole process, so these tests can't share
// it with threads that read TMPDIR.
class UpdateLog : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, hence the writable string. The path is taken before
        // TMPDIR changes below.
        std::string pattern = (fs::temp_directory_path() / "orvanta-log-test-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        const char* old = std::getenv("TMPDIR");
        // Copied, because a later setenv may invalidate getenv's pointer; nullopt keeps "unset"
        // apart from "set but empty".
        saved = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    void TearDown() override {
        if (saved) setenv("TMPDIR", saved->c_str(), 1);
        else unsetenv("TMPDIR");
        fs::remove_all(dir);
    }
    fs::path log() const { return dir / "orvanta-updater.log"; }

    fs::path dir;
    std::optional<std::string> saved;
};

TEST_F(UpdateLog, AppendsOneStampedEntryPerCall) {
    auto before = now_seconds();
    append_updater_log("check: starting");
    append_updater_log("");
    append_updater_log("error: two\nlines");
    append_updater_log("downloadAndInstall: complete — relaunching");
    auto after = now_seconds();

    std::smatch m;
    auto text = read_text(log());
    // An empty message still gets its stamp and a space, and a line break inside a message is
    // written as is, so "lines" has no stamp of its own.
    std::regex shape(R"(^\[(\d+)\] check: starting\n\[(\d+)\] \n\[(\d+)\] error: two\nlines\n\[(\d+)\] downloadAndInstall: complete — relaunching\n$)");
    ASSERT_TRUE(std::regex_match(text, m, shape)) << text;
    // Group 0 is the whole match; the four stamps are groups 1 to 4.
    for (int i = 1; i <= 4; ++i) {
        auto stamp = std::stoll(m[i].str());
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, after);
    }
}

TEST_F(UpdateLog, CreatedReadableAndWritableForEveryoneLessTheMask) {
    // 0666 less 027 is 0640. The mask is process-wide, so it is put back right after the call.
    auto old_mask = ::umask(027);
    append_updater_log("one");
    ::umask(old_mask);
    struct stat st{};
    ASSERT_EQ(::stat(log().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The temporary folder is shared with other users: a FIFO or a link at the
// log's name is left alone, at once (a FIFO would hold the open for ever).
TEST_F(UpdateLog, AFifoOrALinkAtTheNameIsLeftAlone) {
    ASSERT_EQ(::mkfifo(log().c_str(), 0600), 0);
    append_updater_log("into the fifo");
    EXPECT_TRUE(fs::is_fifo(log()));
    // The name must be free before the link can be made there.
    fs::remove(log());
    auto victim = dir / "victim.txt";
    std::ofstream(victim) << "theirs";
    fs::create_symlink(victim, log());
    append_updater_log("through the link");
    EXPECT_EQ(read_text(victim), "theirs");
}

TEST_F(UpdateLog, AnUnwritableFolderIsSilentlyIgnored) {
    // Two missing levels show that no parent folder is created either. TearDown restores TMPDIR
    // from the saved value.
    setenv("TMPDIR", (dir / "missing" / "deeper").c_str(), 1);
    append_updater_log("lost");  // no crash, no file
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(UpdateCheckDelay, OnlyWholeMillisecondsUpToTenMinutesCount) {
    // The limit is inclusive: 10 * 60 * 1000 = 600000 passes, 600001 doesn't. The twenty-digit
    // number exceeds 64 bits and must be refused, not wrapped into range.
    struct Case {
        const char* text;
        std::optional<uint32_t> ms;
    } cases[] = {
        {nullptr, std::nullopt}, {"", std::nullopt},       {"0", 0u},
        {"250", 250u},           {"600000", 600000u},      {"600001", std::nullopt},
        {"99999999999999999999", std::nullopt}, {"-5", std::nullopt}, {"2.5", std::nullopt},
        {" 250", std::nullopt},  {"250ms", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(update_check_delay_setting(c.text), c.ms) << (c.text ? c.text : "(unset)");
}
