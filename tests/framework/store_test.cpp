// Store files: their format, their paths, corrupt files, and saves that can
// be interrupted at any moment without losing the user's data.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "framework/atomic_file.hpp"
#include "framework/plugins/store_plugin.hpp"

namespace fs = std::filesystem;
using orvanta::framework::Json;
using orvanta::framework::StoreFile;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/orvanta-store-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(StoreFile, WritesPrettyJsonInInsertionOrder) {
    TempDir dir;
    StoreFile store(dir.path / "orvanta.json", Json::object(), false);
    ASSERT_TRUE(store.load());
    store.values()["appData"] = Json::parse(R"({"tasks": [], "fontSize": 15, "alwaysOnTop": false})");
    ASSERT_TRUE(store.save());
    EXPECT_EQ(read(dir.path / "orvanta.json"),
              "{\n  \"appData\": {\n    \"tasks\": [],\n    \"fontSize\": 15,\n    \"alwaysOnTop\": false\n  }\n}");

    StoreFile again(dir.path / "orvanta.json", Json::object(), false);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.values(), store.values());
}

TEST(StoreFile, MissingFileGivesTheDefaultsAndWritesNothing) {
    TempDir dir;
    StoreFile store(dir.path / "sub" / "s.json", Json{{"a", 1}}, false);
    ASSERT_TRUE(store.load());
    EXPECT_EQ(store.values(), (Json{{"a", 1}}));
    EXPECT_FALSE(fs::exists(dir.path / "sub" / "s.json"));
    ASSERT_TRUE(store.save());  // creates the missing folder
    EXPECT_TRUE(fs::exists(dir.path / "sub" / "s.json"));
}

TEST(StoreFile, CorruptFileIsKeptAsideNotOverwritten) {
    for (const char* content : {"{\"appData\": {\"tasks\": [", "[1, 2, 3]", ""}) {
        TempDir dir;
        auto file = dir.path / "orvanta.json";
        std::ofstream(file) << content;
        StoreFile store(file, Json::object(), false);
        ASSERT_TRUE(store.load()) << content;
        EXPECT_EQ(store.values(), Json::object());
        int kept = 0;
        for (auto& entry : fs::directory_iterator(dir.path)) {
            if (entry.path().filename().string().starts_with("orvanta.json.corrupt-")) {
                ++kept;
                EXPECT_EQ(read(entry.path()), content);
            }
        }
        EXPECT_EQ(kept, 1) << content;
    }
}

TEST(StorePath, StaysInsideTheDataFolder) {
    fs::path data = "/home/u/.local/share/io.orvanta.app";
    EXPECT_EQ(*orvanta::framework::resolve_store_path(data, "orvanta.json"), data / "orvanta.json");
    EXPECT_EQ(*orvanta::framework::resolve_store_path(data, "a/b.json"), data / "a/b.json");
    for (auto* bad : {"", "/etc/passwd", "../x.json", "a/../../x.json"})
        EXPECT_FALSE(orvanta::framework::resolve_store_path(data, bad)) << bad;
}

// A child process replaces the file over and over with one of two large
// contents and is killed at a random moment; the file must always hold one
// of them whole.
TEST(AtomicSave, InterruptedSaveLeavesTheOldOrTheNewFile) {
    TempDir dir;
    auto file = dir.path / "orvanta.json";
    const std::string a(3 << 20, 'a'), b(2 << 20, 'b');
    ASSERT_TRUE(orvanta::framework::write_file_atomically(file, a));
    std::mt19937 random(7);
    for (int round = 0; round < 25; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) (void)orvanta::framework::write_file_atomically(file, i % 2 ? a : b);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        auto content = read(file);
        EXPECT_TRUE(content == a || content == b) << "round " << round << ": " << content.size() << " bytes";
    }
}

TEST(AtomicSave, FailureLeavesTheOldFile) {
    TempDir dir;
    auto file = dir.path / "f.json";
    ASSERT_TRUE(orvanta::framework::write_file_atomically(file, "old"));
    fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
    auto written = orvanta::framework::write_file_atomically(file, "new");
    fs::permissions(dir.path, fs::perms::owner_all);
    if (getuid() != 0) {  // root writes anyway
        EXPECT_FALSE(written);
    }
    EXPECT_TRUE(read(file) == "old" || read(file) == "new");
    int temps = 0;
    for (auto& entry : fs::directory_iterator(dir.path)) temps += entry.path().filename() != "f.json";
    EXPECT_EQ(temps, 0) << "no temporary file is left behind";
}
