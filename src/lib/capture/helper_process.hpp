// Running the scroll-event helper: once per call (stdin empty, stdout
// discarded, stderr collected, always waited for), or as one session kept
// for many calls (a scroll capture's steps).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace orvanta::capture {

struct HelperRun {
    std::string stderr_text;
    int wait_status = 0;  // as waitpid reports it
};

// Fails with the system error's text when the program cannot be started.
Result<HelperRun> run_helper(const std::string& path, const std::vector<std::string>& args);

// The helper started with `--session`: it reads runs from its standard
// input, one a line, and answers each with one line once its events have
// reached the X server. Saves starting a process for every step.
class HelperSession {
public:
    // Fails with the system error's text when the program cannot be started.
    static Result<HelperSession> start(const std::string& path);

    HelperSession(HelperSession&& other) noexcept;
    HelperSession& operator=(HelperSession&&) = delete;
    ~HelperSession();

    // Sends one run's arguments and waits for its answer line (without the
    // newline). Fails when the helper is gone or does not answer in time;
    // its exit status and standard error are then in the error text, and
    // the session is over (alive() is false).
    Result<std::string> run(const std::vector<std::string>& args);
    bool alive() const { return pid_ > 0; }

private:
    HelperSession(pid_t pid, UniqueFd socket, UniqueFd errors)
        : pid_(pid), socket_(std::move(socket)), errors_(std::move(errors)) {}
    // Ends the helper (it ends at the end of its input; killed when it does
    // not in time) and answers how it exited and what it wrote on its
    // standard error.
    std::string end(bool kill_now);

    pid_t pid_ = -1;
    UniqueFd socket_;      // its standard input and output
    UniqueFd errors_;      // its standard error
    std::string pending_;  // what the helper wrote beyond the last answer
};

}  // namespace orvanta::capture
