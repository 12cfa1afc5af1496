// X11 has no capture permission; synthetic input needs XTest; paths open
// through xdg-open in a detached grandchild.
#include "platform/permissions.hpp"

#include "platform/x11/xlib.hpp"
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/os_error.hpp"
#include "platform/x11/connection.hpp"

extern char** environ;

namespace orvanta::platform {

namespace {

x11::Connection& connection() {
    static x11::Connection c;
    return c;
}

// The executable `name` on PATH, or "" (errno set) when there is none.
std::string find_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    int last = ENOENT;
    while (true) {
        size_t colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        std::string candidate = std::string(dir.empty() ? "." : dir) + "/" + std::string(name);
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
            last = EACCES;
        }
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    errno = last;
    return "";
}

void write_errno(int fd, int e) {
    ssize_t n = write(fd, &e, sizeof e);
    (void)n;
}

}  // namespace

bool screen_capture_allowed() { return true; }

bool synthetic_input_available() {
    auto g = connection().acquire();
    if (!g.display) return false;
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    return XTestQueryExtension(g.display, &event_base, &error_base, &major, &minor);
}

Status open_path(const std::string& path) {
    const std::string program = find_on_path("xdg-open");
    if (program.empty()) return error(last_os_error());

    // Everything the children need is prepared here: between fork and exec
    // only async-signal-safe calls are allowed (other threads may hold locks).
    std::vector<char*> argv{const_cast<char*>("xdg-open"), const_cast<char*>(path.c_str()), nullptr};
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return error(last_os_error());

    pid_t child = fork();
    if (child < 0) {
        int e = errno;
        close(report[0]);
        close(report[1]);
        return error(os_error_text(e));
    }
    if (child == 0) {
        close(report[0]);
        pid_t grandchild = fork();
        if (grandchild < 0) {
            write_errno(report[1], errno);
            _exit(1);
        }
        if (grandchild == 0) {
            setsid();
            execve(program.c_str(), argv.data(), environ);
            write_errno(report[1], errno);  // exec failed; success closes the pipe
            _exit(127);
        }
        _exit(0);  // the grandchild is adopted by init, which reaps it
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // End of file without data: the grandchild reached exec.
    int e = 0;
    ssize_t n;
    while ((n = read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (n == ssize_t(sizeof e)) return error(os_error_text(e));
    return {};
}

}  // namespace orvanta::platform
