// Store files: their format, their paths, corrupt files, and saves that can
// be interrupted at any moment without losing the user's data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "framework/atomic_file.hpp"
#include "framework/plugins/store_plugin.hpp"

namespace fs = std::filesystem;
using orvanta::framework::Json;
using orvanta::framework::ReplacingFile;
using orvanta::framework::StoreFile;
using orvanta::framework::resolve_store_path;

namespace {

// Gives each test its own empty folder and deletes it with everything in it when the test ends.
// remove_all deletes links themselves and does not follow them, so the links made in the tests
// below do not spread the deletion to their targets.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp writes the final name over the six X's in place, so this must be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/orvanta-store-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Returns the whole file byte for byte. A file that cannot be opened reads as an empty string, so
// a comparison with "" does not prove that the file exists.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// The three inner keys are in reverse alphabetical order, so a store that sorted its keys would
// fail here. The expected text also fixes the indent of two spaces and the absence of a newline at
// the end.
TEST(StoreFile, WritesPrettyJsonInInsertionOrder) {
    TempDir dir;
    StoreFile store(dir.path / "orvanta.json", Json::object(), false);
    ASSERT_TRUE(store.load());
    store.set("appData", Json::parse(R"({"tasks": [], "fontSize": 15, "alwaysOnTop": false})"));
    ASSERT_TRUE(store.save());
    EXPECT_EQ(read(dir.path / "orvanta.json"),
              "{\n  \"appData\": {\n    \"tasks\": [],\n    \"fontSize\": 15,\n    \"alwaysOnTop\": false\n  }\n}");

    // A second store reads the same file back, so the test covers the way in as well as the way
    // out.
    StoreFile again(dir.path / "orvanta.json", Json::object(), false);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.values(), store.values());
}

// Keys are found through the store's index; every change keeps the index and
// the order of the keys in step, as the file then shows them.
TEST(StoreFile, KeyLookupsFollowEveryChange) {
    TempDir dir;
    auto file = dir.path / "s.json";
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before load() reads it. The key "b" stands in it twice on purpose.
    std::ofstream(file) << R"({"a": 1, "b": 2, "c": 3, "b": 20, "d": 4})";
    // The default key "x" is not in the file. It must not be mixed into loaded values: "x" turns
    // up only after the step that resets to the defaults.
    StoreFile store(file, Json{{"x", 0}}, false);
    ASSERT_TRUE(store.load());
    using Step = std::function<void()>;
    // The steps run in order on one store, and each starts from what the previous one left.
    // Adding, moving or removing a row therefore changes the expected text of the rows after it.
    struct Case {
        const char* what;
        Step step;
        const char* keys;  // the values in order after the step
    } cases[] = {
        {"loaded (a repeated key keeps its place, takes its last value)", [] {}, R"({"a":1,"b":20,"c":3,"d":4})"},
        {"set a new key", [&] { store.set("e", 5); }, R"({"a":1,"b":20,"c":3,"d":4,"e":5})"},
        {"set an old key", [&] { store.set("a", "one"); }, R"({"a":"one","b":20,"c":3,"d":4,"e":5})"},
        {"erase in the middle", [&] { EXPECT_TRUE(store.erase("b")); }, R"({"a":"one","c":3,"d":4,"e":5})"},
        {"erase the first", [&] { EXPECT_TRUE(store.erase("a")); }, R"({"c":3,"d":4,"e":5})"},
        {"erase a missing key", [&] { EXPECT_FALSE(store.erase("a")); }, R"({"c":3,"d":4,"e":5})"},
        {"set after erasing", [&] { store.set("b", 2); }, R"({"c":3,"d":4,"e":5,"b":2})"},
        {"reset to the defaults", [&] { store.replace(store.defaults()); }, R"({"x":0})"},
        {"clear", [&] { store.replace(Json::object()); }, R"({})"},
        {"set after clearing", [&] { store.set("a", nullptr); }, R"({"a":null})"},
    };
    for (auto& c : cases) {
        c.step();
        auto expected = Json::parse(c.keys);
        // Comparing the dumped texts makes the order of the keys count, not only their values.
        EXPECT_EQ(store.values().dump(), expected.dump()) << c.what;
        // An erase moves the later keys forward: without "b", "c" goes from the third place to the
        // second. Looking up each key that is left shows whether the index followed the move.
        for (auto& [key, value] : expected.items()) {
            const Json* found = store.find(key);
            ASSERT_NE(found, nullptr) << c.what << ": " << key;
            EXPECT_EQ(*found, value) << c.what << ": " << key;
        }
        // These are the keys used anywhere in the test, plus "zz", which is never set. Those that
        // the step should have left are skipped; the others must not be found. A new key in a step
        // belongs in this list too.
        for (const char* gone : {"a", "b", "c", "d", "e", "x", "zz"}) {
            if (!expected.contains(gone)) {
                EXPECT_EQ(store.find(gone), nullptr) << c.what << ": " << gone;
            }
        }
    }
}

// Neither the file nor its folder "sub" exists at first. Loading counts that as success and must
// leave the disk as it was; only the save creates both.
TEST(StoreFile, MissingFileGivesTheDefaultsAndWritesNothing) {
    TempDir dir;
    StoreFile store(dir.path / "sub" / "s.json", Json{{"a", 1}}, false);
    ASSERT_TRUE(store.load());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(store.values(), (Json{{"a", 1}}));
    EXPECT_FALSE(fs::exists(dir.path / "sub" / "s.json"));
    ASSERT_TRUE(store.save());  // creates the missing folder
    EXPECT_TRUE(fs::exists(dir.path / "sub" / "s.json"));
}

// Three ways to be unusable: JSON cut off in the middle, valid JSON whose top level is not an
// object, and an empty file. In each case load() succeeds with the defaults, and the old bytes
// must be found under exactly one new name.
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

TEST(StoreFile, DeepFileIsKeptAsideLikeAnyUnreadableOne) {
    TempDir dir;
    auto file = dir.path / "orvanta.json";
    // The brackets balance, so this is well-formed JSON; its 100000 nested arrays are the only
    // obstacle.
    std::ofstream(file) << "{\"appData\": " << std::string(100000, '[') << std::string(100000, ']') << "}";
    StoreFile store(file, Json::object(), false);
    ASSERT_TRUE(store.load());
    EXPECT_EQ(store.values(), Json::object());
    EXPECT_FALSE(fs::exists(file));
}

// A folder, a FIFO or a device where the store file should be is refused at
// once: never read (a FIFO would block until a writer comes), never moved.
TEST(StoreFile, OtherKindsOfFileAreRefusedAndLeftAlone) {
    TempDir dir;
    fs::create_directory(dir.path / "webview");
    // The file inside lets the test notice if the folder was emptied or replaced.
    std::ofstream(dir.path / "webview" / "kept") << "x";
    ASSERT_EQ(mkfifo((dir.path / "fifo.json").c_str(), 0600), 0);
    struct Case {
        fs::path path;
        std::string error;
    } cases[] = {
        {dir.path / "webview", "cannot open the store: " + (dir.path / "webview").string() + " is a folder"},
        {dir.path / "fifo.json", "cannot open the store: " + (dir.path / "fifo.json").string() + " is not a regular file"},
        {"/dev/zero", "cannot open the store: /dev/zero is not a regular file"},
    };
    for (auto& c : cases) {
        StoreFile store(c.path, Json::object(), false);
        // Unlike a missing or corrupt file, which loads as the defaults, these make load() itself
        // fail, with the full path in the message.
        auto loaded = store.load();
        ASSERT_FALSE(loaded) << c.path;
        EXPECT_EQ(loaded.error(), c.error);
    }
    EXPECT_EQ(read(dir.path / "webview" / "kept"), "x");
    // The count is not recursive: "webview" and "fifo.json" make two, and "kept" is not counted. A
    // "corrupt-" copy would make three.
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path)) ++entries;
    EXPECT_EQ(entries, 2) << "nothing was moved aside";
}

TEST(StorePath, ResolvesLinksAndStaysInsideTheDataFolder) {
    TempDir dir;
    auto data = dir.path / "data";
    // "outside" lies next to the data folder, so it can be reached from there only by ".." or
    // through a link.
    auto outside = dir.path / "outside";
    fs::create_directories(data / "sub");
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, data / "out");
    // The target x.json is never created. A dangling link must be refused as well, since writing
    // through it would create the file outside.
    fs::create_symlink(outside / "x.json", data / "escape.json");
    fs::create_directory_symlink(data / "sub", data / "alias");
    // A relative target counts from the folder of the link, so from data/sub it leads to
    // data/orvanta.json, which is still inside.
    fs::create_symlink("../orvanta.json", data / "sub" / "up.json");

    // None of the resulting files exists, so resolving has to work for a store that has not been
    // saved yet. The result is the final path, with links followed and "." and doubled slashes
    // gone.
    struct Good {
        std::string relative;
        fs::path file;
    } good[] = {
        {"orvanta.json", data / "orvanta.json"},
        {"./orvanta.json", data / "orvanta.json"},
        {"sub//./s.json", data / "sub" / "s.json"},
        {"alias/s.json", data / "sub" / "s.json"},
        {"sub/up.json", data / "orvanta.json"},
    };
    for (auto& c : good) {
        auto resolved = resolve_store_path(data, c.relative);
        ASSERT_TRUE(resolved) << c.relative << ": " << resolved.error();
        EXPECT_EQ(*resolved, c.file) << c.relative;
    }

    // The reasons tell three kinds of path apart: empty or absolute ones, ones whose ".." parts
    // climb out by the text alone, and ones that end outside, or at the folder itself, once
    // resolved. "sub/../../x.json" goes one level down and two up, so it ends one above the data
    // folder.
    struct Bad {
        std::string relative;
        const char* why;
    } bad[] = {
        {"", "it must be relative to the data folder"},
        {"/etc/passwd", "it must be relative to the data folder"},
        {"../x.json", "it must stay inside the data folder"},
        {"sub/../../x.json", "it must stay inside the data folder"},
        {"out/x.json", "it must name a file inside the data folder"},
        {"escape.json", "it must name a file inside the data folder"},
        {".", "it must name a file inside the data folder"},
        {std::string("x\0y.json", 8), "it holds a NUL character"},
    };
    for (auto& c : bad) {
        auto resolved = resolve_store_path(data, c.relative);
        ASSERT_FALSE(resolved) << c.relative;
        EXPECT_THAT(resolved.error(), testing::HasSubstr(c.why)) << c.relative;
        EXPECT_TRUE(resolved.error().starts_with("invalid store path \"")) << resolved.error();
    }
    // The name is 200 MiB long. The message leaves the path out, while the other refusals quote
    // it.
    EXPECT_EQ(resolve_store_path(data, std::string(200 << 20, 'a') + ".json").error(),
              "invalid store path: it is longer than 4096 bytes");
    // The explicit length of 8 keeps the NUL and what follows it; built from the bare literal, the
    // string would end after "x". The message shows the NUL as an escape.
    EXPECT_EQ(resolve_store_path(data, std::string("x\0y.json", 8)).error(),
              "invalid store path \"x\\u0000y.json\": it holds a NUL character");
}

TEST(StorePath, StaysInsideTheDataFolder) {
    fs::path data = "/home/u/.local/share/io.orvanta.app";
    EXPECT_EQ(*orvanta::framework::resolve_store_path(data, "orvanta.json"), data / "orvanta.json");
    EXPECT_EQ(*orvanta::framework::resolve_store_path(data, "a/b.json"), data / "a/b.json");
    // In "a/../../x.json" the first ".." only undoes "a" and the second leaves the folder, so
    // looking at the start of the path is not enough.
    for (auto* bad : {"", "/etc/passwd", "../x.json", "a/../../x.json"})
        EXPECT_FALSE(orvanta::framework::resolve_store_path(data, bad)) << bad;
}

// A child process replaces the file over and over with one of two large
// contents and is killed at a random moment; the file must always hold one
// of them whole.
TEST(AtomicSave, InterruptedSaveLeavesTheOldOrTheNewFile) {
    TempDir dir;
    auto file = dir.path / "orvanta.json";
    // The contents differ in letter and in length (3 MiB and 2 MiB), so a cut or mixed file equals
    // neither.
    const std::string a(3 << 20, 'a'), b(2 << 20, 'b');
    // A complete file has to exist before the first round, or a child killed during its first save
    // could leave none to read.
    ASSERT_TRUE(orvanta::framework::write_file_atomically(file, a));
    // The fixed seed repeats the same delays in every run, though the point where each kill lands
    // still depends on scheduling.
    std::mt19937 random(7);
    for (int round = 0; round < 25; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop, so it cannot return into the test runner. It
            // starts with b, since 0 % 2 is 0, and then alternates.
            for (int i = 0;; ++i) (void)orvanta::framework::write_file_atomically(file, i % 2 ? a : b);
        }
        // Waits between 0 and 39999 microseconds.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
        kill(child, SIGKILL);
        // Once waitpid returns, the child is gone and can no longer change the file while it is
        // read.
        waitpid(child, nullptr, 0);
        auto content = read(file);
        EXPECT_TRUE(content == a || content == b) << "round " << round << ": " << content.size() << " bytes";
    }
}

// A save replaces a link at the name (the link's target is untouched) and
// refuses a folder or a FIFO there without opening it.
TEST(AtomicSave, ReplacesLinksAndRefusesOtherKinds) {
    TempDir dir;
    auto target = dir.path / "target.txt";
    std::ofstream(target) << "theirs";
    fs::create_symlink(target, dir.path / "link.json");
    ASSERT_TRUE(orvanta::framework::write_file_atomically(dir.path / "link.json", "ours"));
    EXPECT_FALSE(fs::is_symlink(dir.path / "link.json"));
    EXPECT_EQ(read(dir.path / "link.json"), "ours");
    EXPECT_EQ(read(target), "theirs");

    fs::create_directory(dir.path / "folder.json");
    ASSERT_EQ(mkfifo((dir.path / "fifo.json").c_str(), 0600), 0);
    for (auto [name, error] : {std::pair{"folder.json", "folder.json is a folder"},
                               std::pair{"fifo.json", "fifo.json is not a regular file"}}) {
        auto written = orvanta::framework::write_file_atomically(dir.path / name, "ours");
        ASSERT_FALSE(written) << name;
        EXPECT_EQ(written.error(), error);
    }
    // The FIFO has no reader, so opening it for writing in the usual blocking way would have hung
    // the test.
    EXPECT_TRUE(fs::is_fifo(dir.path / "fifo.json"));
    int temps = 0;
    // Adds one for each name with a leading dot, the form that the temporary files have.
    for (auto& entry : fs::directory_iterator(dir.path)) temps += entry.path().filename().string().starts_with(".");
    EXPECT_EQ(temps, 0) << "no temporary file is left behind";
}

TEST(AtomicSave, NewNameIsClaimedOnlyWhenFree) {
    TempDir dir;
    std::ofstream(dir.path / "a.png") << "old";
    auto file = ReplacingFile::create(dir.path, "a.png");
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(file->write("new"));
    // The result has two levels: the outer one says whether the attempt worked at all, the inner
    // one whether the name was free. A taken name is thus no error, and the same file, written
    // once, can be offered again under another name.
    auto taken = file->commit_new("a.png");
    ASSERT_TRUE(taken);
    EXPECT_FALSE(*taken);
    auto free = file->commit_new("a (1).png");
    ASSERT_TRUE(free);
    EXPECT_TRUE(*free);
    EXPECT_EQ(read(dir.path / "a.png"), "old");
    EXPECT_EQ(read(dir.path / "a (1).png"), "new");
}

// Saves killed between creating their temporary file and renaming it leave
// ".<name>.tmp-<pid>[-<n>]" behind; those of processes that are gone go.
TEST(AtomicSave, LeftoversOfGoneProcessesAreRemoved) {
    TempDir dir;
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    // Reaping the child frees its pid; as a zombie it would still occupy it.
    waitpid(gone, nullptr, 0);
    // The parent of the test is a live process other than the test itself, whose own files are a
    // separate case below.
    const std::string dead = std::to_string(gone), alive = std::to_string(getppid());
    for (const std::string& name : std::vector<std::string>{".orvanta.json.tmp-" + dead, ".orvanta.json.tmp-" + dead + "-7", ".notes.txt.tmp-" + dead + "-0",
                      ".orvanta.json.tmp-" + alive + "-1", "orvanta.json", ".orvanta.json.tmp-x", "a.tmp-" + dead})
        std::ofstream(dir.path / name) << "x";
    // The three are the names with the dead pid and a leading dot: without a counter, with "-7"
    // and with "-0". The others belong to a live process, have no number, or lack the dot.
    EXPECT_EQ(orvanta::framework::remove_stale_temp_files(dir.path), 3);
    std::set<std::string> left;
    for (auto& entry : fs::directory_iterator(dir.path)) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{".orvanta.json.tmp-" + alive + "-1", "orvanta.json", ".orvanta.json.tmp-x",
                                           "a.tmp-" + dead}));
}

// Only names of the temporary files that saves make are read as theirs; a
// user's file that merely looks alike is not.
TEST(AtomicSave, TemporaryNamesAreReadStrictly) {
    // The owner is the pid read from the name, or nothing if the name does not fit. In
    // ".a.tmp-b.tmp-12-3" the last ".tmp-" decides, which gives 12 and leaves ".a.tmp-b" as the
    // part before it.
    struct Case {
        const char* name;
        std::optional<pid_t> owner;
    } cases[] = {
        {".orvanta.json.tmp-123-0", 123},
        {".shot (1).png.tmp-4567-89", 4567},
        {".a.tmp-123", 123},  // as older versions named them
        {".a.tmp-b.tmp-12-3", 12},
        {"orvanta.json.tmp-123-0", std::nullopt},  // no leading dot
        {".tmp-123-0", std::nullopt},              // no name
        {"..tmp-123-0", std::nullopt},
        {".a.tmp-", std::nullopt},
        {".a.tmp--1", std::nullopt},
        {".a.tmp-0-1", std::nullopt},  // pid 0 would mean the whole process group
        {".a.tmp-12a-1", std::nullopt},
        {".a.tmp-12-1b", std::nullopt},
        {".a.tmp-12-", std::nullopt},
        {".a.tmp-12-1-2", std::nullopt},
        {".a.tmp-12-1.bak", std::nullopt},
        {".a.tmp-99999999999-1", std::nullopt},  // not a pid
        {".a.TMP-12-1", std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(orvanta::framework::temp_file_owner(c.name), c.owner) << c.name;
}

// A save of this very process may be under way in a folder it has saved into
// before: its own files stay then, and go only while nothing saves yet.
TEST(AtomicSave, OwnTemporaryFilesGoOnlyAsLeftovers) {
    using orvanta::framework::OwnTempFiles;
    TempDir dir;
    const std::string own = ".s.json.tmp-" + std::to_string(getpid()) + "-1";
    std::ofstream(dir.path / own) << "x";
    EXPECT_EQ(orvanta::framework::remove_stale_temp_files(dir.path, OwnTempFiles::InUse), 0);
    EXPECT_TRUE(fs::exists(dir.path / own));
    // Pids are reused, so before the first save a file with this process's number can only come
    // from an earlier process.
    EXPECT_EQ(orvanta::framework::remove_stale_temp_files(dir.path, OwnTempFiles::Leftovers), 1);
    EXPECT_FALSE(fs::exists(dir.path / own));
}

TEST(AtomicSave, FailureLeavesTheOldFile) {
    TempDir dir;
    auto file = dir.path / "f.json";
    ASSERT_TRUE(orvanta::framework::write_file_atomically(file, "old"));
    // Without write permission on the folder no new name can be created in it, while the old file
    // stays readable.
    fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
    auto written = orvanta::framework::write_file_atomically(file, "new");
    // Restored before the checks, so that the folder can be emptied and removed however they turn
    // out.
    fs::permissions(dir.path, fs::perms::owner_all);
    if (getuid() != 0) {  // root writes anyway
        EXPECT_FALSE(written);
    }
    // Root is not stopped by the permissions and may have saved the new text; either way the file
    // must be whole.
    EXPECT_TRUE(read(file) == "old" || read(file) == "new");
    int temps = 0;
    for (auto& entry : fs::directory_iterator(dir.path)) temps += entry.path().filename() != "f.json";
    EXPECT_EQ(temps, 0) << "no temporary file is left behind";
}
