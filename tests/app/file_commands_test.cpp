/*
 * Runs the file and folder commands against a real file system and checks both the returned name
 * or error text and what is left on disk. The naming rules come first and need no files; the
 * remaining tests build a small tree through the TempFolder helpers, call a command, and read the
 * tree back. Many compare the full list of entries in a folder, so a stray temporary file fails
 * them as well. StderrCapture and PathOverride change state of the whole process, descriptor 2 and
 * PATH, and undo it in their destructors, so their scope decides which calls they affect.
 */
#include "app/file_commands.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include <fcntl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/os_error.hpp"
#include "image/base64.hpp"

namespace orvanta::app {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the temporary directory, removed afterwards.
class TempFolder : public ::testing::Test {
protected:
    // mkdtemp replaces the X characters in place, so the pattern must be a writable string, and
    // root_ takes the name only after the folder exists.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orvanta-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    // Owner permissions are added back first, since a folder without them could not be emptied.
    // The error_code overloads keep a cleanup problem from throwing out of the fixture.
    void TearDown() override {
        std::error_code ec;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }

    // The argument must be relative, because joining an absolute path would replace root_ instead
    // of extending it. An empty string gives the root itself with a trailing slash, which names()
    // relies on.
    std::string path(const std::string& rel) const { return (root_ / rel).string(); }

    // Parent folders are made on demand, so a test can set up "src/b/c/c.txt" in one call. An
    // existing file is truncated, and binary mode keeps the bytes as given.
    void write(const std::string& rel, const std::string& content) const {
        fs::create_directories(fs::path(path(rel)).parent_path());
        std::ofstream(path(rel), std::ios::binary) << content;
    }

    // A file that cannot be opened reads as an empty string, so comparing with "" does not prove
    // that the file exists; such tests need a separate check.
    std::string read(const std::string& rel) const {
        std::ifstream in(path(rel), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Names of the entries directly in a folder.
    std::set<std::string> names(const std::string& rel = "") const {
        // Hidden entries are included, which matters because the temporary names used by saves
        // start with a dot.
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(path(rel))) out.insert(e.path().filename());
        return out;
    }

    fs::path root_;
};

// The image commands take their data as base64 text, so tests encode the raw bytes they later
// expect to read from disk.
std::string b64(const std::string& bytes) {
    return image::base64_encode(
        {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// Captures what is written to file descriptor 2 while it lives.
class StderrCapture {
public:
    // The file is unlinked at once and lives on through its descriptor, so nothing has to be
    // deleted later. The real stderr is duplicated before dup2 replaces it; in the other order it
    // would be lost.
    StderrCapture() {
        char name[] = "/tmp/orvanta-stderr-XXXXXX";
        file_ = ::mkstemp(name);
        ::unlink(name);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_, STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    // Ends the capture before reading, so anything written afterwards goes to the real stderr. The
    // seek is needed because the writes through descriptor 2 share this descriptor's offset and
    // leave it at the end.
    std::string text() {
        restore();
        std::string out;
        char buf[4096];
        ::lseek(file_, 0, SEEK_SET);
        // Reads in blocks until read returns 0 at the end of the file, or a negative value on
        // error.
        for (ssize_t n; (n = ::read(file_, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
        return out;
    }

private:
    // A saved_ of -1 means the original descriptor is already back. This makes a second call
    // harmless, as happens when text() is followed by the destructor.
    void restore() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    int file_ = -1;
    int saved_ = -1;
};

// --- Name rules --------------------------------------------------------

TEST(ImageFileName, AddsPngUnlessTheNameEndsWithItInAnyCase) {
    // The match covers the final four bytes exactly. So "shot.png " with a trailing blank gets a
    // second ending, "png" without a dot is an ordinary name, and "a.jpg" keeps its ending and
    // becomes "a.jpg.png".
    const std::pair<const char*, const char*> cases[] = {
        {"a.PNG", "a.PNG"},     {"a", "a.png"},       {"a.jpg", "a.jpg.png"},
        {"x.pNg", "x.pNg"},     {".png", ".png"},     {"png", "png.png"},
        {"", ".png"},           {"shot.png ", "shot.png .png"},
        {"\xC3\x84.PNG", "\xC3\x84.PNG"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(image_file_name(in), out) << in;
}

// Narrower than the rule for adding the ending: mixed spellings such as ".Png" stay part of the
// stem. That is why a taken "Shot.Png" later yields "Shot.Png (1).png".
TEST(ImageNameStem, StripsOnlyLowerOrUpperPng) {
    const std::pair<const char*, const char*> cases[] = {
        {"shot.png", "shot"}, {"Shot.PNG", "Shot"}, {"Shot.Png", "Shot.Png"}, {"a.pNG", "a.pNG"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(image_name_stem(in), out) << in;
}

// The name is lowered before the comparison but the extension is not. For "notes.md" with "MD",
// ".md" is compared with ".MD", does not match, and the suffix is appended. No extension means
// "txt", whereas an empty one means a lone dot, so the two must stay distinct.
TEST(TextFileName, SuffixRule) {
    struct Case {
        const char* filename;
        std::optional<std::string> extension;
        const char* expected;
    };
    const Case cases[] = {
        {"notes", std::nullopt, "notes.txt"},
        {"Notes.TXT", std::nullopt, "Notes.TXT"},   // lower case of the name matches "txt"
        {"notes.md", "MD", "notes.md.MD"},          // a capital extension never matches
        {"NOTES.MD", "md", "NOTES.MD"},
        {"name", "..md", "name.md"},                // leading dots removed
        {"name", "", "name."},                      // a lone "." as suffix
        {"name.", "", "name."},
        {"name", "...", "name."},
        {"data.json", "json", "data.json"},
        {"data", "json", "data.json"},
        {"\xC3\x84RGER.\xC3\x84", "\xC3\xA4", "\xC3\x84RGER.\xC3\x84"},  // Unicode lower case
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_file_name(c.filename, c.extension), c.expected)
            << c.filename << " + " << c.extension.value_or("(none)");
    }
}

// Repeated slashes, trailing slashes and a trailing "." are skipped to find the last component. A
// path ending in ".." has no name of its own and gives nullopt, as do the root, "." and an empty
// path.
TEST(SourceItemName, LastRealComponent) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"a/b", "b"},      {"a/b/", "b"},     {"a//b//", "b"},  {"a/b/.", "b"},
        {"./b", "b"},      {"b", "b"},        {"/x", "x"},      {"/", std::nullopt},
        {"", std::nullopt}, {".", std::nullopt}, {"a/..", std::nullopt},
        {"..", std::nullopt}, {"/..", std::nullopt},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(source_item_name(in), out) << in;
}

// --- Existence tests ------------------------------------------------------

TEST_F(TempFolder, ExistenceTestsFollowLinks) {
    // Each link kind has its own entry. A dangling link counts as missing because its target
    // decides, and "file/below", which goes through a regular file, gives plain false rather than
    // an error.
    write("file", "x");
    fs::create_directory(path("dir"));
    fs::create_directory_symlink(path("dir"), path("link-to-dir"));
    fs::create_symlink(path("file"), path("link-to-file"));
    fs::create_symlink(path("missing"), path("dangling"));
    struct Case {
        const char* rel;
        bool exists, dir;
    };
    const Case cases[] = {
        {"file", true, false},         {"dir", true, true},        {"link-to-dir", true, true},
        {"link-to-file", true, false}, {"dangling", false, false}, {"missing", false, false},
        {"file/below", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_exists(path(c.rel)), c.exists) << c.rel;
        EXPECT_EQ(is_directory(path(c.rel)), c.dir) << c.rel;
    }
}

// --- create_folder_path ---------------------------------------------------

TEST_F(TempFolder, CreateFolderPathMakesMissingParentsWithDefaultMode) {
    // With this mask a folder requested with mode 0777 ends up as 0777 & ~022 = 0755, whatever
    // mask the test runner was started with.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(create_folder_path(path("a/b/c")));
    EXPECT_TRUE(is_directory(path("a/b/c")));
    struct stat st;
    ASSERT_EQ(::stat(path("a/b").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_TRUE(create_folder_path(path("a/b/c")));    // existing: fine
    EXPECT_TRUE(create_folder_path(path("a/b/d/")));   // trailing slash
    EXPECT_TRUE(is_directory(path("a/b/d")));
    ::umask(mask);
}

TEST_F(TempFolder, CreateFolderPathReportsTheSystemError) {
    write("file", "x");
    // The two failures differ in where the file stands: in the middle of the path it gives
    // ENOTDIR, and as the last component it gives EEXIST. An existing folder at the end is
    // accepted, an existing file is not.
    auto through_file = create_folder_path(path("file/sub"));
    ASSERT_FALSE(through_file);
    EXPECT_EQ(through_file.error(), os_error_text(ENOTDIR));
    auto onto_file = create_folder_path(path("file"));
    ASSERT_FALSE(onto_file);
    EXPECT_EQ(onto_file.error(), os_error_text(EEXIST));
}

// --- open_in_explorer -----------------------------------------------------

// Puts a folder first on PATH for the test's lifetime.
class PathOverride {
public:
    // The old value is copied into a string because the pointer from getenv may become invalid
    // once setenv changes the variable.
    explicit PathOverride(const std::string& dir) {
        const char* old = std::getenv("PATH");
        saved_ = old ? old : "";
        ::setenv("PATH", dir.c_str(), 1);
    }
    ~PathOverride() { ::setenv("PATH", saved_.c_str(), 1); }

private:
    std::string saved_;
};

TEST_F(TempFolder, OpenInExplorerHandsThePathToTheDesktopOpener) {
    // A stand-in opener that records its arguments.
    fs::create_directory(path("bin"));
    // The script writes to one name and then renames it to the other. A rename within a folder is
    // atomic, so the polling loop below cannot see a half-written record.
    const std::string tmp = path("opened.tmp"), done = path("opened");
    // The record holds the argument count and the first argument. The expected "1|" shows that the
    // blank and the quote in the path did not split it or pass through a shell.
    write("bin/xdg-open", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + tmp + "' && mv '" + tmp +
                              "' '" + done + "'\n");
    fs::permissions(path("bin/xdg-open"), fs::perms(0755));
    {
        PathOverride on_path(path("bin") + ":/usr/bin:/bin");
        ASSERT_TRUE(open_in_explorer(path("a folder/it's")));
    }
    // The opener runs detached; wait for its record.
    for (int i = 0; i < 1000 && !fs::exists(path("opened")); ++i) ::usleep(10000);
    // The wait gives up after 1000 polls of 10 ms, about ten seconds. In that case read returns an
    // empty string and the mismatch shows up here.
    EXPECT_EQ(read("opened"), "1|" + path("a folder/it's"));

    // PATH now names a folder that does not exist, so no opener can be found. The start failure
    // must reach the caller as ENOENT, even though a successfully started opener runs detached.
    PathOverride empty(path("bin/none"));
    auto missing = open_in_explorer(root_.string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), os_error_text(ENOENT));
}

// --- save_image_unique ----------------------------------------------------

TEST_F(TempFolder, SaveImageUniquePicksTheFirstFreeName) {
    // The lowest free number wins, so a gap is filled: with "x.png" and "x (2).png" taken the
    // result is "x (1).png". Numbered names get a lower-case ending, so "Shot.PNG" becomes "Shot
    // (1).png". An existing "a.png" does not matter to "a.jpg", whose full name is "a.jpg.png".
    struct Case {
        std::vector<std::string> existing;
        const char* filename;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "shot", "shot.png"},
        {{"shot.png", "shot (1).png"}, "shot", "shot (2).png"},
        {{"Shot.PNG"}, "Shot.PNG", "Shot (1).png"},
        {{"Shot.Png"}, "Shot.Png", "Shot.Png (1).png"},
        {{"a.png"}, "a.jpg", "a.jpg.png"},
        {{"x.png", "x (2).png"}, "x.png", "x (1).png"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string folder = "case" + std::to_string(n++);
        fs::create_directory(path(folder));
        // Each existing file holds its own name as content, so an overwrite or a mix-up between
        // two files is noticed.
        for (const auto& name : c.existing) write(folder + "/" + name, "old " + name);
        // A successful save logs a line to stderr; the capture keeps it out of the test output.
        StderrCapture quiet;
        auto saved = save_image_unique(path(folder), c.filename, b64("PNGDATA"));
        ASSERT_TRUE(saved) << saved.error();
        EXPECT_EQ(*saved, c.expected);
        EXPECT_EQ(read(folder + "/" + c.expected), "PNGDATA");
        for (const auto& name : c.existing) EXPECT_EQ(read(folder + "/" + name), "old " + name);
        // Exactly one entry more than before: the new file is there and no temporary file remains.
        EXPECT_EQ(names(folder).size(), c.existing.size() + 1);
    }
}

// The size is divided by 1024 and rounded down: 1500 bytes give 1KB, 1000 give 0KB and 2048 give
// 2KB.
TEST_F(TempFolder, SaveImageUniqueLogsTheNameAndWholeKilobytes) {
    const std::pair<size_t, const char*> cases[] = {
        {1500, "[instant-file] saved kb1500.png (1KB)\n"},
        {1000, "[instant-file] saved kb1000.png (0KB)\n"},
        {2048, "[instant-file] saved kb2048.png (2KB)\n"},
    };
    for (const auto& [size, line] : cases) {
        const std::string name = "kb" + std::to_string(size);
        StderrCapture capture;
        auto saved = save_image_unique(root_.string(), name, b64(std::string(size, 'x')));
        // Taken before the checks, which puts stderr back and leaves just the output of the save
        // in the text.
        std::string logged = capture.text();
        ASSERT_TRUE(saved) << saved.error();
        EXPECT_EQ(logged, line);
        EXPECT_EQ(fs::file_size(path(*saved)), size);
    }
}

TEST_F(TempFolder, SaveImageUniqueNeverWritesThroughADanglingLink) {
    // An existence test that follows links would call "pic.png" free, and creating it that way
    // would write to elsewhere.bin. The link itself has to count as a taken name.
    fs::create_symlink(path("elsewhere.bin"), path("pic.png"));
    StderrCapture quiet;
    auto saved = save_image_unique(root_.string(), "pic", b64("data"));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, "pic (1).png");
    EXPECT_FALSE(fs::exists(path("elsewhere.bin")));
}

TEST_F(TempFolder, SaveImageUniqueWithAllNamesTakenFailsAndWritesNothing) {
    // O_EXCL makes a repeated name fail, so every call that passes adds one new entry. The
    // assertion leaves the lambda only, not the test around it.
    auto touch = [&](const std::string& name) {
        int fd = ::open(path(name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    };
    touch("shot.png");
    // Together with "shot.png" this makes 9998 entries, leaving 9998 as the one number still
    // allowed.
    for (int i = 1; i <= 9997; ++i) touch("shot (" + std::to_string(i) + ").png");

    // The last number still free: it is found.
    StderrCapture quiet;
    auto last = save_image_unique(root_.string(), "shot", b64("last"));
    ASSERT_TRUE(last) << last.error();
    EXPECT_EQ(*last, "shot (9998).png");

    // Now all 9999 names exist: refused, nothing replaced or added.
    auto full = save_image_unique(root_.string(), "shot", b64("more"));
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), "No free file name for shot.png in " + root_.string());
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 9999);
    // An empty string would also come from a missing file, but the count of 9999 above already
    // rules that out.
    EXPECT_EQ(read("shot.png"), "");
    EXPECT_EQ(read("shot (9998).png"), "last");
    EXPECT_FALSE(fs::exists(path("shot (9999).png")));
}

// --- Errors shared by the image and text saves ----------------------------

TEST_F(TempFolder, InvalidBase64IsRefusedBeforeAnyFileIsTouched) {
    write("img.png", "precious");
    // Each input breaks a different rule: a length that is not a multiple of four, a foreign
    // character, missing padding, leftover bits that are not zero, too much padding, and a
    // trailing newline. In "YR==" the R has value 17, binary 010001, whose low four bits belong to
    // no byte and would have to be zero, as they are in "YQ==".
    const char* bad_inputs[] = {"abc", "ab!d", "YQ", "YR==", "Y===", "YQ==\n"};
    for (const char* bad : bad_inputs) {
        auto decoded = image::base64_decode(bad);
        ASSERT_FALSE(decoded) << bad;
        auto replaced = save_image_to_folder(root_.string(), "img", bad);
        ASSERT_FALSE(replaced) << bad;
        // The decoder's text is passed on as it is, without the "Write failed: " prefix that
        // errors from writing carry.
        EXPECT_EQ(replaced.error(), decoded.error());
        auto unique = save_image_unique(root_.string(), "new", bad);
        ASSERT_FALSE(unique) << bad;
        EXPECT_EQ(unique.error(), decoded.error());
    }
    EXPECT_EQ(read("img.png"), "precious");
    EXPECT_EQ(names(), std::set<std::string>{"img.png"});
}

TEST_F(TempFolder, SavesIntoAMissingFolderFailWithTheNoSuchFileError) {
    const std::string missing = path("no/such/folder");
    const std::string expected = "Write failed: " + os_error_text(ENOENT);
    auto unique = save_image_unique(missing, "a", b64("x"));
    ASSERT_FALSE(unique);
    EXPECT_EQ(unique.error(), expected);
    auto image = save_image_to_folder(missing, "a", b64("x"));
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error(), expected);
    auto text = save_text_to_folder(missing, "a", "x", std::nullopt);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), expected);
    // The saves must not create the missing folder, not even its first level; making folders is
    // left to create_folder_path.
    EXPECT_FALSE(fs::exists(path("no")));
}

// What lies at the name decides: a regular file is replaced (keeping its
// permission bits), a link is replaced itself (what it points to is never
// written), a folder or a FIFO is refused without being opened.
TEST_F(TempFolder, SavesReplaceFilesAndLinksAndRefuseOtherKinds) {
    write("outside/target.txt", "theirs");
    fs::create_directory(path("in"));
    fs::create_symlink(path("outside/target.txt"), path("in/notes.txt"));
    fs::create_symlink(path("outside/target.txt"), path("in/pic.png"));
    fs::create_directory(path("in/taken.png"));
    // Opening a FIFO for writing blocks until a reader appears, and this one has none. A save that
    // opened it before checking the kind would hang the test.
    ASSERT_EQ(::mkfifo(path("in/pipe.txt").c_str(), 0644), 0);
    write("in/private.txt", "old");
    // 0600 differs from the 0644 that a new file commonly gets, so losing the old bits during the
    // replacement would be visible.
    fs::permissions(path("in/private.txt"), fs::perms(0600));

    ASSERT_TRUE(save_text_to_folder(path("in"), "notes", "ours", std::nullopt));
    ASSERT_TRUE(save_image_to_folder(path("in"), "pic", b64("png")));
    // is_symlink looks at the entry itself. Reading alone would not tell a replaced link from one
    // that was written through; the target's unchanged content below completes the proof.
    EXPECT_FALSE(fs::is_symlink(path("in/notes.txt")));
    EXPECT_EQ(read("in/notes.txt"), "ours");
    EXPECT_EQ(read("in/pic.png"), "png");
    EXPECT_EQ(read("outside/target.txt"), "theirs");

    ASSERT_TRUE(save_text_to_folder(path("in"), "private", "new", std::nullopt));
    EXPECT_EQ(read("in/private.txt"), "new");
    EXPECT_EQ(fs::status(path("in/private.txt")).permissions(), fs::perms(0600));

    auto folder = save_image_to_folder(path("in"), "taken", b64("x"));
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Write failed: taken.png is a folder");
    auto fifo = save_text_to_folder(path("in"), "pipe", "x", std::nullopt);
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.error(), "Write failed: pipe.txt is not a regular file");
    EXPECT_TRUE(fs::is_fifo(path("in/pipe.txt")));
    EXPECT_EQ(names("in"), (std::set<std::string>{"notes.txt", "pic.png", "taken.png", "pipe.txt", "private.txt"}))
        << "no temporary file is left behind";
}

// A name is one path component; anything else is refused before a file is
// made, so nothing lands outside the folder.
TEST_F(TempFolder, SaveNamesMustBeOneComponent) {
    fs::create_directory(path("in"));
    // The ending is added before the check, so messages quote the finished name: "../escaped" is
    // reported as "../escaped.txt". Control characters are printed as escapes, a newline as \n and
    // byte 7f as \x7f, which keeps the message on one line.
    const std::pair<std::string, std::string> cases[] = {
        {"../escaped", "Invalid name \"../escaped.txt\": it must be one name, without \"/\""},
        {"a/b", "Invalid name \"a/b.txt\": it must be one name, without \"/\""},
        {"line\nbreak", "Invalid name \"line\\nbreak.txt\": it holds a control character"},
        {"del\x7f", "Invalid name \"del\\x7f.txt\": it holds a control character"},
    };
    for (const auto& [filename, message] : cases) {
        auto text = save_text_to_folder(path("in"), filename, "x", std::nullopt);
        ASSERT_FALSE(text) << filename;
        EXPECT_EQ(text.error(), message);
        auto image = save_image_to_folder(path("in"), filename, b64("x"));
        ASSERT_FALSE(image) << filename;
        // The image ending differs from the ".txt" in the table, so just the common start of the
        // message is compared.
        EXPECT_TRUE(image.error().starts_with("Invalid name \"")) << image.error();
        StderrCapture quiet;
        EXPECT_FALSE(save_image_unique(path("in"), filename, b64("x"))) << filename;
    }
    // Names that are empty or a folder's own once the extension is in place.
    const std::pair<std::optional<std::string>, std::string> whole[] = {
        {std::string(""), "Invalid name \".\": it names a folder itself, not an item in it"},
        {std::string("."), "Invalid name \".\": it names a folder itself, not an item in it"},
        {std::string("/x"), "Invalid name \"./x\": it must be one name, without \"/\""},
    };
    // The file name is empty here, so the extension alone forms the result. Both "" and "." reduce
    // to a lone dot, which names the folder itself, and "/x" turns into "./x".
    for (const auto& [extension, message] : whole) {
        auto text = save_text_to_folder(path("in"), "", "x", extension);
        ASSERT_FALSE(text) << *extension;
        EXPECT_EQ(text.error(), message);
    }
    EXPECT_EQ(check_item_name("..").error(), "Invalid name \"..\": it names a folder itself, not an item in it");
    // An empty name cannot come out of the saves, since they add at least a dot, so this branch is
    // reached by calling the check directly.
    EXPECT_EQ(check_item_name("").error(), "Invalid name \"\": it is empty");
    EXPECT_TRUE(check_item_name("Report (final) \xC3\xA4.txt"));
    EXPECT_TRUE(names("in").empty());
    // The outer folder is listed too, because a "../escaped" that got through would have landed
    // there.
    EXPECT_EQ(names(), std::set<std::string>{"in"});
}

// --- save_image_to_folder / save_text_to_folder ----------------------------

TEST_F(TempFolder, SaveImageToFolderReplacesWithoutAsking) {
    // The old content is longer than the new, so overwriting without truncation would leave a
    // visible tail.
    write("img.png", "old content that is longer");
    ASSERT_TRUE(save_image_to_folder(root_.string(), "img", b64("new")));
    EXPECT_EQ(read("img.png"), "new");
    ASSERT_TRUE(save_image_to_folder(root_.string(), "Big.PNG", b64("B")));
    EXPECT_EQ(read("Big.PNG"), "B");
    EXPECT_EQ(names(), (std::set<std::string>{"img.png", "Big.PNG"}));
}

TEST_F(TempFolder, SaveTextWritesTheBytesUnchangedUnderTheSuffixRule) {
    // Mixed line endings, a two-byte character and two final newlines: each would change if the
    // text were normalised, re-encoded or trimmed.
    const std::string content = "line one\r\nzwei \xC3\xA4\n\n";
    write("notes.txt", "old content that is longer");
    ASSERT_TRUE(save_text_to_folder(root_.string(), "notes", content, std::nullopt));
    EXPECT_EQ(read("notes.txt"), content);  // replaced; no BOM, no line-ending change
    ASSERT_TRUE(save_text_to_folder(root_.string(), "name", "m", std::string("..md")));
    EXPECT_EQ(read("name.md"), "m");
    ASSERT_TRUE(save_text_to_folder(root_.string(), "name", "dot", std::string("")));
    EXPECT_EQ(read("name."), "dot");
    ASSERT_TRUE(save_text_to_folder(root_.string(), "Notes.TXT", "T", std::nullopt));
    EXPECT_EQ(read("Notes.TXT"), "T");
    ASSERT_TRUE(save_text_to_folder(root_.string(), "notes.md", "MD", std::string("MD")));
    EXPECT_EQ(read("notes.md.MD"), "MD");
    ASSERT_TRUE(save_text_to_folder(root_.string(), "empty", "", std::string("json")));
    // Empty content still has to produce a file. The size is asked for instead of the content
    // because reading a missing file would also give "".
    EXPECT_EQ(fs::file_size(path("empty.json")), 0u);
}

// --- copy_item_to_folder --------------------------------------------------

TEST_F(TempFolder, CopyFileKeepsContentAndPermissionBits) {
    write("src/run.sh", "#!/bin/sh\n");
    // 0750 is neither the usual file default nor the usual executable mode, so the bits can only
    // match if they were taken from the source.
    fs::permissions(path("src/run.sh"), fs::perms(0750));
    fs::create_directory(path("dst"));
    auto copied = copy_item_to_folder(path("src/run.sh"), path("dst"));
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(*copied, "run.sh");
    EXPECT_EQ(read("dst/run.sh"), "#!/bin/sh\n");
    EXPECT_EQ(fs::status(path("dst/run.sh")).permissions(), fs::perms(0750));
    EXPECT_EQ(names("dst"), std::set<std::string>{"run.sh"});
}

// A dropped item never replaces or merges into what the folder holds: it
// takes the first free name, as save_image_unique does.
TEST_F(TempFolder, CopyOntoATakenNameTakesAFreeName) {
    // The number goes before the last extension, so "archive.tar.gz" becomes "archive.tar (1).gz".
    // A leading dot does not start an extension, which is why ".bashrc" gets its number at the
    // end, as does the extensionless folder "tree".
    struct Case {
        std::string source;  // under src/
        std::vector<std::string> taken;
        std::string expected;
    } cases[] = {
        {"notes.txt", {"notes.txt"}, "notes (1).txt"},
        {"notes.txt", {"notes.txt", "notes (1).txt"}, "notes (2).txt"},
        {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (1).gz"},
        {".bashrc", {".bashrc"}, ".bashrc (1)"},
        {"tree", {"tree"}, "tree (1)"},
        {"link.txt", {"link.txt"}, "link (1).txt"},
    };
    write("src/notes.txt", "new notes");
    write("src/archive.tar.gz", "gz");
    write("src/.bashrc", "rc");
    write("src/tree/a.txt", "new a");
    write("src/link.txt", "l");
    write("outside.txt", "theirs");
    int n = 0;
    for (const auto& c : cases) {
        // The folder number is the index of the case. The checks after the loop depend on it: dst4
        // is the "tree" case and dst5 the "link.txt" case, so inserting a case before them shifts
        // both.
        const std::string dst = "dst" + std::to_string(n++);
        fs::create_directory(path(dst));
        for (const auto& name : c.taken) {
            // The taken name can be a folder, a link or a plain file. The link points to a file
            // outside, which would reveal a copy that wrote through it.
            if (name == "tree") write(dst + "/tree/a.txt", "old a");
            else if (name == "link.txt") fs::create_symlink(path("outside.txt"), path(dst + "/link.txt"));
            else write(dst + "/" + name, "old");
        }
        auto copied = copy_item_to_folder(path("src/" + c.source), path(dst));
        ASSERT_TRUE(copied) << c.source << ": " << copied.error();
        EXPECT_EQ(*copied, c.expected);
        EXPECT_EQ(names(dst).size(), c.taken.size() + 1) << c.source;
        for (const auto& name : c.taken) {
            // The folder and the link cannot be compared with "old"; they have their own checks
            // after the loop.
            if (name != "tree" && name != "link.txt") {
                EXPECT_EQ(read(dst + "/" + name), "old");
            }
        }
    }
    EXPECT_EQ(read("dst4/tree/a.txt"), "old a");
    EXPECT_EQ(read("dst4/tree (1)/a.txt"), "new a");
    EXPECT_TRUE(fs::is_symlink(path("dst5/link.txt")));
    EXPECT_EQ(read("outside.txt"), "theirs");
}

// Holes are not copied as zeros: the copy of a sparse file stays sparse.
TEST_F(TempFolder, CopyKeepsTheHolesOfASparseFile) {
    fs::create_directory(path("dst"));
    // 256 << 20 is 268435456 bytes. Ten bytes of it hold data, four at the start and six at the
    // halfway point.
    const off_t size = off_t(256) << 20;
    {
        int fd = ::open(path("sparse.bin").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
        ASSERT_EQ(::pwrite(fd, "middle", 6, size / 2), 6);
        // Extending the file this way leaves a hole after the last data, so the copy must also get
        // its final length right without a write at the end.
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }
    auto copied = copy_item_to_folder(path("sparse.bin"), path("dst"));
    ASSERT_TRUE(copied) << copied.error();
    struct stat source, copy;
    ASSERT_EQ(::stat(path("sparse.bin").c_str(), &source), 0);
    ASSERT_EQ(::stat(path("dst/sparse.bin").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_size, size);
    // st_blocks counts units of 512 bytes, so the slack of 64 blocks is 32 KiB. A copy written out
    // in full would need 524288 blocks, far beyond it.
    EXPECT_LE(copy.st_blocks, source.st_blocks + 64) << "the copy allocated " << copy.st_blocks * 512 << " bytes";
    std::ifstream in(path("dst/sparse.bin"), std::ios::binary);
    // The buffer for the hole starts out as 'x' characters, so a read that delivered nothing would
    // not pass as zeros. It reads on from offset 4, directly behind "head".
    std::string head(4, '\0'), middle(6, '\0'), zeros(4096, 'x');
    in.read(head.data(), 4);
    in.read(zeros.data(), 4096);
    in.seekg(size / 2);
    in.read(middle.data(), 6);
    EXPECT_EQ(head, "head");
    EXPECT_EQ(middle, "middle");
    EXPECT_EQ(zeros, std::string(4096, '\0'));
}

TEST_F(TempFolder, CopySourceWithTrailingSlashUsesTheLastRealComponent) {
    // The name of the copy comes from source_item_name, so "a/b/" arrives as "b" with its content
    // below it, not as loose files.
    write("a/b/file", "f");
    fs::create_directory(path("dst"));
    ASSERT_TRUE(copy_item_to_folder(path("a/b/"), path("dst")));
    EXPECT_EQ(names("dst"), std::set<std::string>{"b"});
    EXPECT_EQ(read("dst/b/file"), "f");
}

TEST_F(TempFolder, CopyFollowsLinks) {
    write("outside/data.txt", "d");
    write("src/real.txt", "r");
    // One link leads to a folder and one to a file, both inside the copied tree. The copy must
    // hold real entries with the targets' content, so it keeps working without the originals.
    fs::create_directory_symlink(path("outside"), path("src/dirlink"));
    fs::create_symlink(path("src/real.txt"), path("src/filelink"));
    fs::create_directory(path("dst"));
    ASSERT_TRUE(copy_item_to_folder(path("src"), path("dst")));
    EXPECT_FALSE(fs::is_symlink(path("dst/src/dirlink")));
    EXPECT_EQ(read("dst/src/dirlink/data.txt"), "d");
    EXPECT_FALSE(fs::is_symlink(path("dst/src/filelink")));
    EXPECT_EQ(read("dst/src/filelink"), "r");
    // A destination given as a link to a folder counts as a folder.
    fs::create_directory_symlink(path("dst"), path("dstlink"));
    ASSERT_TRUE(copy_item_to_folder(path("src/real.txt"), path("dstlink")));
    EXPECT_EQ(read("dst/real.txt"), "r");
}

TEST_F(TempFolder, CopyErrors) {
    write("file.txt", "x");
    write("dst/.keep", "");
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    struct Case {
        std::string source, dest, error;
    };
    // The destination is checked as a folder, and the source needs a usable last component: "/"
    // has none, and neither does a path ending in "..". A missing source gives the bare system
    // text with no prefix.
    const Case cases[] = {
        {path("file.txt"), path("missing"), "Destination is not a directory: " + path("missing")},
        {path("file.txt"), path("file.txt"), "Destination is not a directory: " + path("file.txt")},
        {"/", path("dst"), "Invalid source path"},
        {path("dst/.."), path("dst"), "Invalid source path"},
        {path("missing"), path("dst"), os_error_text(ENOENT)},
        // A FIFO is refused without blocking on it.
        {path("fifo"), path("dst"),
         "the source path is neither a regular file nor a symlink to a regular file"},
    };
    for (const auto& c : cases) {
        auto copied = copy_item_to_folder(c.source, c.dest);
        ASSERT_FALSE(copied) << c.source;
        EXPECT_EQ(copied.error(), c.error) << c.source;
    }
    // No failed call may leave anything in the destination, so the marker file is still its sole
    // entry.
    EXPECT_EQ(names("dst"), std::set<std::string>{".keep"});
}

TEST_F(TempFolder, CopyIntoItselfIsRefusedBeforeAnythingIsCopied) {
    write("src/a.txt", "a");
    write("src/inner/b.txt", "b");
    // The last two pairs spell the same folders differently, with trailing slashes and with "..",
    // so comparing path strings would miss them. The error repeats the source as the caller wrote
    // it, slash included.
    const std::pair<std::string, std::string> cases[] = {
        {path("src"), path("src")},
        {path("src"), path("src/inner")},
        {path("src/"), path("src/inner/")},
        {path("src"), path("src/inner/../inner")},
    };
    for (const auto& [source, dest] : cases) {
        auto copied = copy_item_to_folder(source, dest);
        ASSERT_FALSE(copied) << dest;
        EXPECT_EQ(copied.error(), "Cannot copy a folder into itself: " + source) << dest;
    }
    // The refusal has to come before the first folder is made; otherwise a partial "src" would
    // show up in one of these lists.
    EXPECT_EQ(names("src"), (std::set<std::string>{"a.txt", "inner"}));
    EXPECT_EQ(names("src/inner"), std::set<std::string>{"b.txt"});
}

TEST_F(TempFolder, CopyIntoItsOwnFolderMakesASecondCopyAndLosesNothing) {
    write("dir/file.txt", "content");
    write("dir/sub/deep.txt", "deep");
    // Source and target name coincide here. Writing to that name would replace the file being
    // read, so the copy takes the next free name instead.
    EXPECT_EQ(*copy_item_to_folder(path("dir/file.txt"), path("dir")), "file (1).txt");
    EXPECT_EQ(*copy_item_to_folder(path("dir/sub"), path("dir")), "sub (1)");
    // A hard link is the same file under another path.
    write("other/.keep", "");
    // Both paths now lead to the same inode. Truncating "other/file.txt" would empty the source as
    // well, and comparing paths alone would not reveal it.
    fs::create_hard_link(path("dir/file.txt"), path("other/file.txt"));
    EXPECT_EQ(*copy_item_to_folder(path("dir/file.txt"), path("other")), "file (1).txt");
    EXPECT_EQ(read("dir/file.txt"), "content");
    EXPECT_EQ(read("dir/file (1).txt"), "content");
    EXPECT_EQ(read("dir/sub/deep.txt"), "deep");
    EXPECT_EQ(read("dir/sub (1)/deep.txt"), "deep");
}

TEST_F(TempFolder, CopyStopsAtALinkLoopInsideTheSource) {
    write("src/a.txt", "a");
    // The link leads back to the folder that holds it, so following links would descend without
    // end. The error names the path through the link, "src/loop", not the source passed in.
    fs::create_directory_symlink(path("src"), path("src/loop"));
    fs::create_directory(path("dst"));
    auto copied = copy_item_to_folder(path("src"), path("dst"));
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), "Cannot copy a folder into itself: " + path("src/loop"));
    EXPECT_FALSE(fs::exists(path("dst/src/loop/loop")));
}

TEST_F(TempFolder, CopyStopsWhenALinkInsideTheSourceLeadsToTheDestination) {
    write("src/a.txt", "a");
    fs::create_directory(path("dst"));
    // Following this link reads from the folder being written, so the copy would keep finding its
    // own output. The check below looks for a second round of nesting.
    fs::create_directory_symlink(path("dst"), path("src/to-dst"));
    auto copied = copy_item_to_folder(path("src"), path("dst"));
    ASSERT_FALSE(copied);
    EXPECT_FALSE(fs::exists(path("dst/src/to-dst/src/to-dst")));
}

// A folder copy that fails midway takes back every file and folder it wrote;
// what the destination held before stays as it was.
TEST_F(TempFolder, AFailedFolderCopyLeavesNothingBehind) {
    // Because "src" is taken in the destination, the failing copy works in another folder. Its
    // cleanup must remove that folder and leave this one alone.
    write("dst/src/theirs.txt", "theirs");  // the copy goes to "src (1)"
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a FIFO deep inside", [&] { ASSERT_EQ(::mkfifo(path("src/b/c/pipe").c_str(), 0644), 0); }},
        {"a link loop", [&] { fs::create_directory_symlink(path("src/b"), path("src/b/c/loop")); }},
        {"a dangling link", [&] { fs::create_symlink(path("nowhere"), path("src/b/c/gone")); }},
    };
    for (auto& c : cases) {
        // The source is rebuilt for each case, since the obstacle from the previous one would
        // otherwise still be there. remove_all deletes links without following them, so the loop
        // does no harm.
        fs::remove_all(path("src"));
        // The obstacle goes into src/b/c, with files at each level and in a sibling folder, so
        // some entries may already be copied when the failure comes, whatever order the folders
        // are listed in.
        for (const char* file : {"src/a.txt", "src/b/b.txt", "src/b/c/c.txt", "src/d/d.txt", "src/z.txt"}) write(file, "x");
        c.make();
        auto copied = copy_item_to_folder(path("src"), path("dst"));
        ASSERT_FALSE(copied) << c.what;
        EXPECT_EQ(names("dst"), std::set<std::string>{"src"}) << c.what;
        EXPECT_EQ(names("dst/src"), std::set<std::string>{"theirs.txt"}) << c.what;
    }
    EXPECT_EQ(read("dst/src/theirs.txt"), "theirs");
    EXPECT_EQ(read("src/b/c/c.txt"), "x");
}

// Saves killed midway leave ".{name}.tmp-{pid}-{n}" in the folder; the next
// save or copy into that folder removes those whose process is gone, and
// nothing else.
TEST_F(TempFolder, SavesIntoAFolderRemoveLeftoversOfGoneSaves) {
    // The child exits at once and is then reaped, which yields a process id that no longer exists.
    // Without waitpid it would remain a zombie, which still counts as an existing process.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    // The parent of the test process is running, so its id marks a save that may still be in
    // progress.
    const std::string dead = std::to_string(gone), alive = std::to_string(getppid());
    // The last name has no counter after the process id; that form has to be recognised as a
    // leftover too.
    const std::vector<std::string> leftovers = {".shot.png.tmp-" + dead + "-3", ".notes.txt.tmp-" + dead + "-0",
                                                ".big.bin.tmp-" + dead};
    // Each name misses the pattern in one way: a process that is still running, no leading dot,
    // extra text after the counter, and a process id that is not a number. All four could belong
    // to someone else and must survive.
    const std::set<std::string> kept = {".shot.png.tmp-" + alive + "-1", "shot.png.tmp-" + dead + "-1",
                                        ".shot.png.tmp-" + dead + "-1.mine", ".notes.tmp-x-1"};
    using Save = std::function<bool()>;
    const std::pair<const char*, Save> saves[] = {
        {"save_text_to_folder", [&] { return bool(save_text_to_folder(path("p"), "n", "t", std::nullopt)); }},
        {"save_image_to_folder", [&] { return bool(save_image_to_folder(path("p"), "i", b64("x"))); }},
        {"save_image_unique", [&] { return bool(save_image_unique(path("p"), "u", b64("x"))); }},
        {"copy_item_to_folder", [&] { return bool(copy_item_to_folder(path("source.txt"), path("p"))); }},
    };
    write("source.txt", "s");
    for (auto& [what, save] : saves) {
        // Every command starts with a fresh folder and the full set of files, so one command's
        // cleanup cannot hide that another does none.
        fs::remove_all(path("p"));
        for (auto& name : leftovers) write("p/" + name, "half");
        for (auto& name : kept) write("p/" + name, "keep");
        ASSERT_TRUE(save()) << what;
        std::set<std::string> left;
        for (auto& name : names("p"))
            if (name.find(".tmp-") != std::string::npos) left.insert(name);
        // The saved file has no ".tmp-" in its name and is filtered out above. An exact match then
        // shows both that the leftovers went and that the near misses stayed.
        EXPECT_EQ(left, kept) << what;
    }
}

TEST_F(TempFolder, APathWithANulByteIsRefusedInsteadOfCutShort) {
    write("x", "keep");
    // System calls stop at the first NUL byte, so this path would be read as "x", which exists. A
    // true result below would therefore mean that the path was cut.
    const std::string cut = path("x") + std::string(1, '\0') + "/more";
    // The length is passed explicitly, because a string built from the bare literal would end at
    // the NUL and hold just "x". The six bytes are x, NUL and ".png".
    const std::string nul_name = std::string("x\0.png", 6);
    const std::string refused = "The path or file name contains a NUL byte";
    EXPECT_FALSE(path_exists(cut));
    EXPECT_FALSE(is_directory(root_.string() + std::string(1, '\0')));
    EXPECT_EQ(create_folder_path(path("d") + std::string(1, '\0') + "e").error(), refused);
    EXPECT_EQ(open_in_explorer(cut).error(), refused);
    EXPECT_EQ(copy_item_to_folder(cut, root_.string()).error(), refused);
    // A NUL byte is also a control character, yet the expected text is the one about NUL and not
    // "Invalid name", so that check takes precedence. The saves put "Write failed: " in front,
    // while the other commands return the text bare.
    EXPECT_EQ(save_image_unique(root_.string(), nul_name, b64("x")).error(),
              "Write failed: " + refused);
    EXPECT_EQ(save_image_to_folder(root_.string(), nul_name, b64("x")).error(),
              "Write failed: " + refused);
    EXPECT_EQ(save_text_to_folder(root_.string(), "x", "new", std::string("\0", 1)).error(),
              "Write failed: " + refused);
    EXPECT_EQ(read("x"), "keep");
    // A name cut at the NUL would have replaced "x" or added an entry such as "x." or "d"; neither
    // the content nor the list may change.
    EXPECT_EQ(names(), std::set<std::string>{"x"});
}

}  // namespace
}  // namespace orvanta::app
