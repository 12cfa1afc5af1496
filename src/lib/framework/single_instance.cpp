#include "framework/single_instance.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>
#include <glib-unix.h>
#include <glib.h>

#include "base/log.hpp"

namespace orvanta::framework {

namespace {

constexpr const char* kShowRequest = "show\n";
constexpr const char* kShownAnswer = "ok\n";
constexpr int kAnswerWaitMs = 3000;

int listening_fd = -1;
std::function<void()>* activate_handler = nullptr;

std::string display_name() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(variable); value && *value) return value;
    return "none";
}

// An abstract address: a NUL, then the name (no file, no permissions of its
// own; gone when the last socket bound to it closes).
socklen_t abstract_address(const std::string& name, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
}

bool peer_is_this_user(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::getuid();
}

bool write_all(int fd, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t n = ::send(fd, text, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text += n;
        left -= size_t(n);
    }
    return true;
}

// The first line the peer sends within the wait, without its newline.
std::string read_line(int fd, int wait_ms) {
    std::string line;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (line.size() < 64) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char c;
        ssize_t n = ::recv(fd, &c, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        line += c;
    }
    return line;
}

// Asks the program listening on the name to come forward. True when one of
// this user's programs answered.
bool ask_running_instance(const sockaddr_un& address, socklen_t length) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && peer_is_this_user(fd) &&
                    write_all(fd, kShowRequest) && read_line(fd, kAnswerWaitMs) == "ok";
    ::close(fd);
    return answered;
}

gboolean on_connection(gint fd, GIOCondition, gpointer) {
    int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) return G_SOURCE_CONTINUE;
    // Only this user's launches may ask; a short wait keeps the loop free of
    // a peer that sends nothing.
    if (peer_is_this_user(peer) && read_line(peer, 200) == "show") {
        write_stderr("[app] another launch asked for the running panel: brought forward\n");
        if (activate_handler && *activate_handler) (*activate_handler)();
        (void)write_all(peer, kShownAnswer);
    }
    ::close(peer);
    return G_SOURCE_CONTINUE;
}

}  // namespace

std::string single_instance_name(const std::string& identifier, unsigned uid, const std::string& display) {
    return fmt::format("{}/{}/{}", identifier, uid, display);
}

InstanceClaim claim_single_instance(const std::string& identifier) {
    sockaddr_un address;
    socklen_t length = abstract_address(single_instance_name(identifier, ::getuid(), display_name()), address);
    // A program that is just starting or ending may hold the name without
    // answering yet: a few rounds before giving up.
    for (int round = 0; round < 10; ++round) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return InstanceClaim::Unavailable;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(fd, 8) == 0) {
            listening_fd = fd;
            return InstanceClaim::Claimed;
        }
        int failure = errno;
        ::close(fd);
        if (failure != EADDRINUSE) return InstanceClaim::Unavailable;
        if (ask_running_instance(address, length)) return InstanceClaim::RunningElsewhere;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return InstanceClaim::Unavailable;
}

void serve_single_instance(std::function<void()> on_activate) {
    if (listening_fd < 0) return;
    activate_handler = new std::function<void()>(std::move(on_activate));
    g_unix_fd_add(listening_fd, G_IO_IN, on_connection, nullptr);
}

}  // namespace orvanta::framework
