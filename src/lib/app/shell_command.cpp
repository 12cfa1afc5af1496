#include "app/shell_command.hpp"

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/os_error.hpp"
#include "base/unicode_text.hpp"

extern char** environ;

namespace orvanta::app {

using orvanta::trim_white_space;
using orvanta::utf8_lossy;

namespace {

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A close-on-exec pipe whose ends lie above the standard descriptors, so the
// child's dup2 onto 0, 1 and 2 can never clobber one of them.
int make_pipe(int ends[2]) {
    if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
    for (int i = 0; i < 2; ++i) {
        if (ends[i] > STDERR_FILENO) continue;
        int moved = ::fcntl(ends[i], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (moved < 0) {
            int err = errno;
            close_fd(ends[0]);
            close_fd(ends[1]);
            return err;
        }
        ::close(ends[i]);
        ends[i] = moved;
    }
    return 0;
}

// Owns the spawn attributes and file actions for one child.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attr_);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Standard input from /dev/null, output and errors into the pipes, and
    // a clean signal state (nothing blocked, nothing ignored).
    int prepare(int out_fd, int err_fd) {
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        const int flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        for (int e : {posix_spawn_file_actions_adddup2(&actions_, out_fd, STDOUT_FILENO),
                      posix_spawn_file_actions_adddup2(&actions_, err_fd, STDERR_FILENO),
                      posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null",
                                                       O_RDONLY, 0),
                      posix_spawnattr_setsigmask(&attr_, &none),
                      posix_spawnattr_setsigdefault(&attr_, &all),
                      posix_spawnattr_setflags(&attr_, flags)}) {
            if (e != 0) return e;
        }
        return 0;
    }

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attr() const { return &attr_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

// Reads both pipes to their ends at the same time, so a child that fills one
// while we wait on the other never stalls. Answers 0 or the errno.
int drain(int out_fd, int err_fd, OutputTail& out, OutputTail& err) {
    std::array<pollfd, 2> fds{{{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}}};
    std::array<OutputTail*, 2> sinks{&out, &err};
    std::array<char, 65536> buffer;
    int open_count = 2;
    while (open_count > 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n > 0) {
                sinks[i]->append({buffer.data(), size_t(n)});
            } else if (n == 0) {
                fds[i].fd = -1;  // poll skips negative descriptors
                --open_count;
            } else if (errno != EINTR && errno != EAGAIN) {
                return errno;
            }
        }
    }
    return 0;
}

void reap(pid_t pid) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

void OutputTail::append(std::string_view bytes) {
    kept_.append(bytes);
    // Trimmed in large steps, so the copying stays linear in the output.
    if (kept_.size() > 2 * limit_) drop_front(kept_.size() - limit_);
}

void OutputTail::drop_front(size_t n) {
    cut_after_line_ = kept_[n - 1] == '\n';
    kept_.erase(0, n);
    dropped_ += n;
}

std::string OutputTail::text() && {
    if (kept_.size() > limit_) drop_front(kept_.size() - limit_);
    if (dropped_ == 0) return std::move(kept_);
    // Start at a whole line when there is one, else at a whole character.
    size_t start = 0;
    if (!cut_after_line_) {
        start = kept_.find('\n');
        if (start != std::string::npos && start + 1 < kept_.size()) {
            start += 1;
        } else {
            start = 0;
            while (start < kept_.size() && (uint8_t(kept_[start]) & 0xC0) == 0x80) ++start;
        }
    }
    dropped_ += start;
    return fmt::format("[… {} bytes of earlier output dropped …]\n", dropped_) + kept_.substr(start);
}

std::string shell_script(const std::string& command, const std::string& cwd) {
    auto quoted = [](std::string_view text) {
        std::string out = "'";
        for (char c : text) {
            if (c == '\'') {
                out += "'\\''";
            } else {
                out.push_back(c);
            }
        }
        return out + "'";
    };
    // "~" and "~/…" name the home folder: bash expands a tilde only when
    // nothing up to the first slash is quoted.
    std::string folder;
    if (cwd == "~") {
        folder = "~";
    } else if (cwd.starts_with("~/")) {
        folder = "~/" + quoted(std::string_view(cwd).substr(2));
    } else {
        folder = quoted(cwd);
    }
    return fmt::format("cd {} && {} && pwd", folder, command);
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (nl == std::string_view::npos) {
            text = {};
        } else {
            text.remove_prefix(nl + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        }
        lines.push_back(line);
    }
    return lines;
}

ShellCommandResult shell_result(std::string_view out, std::string stderr_text,
                                const std::string& cwd) {
    ShellCommandResult result{{}, std::move(stderr_text), cwd};
    auto lines = split_lines(out);
    if (lines.empty()) return result;
    result.cwd = std::string(trim_white_space(lines.back()));
    lines.pop_back();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) result.stdout_text.push_back('\n');
        result.stdout_text.append(lines[i]);
    }
    return result;
}

Result<ShellCommandResult> run_shell_command(const std::string& command, const std::string& cwd) {
    // A NUL byte would cut the script short and run only part of it.
    if (command.find('\0') != std::string::npos || cwd.find('\0') != std::string::npos) {
        return error("The command or folder contains a NUL byte");
    }
    const std::string script = shell_script(command, cwd);
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    if (int e = make_pipe(out_pipe)) return error(os_error_text(e));
    if (int e = make_pipe(err_pipe)) {
        close_fd(out_pipe[0]);
        close_fd(out_pipe[1]);
        return error(os_error_text(e));
    }
    auto close_all = [&] {
        for (int* fd : {&out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1]}) close_fd(*fd);
    };

    pid_t pid = -1;
    {
        SpawnSetup setup;
        int e = setup.prepare(out_pipe[1], err_pipe[1]);
        if (e == 0) {
            char arg0[] = "bash";
            char arg1[] = "-c";
            char* argv[] = {arg0, arg1, const_cast<char*>(script.c_str()), nullptr};
            e = ::posix_spawnp(&pid, "bash", setup.actions(), setup.attr(), argv, environ);
        }
        if (e != 0) {
            close_all();
            return error(os_error_text(e));
        }
    }
    // Only the child may hold the write ends, so its exit ends the reads.
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);

    OutputTail out, err;
    int read_error = drain(out_pipe[0], err_pipe[0], out, err);
    close_all();  // a child still writing now gets EPIPE and ends
    reap(pid);
    if (read_error != 0) return error(os_error_text(read_error));
    return shell_result(utf8_lossy(std::move(out).text()), utf8_lossy(std::move(err).text()), cwd);
}

}  // namespace orvanta::app
