// The terminal's command runner: runs one command line in a fresh bash that
// starts in a given folder, and answers what it printed and the folder the
// shell ended in (reported by a trailing pwd). Blocks until the shell ends,
// with no time limit, so callers run it off the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace orvanta::app {

struct ShellCommandResult {
    std::string stdout_text;  // lines before the last one, joined with "\n"
    std::string stderr_text;  // the whole standard error, unchanged
    std::string cwd;          // the last line, trimmed; the given folder when there is none
};

// Runs `cd '{cwd}' && {command} && pwd` with `bash -c` ("~" is the home
// folder). Standard input is empty; output that is not UTF-8 is replaced
// with U+FFFD. Of each output only the last kMaxShellOutput bytes are kept
// (see OutputTail). The command's exit status is not reported. Fails only
// when the shell cannot be started or its output cannot be read.
Result<ShellCommandResult> run_shell_command(const std::string& command, const std::string& cwd);

// --- Helpers, exposed for tests -------------------------------------------

// How much of each output a command keeps: a panel terminal shows the end.
inline constexpr size_t kMaxShellOutput = size_t(1) << 20;

// The end of an output of any length, in bounded memory. Once something was
// dropped, the text starts at a whole line (or character) after the line
// "[… {n} bytes of earlier output dropped …]"; pwd's line at the end is kept.
class OutputTail {
public:
    explicit OutputTail(size_t limit = kMaxShellOutput) : limit_(limit) {}
    void append(std::string_view bytes);
    std::string text() &&;

private:
    void drop_front(size_t n);

    size_t limit_;
    std::string kept_;
    uint64_t dropped_ = 0;
    bool cut_after_line_ = false;  // the last byte dropped ended a line
};

// The script bash runs: the folder single-quoted ("'" written as "'\''"),
// except a leading "~" of "~" or "~/…", left for bash to expand to the home
// folder.
std::string shell_script(const std::string& command, const std::string& cwd);

// Lines split at "\n"; a "\r" before the "\n" is dropped; a final line ending
// starts no extra line.
std::vector<std::string_view> split_lines(std::string_view text);

// The answer for the shell's decoded output: the last line of standard output
// is the folder pwd printed.
ShellCommandResult shell_result(std::string_view out, std::string stderr_text,
                                const std::string& cwd);

}  // namespace orvanta::app
