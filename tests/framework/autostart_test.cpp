// Launch at login: where the autostart entry lives, what it says, when it
// counts as enabled, and that the session's launcher starts exactly this
// program, without arguments, whatever characters its path holds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/plugins/autostart_plugin.hpp"

namespace fs = std::filesystem;
using orvanta::framework::AutostartEntry;
using orvanta::framework::autostart_entry_text;
using orvanta::framework::launch_path_for;

namespace {

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A temporary HOME (XDG_CONFIG_HOME unset); the environment comes back after.
class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orvanta-autostart-XXXXXX";
        root_ = mkdtemp(tmpl);
        save("HOME");
        save("XDG_CONFIG_HOME");
        setenv("HOME", (root_ / "home").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        fs::remove_all(root_);
    }
    void save(const std::string& name) {
        const char* v = std::getenv(name.c_str());
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    AutostartEntry entry() {
        auto e = AutostartEntry::for_identifier("io.orvanta.app");
        EXPECT_TRUE(e) << e.error();
        return *e;
    }

    fs::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

TEST_F(AutostartTest, EntryFolderFollowsXdgConfigHomeThenHome) {
    auto home_entry = root_ / "home/.config/autostart/io.orvanta.app.desktop";
    struct Case {
        const char* xdg;  // null: unset
        fs::path expected;
    } cases[] = {
        {nullptr, home_entry},
        {"", home_entry},
        {"relative/config", home_entry},  // only an absolute path counts
        {"/elsewhere/config", "/elsewhere/config/autostart/io.orvanta.app.desktop"},
    };
    for (auto& c : cases) {
        if (c.xdg) setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(entry().path(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    auto none = AutostartEntry::for_identifier("io.orvanta.app");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "cannot find the configuration folder: neither XDG_CONFIG_HOME nor HOME is set");
}

TEST_F(AutostartTest, IdentifiersThatAreNotAFileNameAreRefused) {
    for (const char* id : {"", ".", "..", "io/orvanta", "../io.orvanta.app"}) {
        auto e = AutostartEntry::for_identifier(id);
        ASSERT_FALSE(e) << id;
        EXPECT_EQ(e.error(), std::string("invalid application identifier `") + id + "` for an autostart entry");
    }
}

TEST_F(AutostartTest, EnableWritesTheEntryAndDisableRemovesIt) {
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    auto e = entry();
    EXPECT_FALSE(e.is_enabled());
    EXPECT_TRUE(e.disable()) << "removing a missing entry is not an error";

    ASSERT_TRUE(e.enable("Orvanta", "/opt/orvanta/bin/orvanta"));
    EXPECT_EQ(read(root_ / "config/autostart/io.orvanta.app.desktop"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Version=1.0\n"
              "Name=Orvanta\n"
              "Exec=\"/opt/orvanta/bin/orvanta\"\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_TRUE(e.is_enabled());
    // Written atomically: nothing but the entry is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "config/autostart"), fs::directory_iterator()), 1);

    // What a save of the entry killed midway left; the next save removes it.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    write(root_ / "config/autostart" / (".io.orvanta.app.desktop.tmp-" + std::to_string(gone) + "-0"), "half");
    ASSERT_TRUE(e.enable("Orvanta", "/usr/lib/orvanta/orvanta")) << "enabling again replaces the entry";
    EXPECT_NE(read(e.path()).find("Exec=\"/usr/lib/orvanta/orvanta\"\n"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "config/autostart"), fs::directory_iterator()), 1);

    ASSERT_TRUE(e.disable());
    EXPECT_FALSE(fs::exists(e.path()));
    EXPECT_FALSE(e.is_enabled());
}

TEST_F(AutostartTest, EntriesSwitchedOffOrBrokenAreNotEnabled) {
    struct Case {
        const char* content;
        bool enabled;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=x\n", true},
        {"[Desktop Entry]\nType=Application\nExec=x\nHidden=false\n", true},
        {"[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n", false},
        {"[Desktop Entry]\nType=Application\nExec=x\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Other Group]\nExec=x\n", false},
        {"not a key file at all\n\x01\x02", false},
    };
    auto e = entry();
    for (auto& c : cases) {
        write(e.path(), c.content);
        EXPECT_EQ(e.is_enabled(), c.enabled) << c.content;
    }
}

// Something other than a regular file at the entry's name is no entry, and is
// answered at once: a FIFO is never waited on, a folder or a device never read.
TEST_F(AutostartTest, OtherKindsOfFileAreNoEntryAndNeverBlock) {
    auto e = entry();
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(e.path().c_str(), 0644), 0); }},
        {"a folder", [&] { fs::create_directory(e.path()); }},
        {"a link to a device", [&] { fs::create_symlink("/dev/zero", e.path()); }},
        {"a link to a FIFO", [&] {
             ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0644), 0);
             fs::create_symlink(root_ / "pipe", e.path());
         }},
    };
    for (auto& [what, make] : cases) {
        fs::create_directories(e.path().parent_path());
        fs::remove_all(e.path());
        fs::remove(root_ / "pipe");
        make();
        EXPECT_FALSE(e.is_enabled()) << what;
    }
}

TEST_F(AutostartTest, DisableReportsWhatKeepsTheEntry) {
    auto e = entry();
    fs::create_directories(e.path() / "child");  // a folder in its place cannot be unlinked
    auto done = e.disable();
    ASSERT_FALSE(done);
    EXPECT_NE(done.error().find("(os error "), std::string::npos) << done.error();
}

// The desktop launcher of the session (GIO's) reads the entry and starts the
// program: the path must come through unchanged and no argument be added.
// (A "%" is written as "%%" as the entry format wants; GIO checks that the
// still-escaped path exists before launching, so it is left out here.)
TEST_F(AutostartTest, TheSessionLauncherStartsExactlyTheProgram) {
    const char* names[] = {
        "plain",      "with space",   "dollar $HOME", "quote \" and '", "back\\slash",
        "back`tick`", "semi;colon&|", "tab\there",    "new\nline",      "ünï 字",
    };
    auto marker = root_ / "marker";
    setenv("ORVANTA_MARKER", marker.c_str(), 1);
    for (const char* name : names) {
        auto program = root_ / "programs" / name / "run me";
        write(program, "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$#\" > \"$ORVANTA_MARKER.tmp\"\n"
                       "mv \"$ORVANTA_MARKER.tmp\" \"$ORVANTA_MARKER\"\n");
        ::chmod(program.c_str(), 0755);
        fs::remove(marker);

        auto e = entry();
        ASSERT_TRUE(e.enable("Orvanta", program));
        auto* info = g_desktop_app_info_new_from_filename(e.path().c_str());
        ASSERT_NE(info, nullptr) << "GIO refused the entry for " << name << ":\n" << read(e.path());
        GError* failed = nullptr;
        ASSERT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &failed))
            << name << ": " << (failed ? failed->message : "");
        g_object_unref(info);

        for (int i = 0; i < 500 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(read(marker), program.string() + "|0") << name;
    }
    unsetenv("ORVANTA_MARKER");
}

TEST_F(AutostartTest, InstalledProgramsStartThroughTheirLauncher) {
    auto prefix = root_ / "prefix";
    auto program = prefix / "lib/orvanta/orvanta";
    auto launcher = prefix / "bin/orvanta";
    write(program, "");
    // No launcher yet: the executable itself.
    EXPECT_EQ(launch_path_for(program), program);
    write(launcher, "#!/bin/sh\n");
    ::chmod(launcher.c_str(), 0644);
    EXPECT_EQ(launch_path_for(program), program) << "a launcher that cannot run is not used";
    ::chmod(launcher.c_str(), 0755);
    EXPECT_EQ(launch_path_for(program), launcher);
    // Replaced on disk by an update while running.
    EXPECT_EQ(launch_path_for(program.string() + " (deleted)"), launcher);

    // A build tree is not an install: the executable itself.
    auto built = root_ / "build/src/orvanta";
    write(built, "");
    EXPECT_EQ(launch_path_for(built), built);
    EXPECT_EQ(launch_path_for(built.string() + " (deleted)"), built);
}

TEST(AutostartText, NamesAndPathsAreEscapedForTheEntryFormat) {
    EXPECT_EQ(autostart_entry_text("Orvanta", "/a b/c"),
              "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Orvanta\nExec=\"/a b/c\"\n"
              "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
    // Quoting escapes \ " ` $ with a backslash, then the value escapes every
    // backslash again: a literal backslash takes four.
    EXPECT_EQ(orvanta::framework::desktop_exec_argument("/x\\y\"z$%"), "\"/x\\\\\\\\y\\\\\"z\\\\$%%\"");
}
