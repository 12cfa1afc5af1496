#include "app/session_bus.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/log.hpp"

namespace orvanta::app {

namespace {

// The bus this program started, by pid (kept across a restart by exec).
constexpr const char* kOwnBusPid = "ORVANTA_SESSION_BUS_PID";

// Parent of a process, or 0 when it is gone.
pid_t parent_of(pid_t pid) {
    std::ifstream in(fmt::format("/proc/{}/stat", pid));
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = stat.rfind(')');
    char state = 0;
    int ppid = 0;
    if (close == std::string::npos || std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2 ||
        state == 'Z')
        return 0;
    return ppid;
}

// Where GLib would find a session bus: the address in the environment, or
// the socket "bus" in XDG_RUNTIME_DIR. An address this program set for a bus
// of its own counts only while that bus is still its child (a restart by
// exec keeps it; one from a process that has ended does not).
bool session_bus_known() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) {
        const char* own = std::getenv(kOwnBusPid);
        if (!own) return true;
        if (parent_of(pid_t(std::atoi(own))) == ::getpid()) return true;
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::unsetenv(kOwnBusPid);
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st{};
    return runtime && *runtime && ::stat(fmt::format("{}/bus", runtime).c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
           st.st_uid == ::getuid();
}

}  // namespace

void start_session_bus_if_missing() {
    if (session_bus_known()) return;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid_t parent = ::getpid();
    pid_t child = ::fork();
    if (child < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    if (child == 0) {
        // Ends when this program ends, however it ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(1);
        // The daemon prints its address on a copy of the write end that
        // stays open across exec.
        int fd = ::dup(out[1]);
        if (fd < 0) ::_exit(127);
        char print[32];
        std::snprintf(print, sizeof print, "--print-address=%d", fd);
        ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--syslog-only", print, nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    // The daemon writes its address once it listens; an exec that failed
    // closes the pipe without a word.
    std::string address;
    pollfd wait{out[0], POLLIN, 0};
    char buffer[512];
    while (address.find('\n') == std::string::npos && ::poll(&wait, 1, 10000) > 0) {
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        address.append(buffer, size_t(n));
    }
    ::close(out[0]);
    if (auto end = address.find('\n'); end != std::string::npos && end > 0) {
        address.resize(end);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        ::setenv(kOwnBusPid, std::to_string(child).c_str(), 1);
        log_line("[app] no D-Bus session bus: started one for this program's life");
        return;
    }
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    log_line("[app] no D-Bus session bus, and dbus-daemon could not be started");
}

}  // namespace orvanta::app
