/*
 * Checks how a terminal command is wrapped in a bash script, run, and turned into output text,
 * error text and a new current folder. The script changes to the folder, runs the command and ends
 * with pwd, so the last line of standard output is read as the folder and the lines before it as
 * the output. The first tests check the script text and the parsing without starting a shell;
 * those on the fixture run real bash in a temporary folder of their own. Long output passes
 * through a bounded tail that keeps the end, where pwd's line is. Some tests change HOME or PATH
 * for the whole process and put them back before checking results.
 */
#include "app/shell_command.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/os_error.hpp"

namespace orvanta::app {
namespace {

namespace fs = std::filesystem;

// U+FFFD in UTF-8, which stands in for bytes of the output that aren't valid UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(ShellScript, QuotesTheFolderAndKeepsTheCommandAsGiven) {
    // The && chain means the command runs only if cd succeeded, and pwd only if the command did.
    EXPECT_EQ(shell_script("ls -l", "/tmp/x"), "cd '/tmp/x' && ls -l && pwd");
    // A quote can't be escaped inside single quotes, so the string is closed, an escaped quote
    // added, and the string opened again. The command itself isn't quoted, so its ";" splits the
    // && chain.
    EXPECT_EQ(shell_script("echo a; echo b", "/it's"), "cd '/it'\\''s' && echo a; echo b && pwd");
    EXPECT_EQ(shell_script("true", "''"), "cd ''\\'''\\''' && true && pwd");
    // A leading "~" of "~" or "~/…" is left to bash; any other tilde is quoted.
    EXPECT_EQ(shell_script("true", "~"), "cd ~ && true && pwd");
    // Bash doesn't expand a quoted tilde, so "~/" stays outside the quotes and the rest goes
    // inside.
    EXPECT_EQ(shell_script("true", "~/it's"), "cd ~/'it'\\''s' && true && pwd");
    // Unquoted, bash would expand this to the home folder of the user root.
    EXPECT_EQ(shell_script("true", "~root"), "cd '~root' && true && pwd");
    EXPECT_EQ(shell_script("true", "/a/~"), "cd '/a/~' && true && pwd");
}

TEST(SplitLines, LineEndings) {
    using Lines = std::vector<std::string_view>;
    // A line ending closes a line and doesn't open another: "a\n" is one line, "a\n\n" is two. At
    // most one "\r" goes with the "\n", so "a\r\r\n" keeps its first "\r".
    const std::pair<std::string_view, Lines> cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"\n", {""}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"a\n\n", {"a", ""}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"\r\n", {""}},
        {"a\rb\n", {"a\rb"}},   // a lone "\r" is part of the line
        {"a\r", {"a\r"}},       // no line ending after it: kept
        {"a\r\r\n", {"a\r"}},
    };
    for (const auto& [text, lines] : cases) EXPECT_EQ(split_lines(text), lines) << text;
}

TEST(ShellResult, LastLineIsTheFolder) {
    struct Case {
        std::string_view out;
        const char* stdout_text;
        const char* cwd;
    };
    // The last line, trimmed, is the folder; the others are joined with "\n" and no final line
    // break. So "x\r\n/y\r\n" gives "x" and "/y", and empty output falls back to the given folder.
    const Case cases[] = {
        {"", "", "/given"},
        {"/home/u\n", "", "/home/u"},
        {"one\ntwo\n\nfour\n/x\n", "one\ntwo\n\nfour", "/x"},
        {"  /with spaces/  \r\n", "", "/with spaces/"},
        {"x\r\n/y\r\n", "x", "/y"},
    };
    for (const auto& c : cases) {
        ShellCommandResult r = shell_result(c.out, "err\r\n", "/given");
        EXPECT_EQ(r.stdout_text, c.stdout_text) << c.out;
        EXPECT_EQ(r.cwd, c.cwd) << c.out;
        EXPECT_EQ(r.stderr_text, "err\r\n");
    }
}

class ShellCommand : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orvanta-shell-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // The error_code form doesn't throw, so a failed cleanup can't fail the test.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // For commands whose shell is expected to start: an error is recorded as a failure and an
    // empty result returned, so the test goes on. Tests that expect an error call
    // run_shell_command directly.
    ShellCommandResult run(const std::string& command, const std::string& cwd) {
        auto r = run_shell_command(command, cwd);
        EXPECT_TRUE(r) << r.error();
        return r ? *r : ShellCommandResult{};
    }

    std::string dir_;
};

TEST_F(ShellCommand, AnswersOutputAndTheFolderAfterTheCommand) {
    const std::string parent = fs::path(dir_).parent_path().string();
    struct Case {
        const char* command;
        std::string stdout_text, stderr_text, cwd;
    };
    // In the invalid bytes case, \377 is never valid UTF-8, while \342\202 is the start of a
    // three-byte character cut short by "x"; those two bytes become one replacement character.
    const Case cases[] = {
        {"echo one && echo && echo three", "one\n\nthree", "", dir_},
        {"true", "", "", dir_},
        {"cd ..", "", "", parent},
        {"mkdir -p 'sub dir' && cd 'sub dir'", "", "", dir_ + "/sub dir"},
        {"printf 'x\\r\\ny\\r\\n' && printf 'e\\r\\n' >&2", "x\ny", "e\r\n", dir_},
        {"echo warn >&2", "", "warn\n", dir_},
        {"printf 'a\\377b\\n' && printf '\\342\\202x' >&2", "a" + kFffd + "b", kFffd + "x", dir_},
        // Standard input is empty: a read ends at once.
        {"read line; echo \"got:$line\"", "got:", "", dir_},
        // A command that fails after printing: pwd does not run, so the last
        // printed line is taken as the folder.
        {"printf 'a\\nb\\n' && false", "a", "", "b"},
        // A failing command that prints nothing keeps the folder.
        {"false", "", "", dir_},
    };
    for (const auto& c : cases) {
        ShellCommandResult r = run(c.command, dir_);
        EXPECT_EQ(r.stdout_text, c.stdout_text) << c.command;
        EXPECT_EQ(r.stderr_text, c.stderr_text) << c.command;
        EXPECT_EQ(r.cwd, c.cwd) << c.command;
    }
}

TEST_F(ShellCommand, AFolderThatDoesNotExistKeepsTheGivenCwd) {
    // The terminal's first probe on another platform's path.
    ShellCommandResult r = run("echo init", "C:\\");
    // The failed cd skips both echo and pwd, so standard output is empty and the given folder is
    // the answer.
    EXPECT_EQ(r.stdout_text, "");
    EXPECT_EQ(r.cwd, "C:\\");
    EXPECT_NE(r.stderr_text.find("cd: C:\\"), std::string::npos) << r.stderr_text;
}

TEST_F(ShellCommand, TildeIsTheHomeFolder) {
    // The terminal starts in "~"; pwd answers the folder it stands for.
    const char* saved = std::getenv("HOME");
    // The value is copied before setenv, which may invalidate the pointer; after that, the pointer
    // only tells whether HOME was set.
    const std::string old_home = saved ? saved : "";
    fs::create_directory(dir_ + "/my docs");
    ::setenv("HOME", dir_.c_str(), 1);
    ShellCommandResult home = run("echo init", "~");
    ShellCommandResult docs = run("true", "~/my docs");
    // The name is quoted in the script, so cd looks for a folder literally called "~nobody-here"
    // and fails.
    ShellCommandResult literal = run("true", "~nobody-here");
    if (saved) ::setenv("HOME", old_home.c_str(), 1);
    else ::unsetenv("HOME");
    EXPECT_EQ(home.stdout_text, "init");
    EXPECT_EQ(home.cwd, dir_);
    EXPECT_EQ(docs.cwd, dir_ + "/my docs");
    EXPECT_EQ(literal.cwd, "~nobody-here");
    EXPECT_NE(literal.stderr_text.find("~nobody-here"), std::string::npos) << literal.stderr_text;
}

TEST_F(ShellCommand, AFolderWithAQuoteInItsNameIsEntered) {
    const std::string folder = dir_ + "/it's";
    fs::create_directory(folder);
    // The relative path lands in the folder only if the shell really entered it.
    ShellCommandResult r = run("echo hi > marker", folder);
    EXPECT_EQ(r.cwd, folder);
    EXPECT_TRUE(fs::exists(folder + "/marker"));
}

TEST_F(ShellCommand, ASeparatorRunsTheRestEvenWhenTheCdFailed) {
    ShellCommandResult r = run("echo skipped; echo after", dir_ + "/missing");
    // The script reads as "cd … && echo skipped; echo after && pwd": the failed cd skips the first
    // echo, but the ";" starts a new list that runs in the folder the shell inherited.
    EXPECT_EQ(r.stdout_text, "after");
    // pwd then reports the program's own working folder.
    EXPECT_EQ(fs::canonical(r.cwd), fs::current_path());
    EXPECT_FALSE(r.stderr_text.empty());
}

// The dropped count and the kept text of a tail's answer.
std::pair<uint64_t, std::string> split_tail(const std::string& text) {
    // The header a shortened tail starts with; the number between the two parts is the dropped
    // byte count. Text without it counts as complete, so test output must not begin with the
    // opening part.
    const std::string open = "[… ", close = " bytes of earlier output dropped …]\n";
    if (!text.starts_with(open)) return {0, text};
    auto end = text.find(close);
    return {std::stoull(text.substr(open.size(), end - open.size())), text.substr(end + close.size())};
}

TEST(OutputTail, KeepsTheEndFromAWholeLineOrCharacter) {
    // In the third case the input is 11 + 7 = 18 bytes and the limit 16. The last 16 would start
    // inside the first line, so the rest of that line goes too: 11 dropped, 7 kept. In the UTF-8
    // case the cut at byte 3 of 6 falls inside the second character and moves on to byte 4.
    struct Case {
        std::vector<std::string> pieces;
        size_t limit;
        uint64_t dropped;
        std::string kept;
    } cases[] = {
        {{"short\n"}, 16, 0, "short\n"},
        {{"0123456789\n", "abcdef\n"}, 18, 0, "0123456789\nabcdef\n"},
        {{"0123456789\n", "abcdef\n"}, 16, 11, "abcdef\n"},       // the cut line goes whole
        {{"one\ntwo\nthree\nfour\n"}, 12, 8, "three\nfour\n"},
        {{"a", "b", "c\nlast line\n"}, 10, 4, "last line\n"},
        {{std::string(30, 'x')}, 10, 20, std::string(10, 'x')},
        // No line break to start at: a whole UTF-8 character ("é" is 2 bytes).
        {{"\xC3\xA9\xC3\xA9\xC3\xA9"}, 3, 4, "\xC3\xA9"},
    };
    for (auto& c : cases) {
        OutputTail tail(c.limit);
        for (auto& piece : c.pieces) tail.append(piece);
        auto [dropped, kept] = split_tail(std::move(tail).text());
        EXPECT_EQ(dropped, c.dropped) << c.pieces[0];
        EXPECT_EQ(kept, c.kept) << c.pieces[0];
    }
    // Far more than the limit, in many pieces: the memory stays bounded and
    // the count is exact.
    OutputTail tail(1000);
    // 100000 lines of 5 bytes make 500000. The limit of 1000 holds exactly 200 lines, so the cut
    // falls on a line start and 499000 bytes are dropped.
    for (int i = 0; i < 100000; ++i) tail.append("line\n");
    auto [dropped, kept] = split_tail(std::move(tail).text());
    EXPECT_EQ(kept, [] {
        std::string s;
        for (int i = 0; i < 200; ++i) s += "line\n";
        return s;
    }());
    EXPECT_EQ(dropped + kept.size(), 500000u);
}

TEST_F(ShellCommand, LargeOutputOnBothStreamsKeepsTheLastMegabyteOfEach) {
    // Standard error is filled first: a reader that waited for standard output
    // to end before reading standard error would never finish.
    const int lines = 750000;  // 3 MB on each stream
    // The ">&2" belongs to the first head alone, so the "err" lines go to standard error and the
    // "out" lines follow on standard output.
    const std::string command = "yes err | head -n " + std::to_string(lines) +
                                " >&2 && yes out | head -n " + std::to_string(lines);
    ShellCommandResult r = run(command, dir_);
    EXPECT_EQ(r.cwd, dir_) << "pwd's line at the very end is kept";
    auto [err_dropped, err_kept] = split_tail(r.stderr_text);
    // Standard error is passed on unchanged, so dropped and kept bytes add up to 750000 * 4 =
    // 3000000.
    EXPECT_EQ(err_dropped + err_kept.size(), size_t(lines) * 4);
    EXPECT_LE(err_kept.size(), kMaxShellOutput);
    // Lines are 4 bytes long, so dropping a cut line costs at most 3 bytes below the limit.
    EXPECT_GT(err_kept.size(), kMaxShellOutput - 4);
    EXPECT_TRUE(err_kept.starts_with("err\n"));
    EXPECT_EQ(err_kept.find_first_not_of("er\n"), std::string::npos);
    auto [out_dropped, out_kept] = split_tail(r.stdout_text);
    EXPECT_GT(out_dropped, 0u);
    EXPECT_LE(out_kept.size(), kMaxShellOutput);
    EXPECT_TRUE(out_kept.starts_with("out\n"));
    // The final line break is missing because pwd's line was taken off and the remaining lines
    // were joined again.
    EXPECT_TRUE(out_kept.ends_with("\nout"));
    EXPECT_EQ(out_kept.find_first_not_of("out\n"), std::string::npos);
}

TEST_F(ShellCommand, LeavesNoDescriptorOrChildBehind) {
    // Listing the folder opens a descriptor of its own, which is counted both before and after and
    // so cancels out.
    auto open_fds = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = open_fds();
    for (int i = 0; i < 20; ++i) run("echo " + std::to_string(i), dir_);
    (void)run_shell_command("true", dir_ + "/missing");
    EXPECT_EQ(open_fds(), before);
    errno = 0;
    // -1 with ECHILD means the process has no child left, running or waiting to be reaped. WNOHANG
    // keeps a leftover child from blocking the test.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(ShellCommand, ConcurrentCallsEachGetTheirOwnAnswer) {
    constexpr int kThreads = 8;
    // Sized up front, so each thread writes its own element without a lock and nothing moves; the
    // results are read after the joins.
    std::vector<ShellCommandResult> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        fs::create_directory(dir_ + "/d" + std::to_string(i));
        // i is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, i] {
            // The sleep makes the runs overlap, so mixed-up pipes or a shared working folder would
            // show in the answers.
            auto r = run_shell_command("sleep 0.1; echo " + std::to_string(i),
                                       dir_ + "/d" + std::to_string(i));
            if (r) results[size_t(i)] = *r;
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(results[size_t(i)].stdout_text, std::to_string(i));
        EXPECT_EQ(results[size_t(i)].cwd, dir_ + "/d" + std::to_string(i));
    }
}

TEST_F(ShellCommand, AShellThatCannotBeStartedIsAnError) {
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    ::setenv("PATH", dir_.c_str(), 1);  // an empty folder: no bash on the search path
    auto r = run_shell_command("echo hi", dir_);
    ::setenv("PATH", saved.c_str(), 1);
    // Checked after PATH is back, since a failed ASSERT leaves the test at once.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), os_error_text(ENOENT));
}

TEST_F(ShellCommand, ANulByteIsRefusedInsteadOfRunningPartOfTheCommand) {
    const std::string marker = dir_ + "/ran";
    // Cut at the NUL, the script would end after the touch and create the marker, so the missing
    // file shows that no part ran. The NUL is added as a one-character string because a "\0"
    // literal would append nothing.
    auto r = run_shell_command("touch '" + marker + "'" + std::string(1, '\0') + " && false", dir_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "The command or folder contains a NUL byte");
    EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace orvanta::app
