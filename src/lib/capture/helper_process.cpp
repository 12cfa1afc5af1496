/*
 * Starts a helper program as a child process and reports how it went, either for a single run or
 * for a session that takes many commands. The single run collects the child's standard error until
 * it closes, then its wait status. A session sends each command as one line over a socket and
 * reads one line back, keeping surplus bytes for the next answer. When sending or receiving fails,
 * or the answer is late, the session is ended, the child reaped and its last words turned into the
 * error text.
 */
#include "capture/helper_process.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "base/os_error.hpp"

// POSIX has programs declare this themselves; both spawns pass it on, so the child gets this
// process's environment.
extern char** environ;

namespace orvanta::capture {

namespace {

using Clock = std::chrono::steady_clock;

// A session's run waits this long for its answer (a few clicks 15 ms
// apart take well under a second; a stalled X server does not answer).
constexpr auto kAnswerWithin = std::chrono::seconds(10);
// After the end of its input the helper gets this long to exit.
constexpr auto kExitWithin = std::chrono::milliseconds(500);

// The argument vector points into `path` and `args`: both must outlive it,
// so temporaries are refused.
std::vector<char*> argv_of(const std::string& path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The program's own path goes first, as argv[0]. The casts only satisfy posix_spawn's
    // signature, which does not write to the strings.
    argv.push_back(const_cast<char*>(path.c_str()));
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}
std::vector<char*> argv_of(const std::string& path, std::vector<std::string>&& args) = delete;

// Expects the status of a child that has ended. A child killed by SIGKILL gives "signal 9", one
// that returned 3 gives "status 3".
std::string status_text(int status) {
    if (WIFSIGNALED(status)) return fmt::format("signal {}", WTERMSIG(status));
    return fmt::format("status {}", WEXITSTATUS(status));
}

}  // namespace

Result<HelperRun> run_helper(const std::string& path, const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return error(last_os_error());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The duplicate lacks the close-on-exec flag, so standard error survives the exec while both
    // original pipe ends close in the child.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);

    auto argv = argv_of(path, args);
    pid_t pid;
    // posix_spawn returns the error number instead of setting errno, hence os_error_text(failed)
    // below.
    int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, the read loop below would never see the end of the
    // pipe.
    close(pipe_fds[1]);
    if (failed) {
        close(pipe_fds[0]);
        return error(os_error_text(failed));
    }
    HelperRun run;
    char buffer[4096];
    // Drained before waiting: a child that fills the pipe blocks until someone reads, so waiting
    // first could hang both sides.
    for (;;) {
        ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n > 0) run.stderr_text.append(buffer, size_t(n));
        else if (n == 0 || errno != EINTR) break;
    }
    close(pipe_fds[0]);
    while (waitpid(pid, &run.wait_status, 0) < 0 && errno == EINTR) {
    }
    return run;
}

Result<HelperSession> HelperSession::start(const std::string& path) {
    // One socket for the helper's input and its answers (sends on it never
    // raise SIGPIPE when the helper is gone), a pipe for its errors.
    int fds[2], err[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return error(last_os_error());
    UniqueFd ours(fds[0]), theirs(fds[1]);
    if (pipe2(err, O_CLOEXEC) != 0) return error(last_os_error());
    UniqueFd errors(err[0]), their_errors(err[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, their_errors.get(), STDERR_FILENO);
    // A named vector, because argv_of keeps pointers into it and refuses temporaries.
    const std::vector<std::string> args{"--session"};
    auto argv = argv_of(path, args);
    pid_t pid;
    int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return error(os_error_text(failed));
    return HelperSession(pid, std::move(ours), std::move(errors));
}

// The source is left with pid -1, as after end(), so the child has one owner to reap it.
HelperSession::HelperSession(HelperSession&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      socket_(std::move(other.socket_)),
      errors_(std::move(other.errors_)),
      pending_(std::move(other.pending_)) {}

// May block for up to kExitWithin while the helper finishes, after which it is killed.
HelperSession::~HelperSession() {
    if (alive()) (void)end(false);
}

Result<std::string> HelperSession::run(const std::vector<std::string>& args) {
    if (!alive()) return error("the helper session is over");
    std::string line;
    // Joined by single spaces and closed by a newline: {"a", "b"} is sent as "a b\n". An argument
    // must hold no newline, since that would end the command early.
    for (auto& a : args) line += (line.empty() ? "" : " ") + a;
    line += '\n';
    for (std::string_view rest = line; !rest.empty();) {
        ssize_t n = send(socket_.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A helper that has ended says so by how it ended, sent to or not.
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) return error(end(false));
        if (n <= 0) return error(fmt::format("cannot send to it: {}; {}", last_os_error(), end(true)));
        // send may take only part of the line; the rest goes out on the next pass.
        rest.remove_prefix(size_t(n));
    }
    // One deadline for the whole answer, so a helper trickling bytes without a newline cannot
    // extend it.
    const auto until = Clock::now() + kAnswerWithin;
    char buffer[4096];
    for (;;) {
        // Looked at before polling, since an earlier recv may have brought more than one line.
        // With "ok\nne" pending, "ok" is returned and "ne" stays.
        if (auto eol = pending_.find('\n'); eol != std::string::npos) {
            std::string answer = pending_.substr(0, eol);
            pending_.erase(0, eol + 1);
            return answer;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        // Killed at once: a late answer would otherwise be taken for that of the next command.
        if (left <= 0) return error(fmt::format("no answer in {} s; {}", kAnswerWithin.count(), end(true)));
        pollfd p{socket_.get(), POLLIN, 0};
        int ready = poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        // On a timeout the loop goes round again, and the check of the time left reports it.
        if (ready <= 0) continue;
        ssize_t n = recv(socket_.get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return error(end(false));
        pending_.append(buffer, size_t(n));
    }
}

// Reaps the child, closes both descriptors and returns a sentence on how it ended. With kill_now
// the grace period is skipped.
std::string HelperSession::end(bool kill_now) {
    // The end of its input ends the helper.
    (void)shutdown(socket_.get(), SHUT_WR);
    int status = 0;
    bool exited = false;
    const auto until = Clock::now() + kExitWithin;
    while (!kill_now) {
        // WNOHANG returns 0 while the child still runs, so the loop can watch its deadline between
        // short sleeps.
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exited = true;
            break;
        }
        if (r < 0 && errno != EINTR) break;
        if (Clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!exited) {
        kill(pid_, SIGKILL);
        // Even a killed child stays a zombie until it is waited for; this also fills in the status
        // reported below.
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
    socket_.close();
    pending_.clear();
    // What it wrote on its standard error (it has exited: all of it is there).
    std::string said;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(errors_.get(), buffer, sizeof buffer);
        if (n > 0) said.append(buffer, size_t(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;
    }
    errors_.close();
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
    return said.empty() ? fmt::format("it ended with {}", status_text(status))
                        : fmt::format("it ended with {}: {}", status_text(status), said);
}

}  // namespace orvanta::capture
