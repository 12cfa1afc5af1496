// The terminal's command runner: runs one command line in a fresh bash that
// starts in a given folder, and answers what it printed and the folder the
// shell ended in (reported by a trailing pwd). Blocks until the shell ends,
// with no time limit, so callers run it off the main thread.
#pragma once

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

// Runs `cd '{cwd}' && {command} && pwd` with `bash -c`. Standard input is
// empty; output that is not UTF-8 is replaced with U+FFFD. The command's exit
// status is not reported. Fails only when the shell cannot be started or its
// output cannot be read.
Result<ShellCommandResult> run_shell_command(const std::string& command, const std::string& cwd);

// --- Helpers, exposed for tests -------------------------------------------

// The script bash runs: the folder single-quoted ("'" written as "'\''").
std::string shell_script(const std::string& command, const std::string& cwd);

// Lines split at "\n"; a "\r" before the "\n" is dropped; a final line ending
// starts no extra line.
std::vector<std::string_view> split_lines(std::string_view text);

// The answer for the shell's decoded output: the last line of standard output
// is the folder pwd printed.
ShellCommandResult shell_result(std::string_view out, std::string stderr_text,
                                const std::string& cwd);

}  // namespace orvanta::app
