// Running helper programs from tests: arguments as given, standard output
// and error collected separately, optionally standard input closed, and a
// callback that keeps the caller's event loop going while the child runs.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

// Starts programs found through PATH and either collects their output or leaves them running. Both
// ways go through spawn_child, which wires the three standard streams and returns a pid or -1.
// run_child then drains both pipes in one loop, so a child filling one of them cannot block while
// the other is read, and reaps the child once both have ended. BackgroundChild keeps the pid
// instead and reaps it in stop().
extern char** environ;

namespace orvanta::test {

struct ChildResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

enum class Stdin { null, closed };

inline pid_t spawn_child(const std::vector<std::string>& args, Stdin in, int out_fd, int err_fd) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (in == Stdin::closed)
        posix_spawn_file_actions_addclose(&fa, 0);
    else
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // The copy made by dup2 loses close-on-exec, so the child keeps 1 and 2 while the O_CLOEXEC
    // originals close at exec. A negative descriptor leaves that stream inherited.
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
    if (err_fd >= 0) posix_spawn_file_actions_adddup2(&fa, err_fd, 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

inline ChildResult run_child(const std::vector<std::string>& args, Stdin in = Stdin::null,
                             const std::function<void()>& pump = {}) {
    ChildResult r;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return r;
    pid_t pid = spawn_child(args, in, out[1], err[1]);
    // The parent's write ends must go, or the reads below would never see end of file.
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(out[0]);
        close(err[0]);
        return r;
    }
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_fds = 2;
    while (open_fds > 0) {
        if (pump) pump();
        // With a pump the wait is at most 5 ms, so the caller's events are still served while the
        // child is silent.
        if (poll(fds, 2, pump ? 5 : 1000) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, size_t(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, which retires this pipe while the other is
                // still read.
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit code of 3 gives 3; death by a signal gives -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A child that keeps running until stop() (or destruction), output discarded.
class BackgroundChild {
public:
    explicit BackgroundChild(const std::vector<std::string>& args) {
        int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        pid_ = spawn_child(args, Stdin::null, devnull, devnull);
        close(devnull);
    }
    ~BackgroundChild() { stop(); }
    BackgroundChild(const BackgroundChild&) = delete;
    BackgroundChild& operator=(const BackgroundChild&) = delete;
    bool started() const { return pid_ > 0; }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        // Makes a second stop(), such as the destructor's, do nothing rather than signal a pid
        // that may have been reused.
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

}  // namespace orvanta::test
