#include "framework/single_instance.hpp"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <list>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>
#include <glib-unix.h>
#include <glib.h>

#include "base/log.hpp"

namespace orvanta::framework {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kShowRequest = "show\n";
constexpr const char* kShownAnswer = "ok\n";
// How long a launch waits for the running program's answer (it may still be
// starting), and for the claim as a whole.
constexpr auto kAnswerWait = std::chrono::milliseconds(3000);
constexpr auto kClaimWait = std::chrono::milliseconds(6000);
// How long the running program keeps a peer that has not asked yet, and how
// many such peers it keeps at once (the oldest goes first).
constexpr guint kPeerWaitMs = 2000;
constexpr size_t kMaxPeers = 16;
constexpr size_t kMaxLine = 64;

int listening_fd = -1;
int lock_fd = -1;
std::function<void()>* activate_handler = nullptr;

std::string display_name() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(variable); value && *value) return value;
    return "none";
}

// The display as part of a file name.
std::string display_file_part() {
    std::string out;
    for (char ch : display_name()) out += std::isalnum(uint8_t(ch)) || ch == ':' || ch == '.' || ch == '-' ? ch : '_';
    return out;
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

// The address of a socket file; 0 when the path is too long for one.
socklen_t path_address(const fs::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof address.sun_path) return 0;
    std::memcpy(address.sun_path, text.data(), text.size());
    return socklen_t(offsetof(sockaddr_un, sun_path) + text.size() + 1);
}

// A folder (not a link) of this user's that nobody else may enter.
bool private_folder(const fs::path& folder, bool follow_link) {
    struct stat st;
    int got = follow_link ? ::stat(folder.c_str(), &st) : ::lstat(folder.c_str(), &st);
    return got == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::optional<fs::path> make_private(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!private_folder(folder, false)) return std::nullopt;
    return folder;
}

std::optional<unsigned> peer_uid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
    return unsigned(credentials.uid);
}

bool peer_is_this_user(int fd) { return peer_uid(fd) == unsigned(::getuid()); }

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

int left_ms(Clock::time_point end) {
    return int(std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()));
}

// The first line the peer sends before `end`, without its newline.
std::string read_line(int fd, Clock::time_point end) {
    std::string line;
    while (line.size() < kMaxLine) {
        int left = left_ms(end);
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char c;
        ssize_t n = ::recv(fd, &c, 1, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0 || c == '\n') break;
        line += c;
    }
    return line;
}

enum class Asked { Answered, NoAnswer, Foreign };

// Asks the program listening at the address to come forward. The connection
// never blocks (a listener that never accepts has a full queue: refused at
// once), and the answer is waited for only so long.
Asked ask_running_instance(const sockaddr_un& address, socklen_t length) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Asked::NoAnswer;
    Asked asked = Asked::NoAnswer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        auto uid = peer_uid(fd);
        if (uid && *uid != unsigned(::getuid())) {
            write_stderr(fmt::format("[app] this display's instance name is held by a process of user {}\n", *uid));
            asked = Asked::Foreign;
        } else if (uid && write_all(fd, kShowRequest) && read_line(fd, Clock::now() + kAnswerWait) == "ok") {
            asked = Asked::Answered;
        }
    }
    ::close(fd);
    return asked;
}

// In the private folder: whoever holds the lock is the instance; its socket
// beside the lock is the way to it. A socket file left by an instance that
// ended is replaced; one of a process that never answers is never waited on.
// This display's lock and socket in the instance folder: `stem`.lock, .sock.
std::string instance_stem() { return "instance-" + display_file_part(); }

// Whether this display's socket in the folder has a path short enough for a
// socket address (a deep $XDG_RUNTIME_DIR or $TMPDIR may not).
bool socket_fits(const fs::path& folder) {
    sockaddr_un address;
    return path_address(folder / (instance_stem() + ".sock"), address) != 0;
}

InstanceClaim claim_in_folder(const fs::path& folder) {
    auto stem = instance_stem();
    auto lock_path = folder / (stem + ".lock");
    sockaddr_un address;
    socklen_t length = path_address(folder / (stem + ".sock"), address);
    if (length == 0) return InstanceClaim::Unavailable;
    auto end = Clock::now() + kClaimWait;
    for (;;) {
        int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return InstanceClaim::Unavailable;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lock_fd = fd;
            ::unlink(address.sun_path);
            int socket_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (socket_fd < 0) return InstanceClaim::Unavailable;
            if (::bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                ::listen(socket_fd, 16) == 0)
                return listening_fd = socket_fd, InstanceClaim::Claimed;
            ::close(socket_fd);
            return InstanceClaim::Unavailable;
        }
        ::close(fd);
        // The running one may hold the lock a moment before it listens.
        if (ask_running_instance(address, length) == Asked::Answered) return InstanceClaim::RunningElsewhere;
        if (Clock::now() >= end) return InstanceClaim::Unavailable;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Without a private folder: the abstract name, which anyone may take first.
InstanceClaim claim_abstract(const std::string& identifier) {
    sockaddr_un address;
    socklen_t length = abstract_address(single_instance_name(identifier, ::getuid(), display_name()), address);
    auto end = Clock::now() + kClaimWait;
    for (;;) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return InstanceClaim::Unavailable;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            if (::listen(fd, 16) == 0) return listening_fd = fd, InstanceClaim::Claimed;
            ::close(fd);
            return InstanceClaim::Unavailable;
        }
        int failure = errno;
        ::close(fd);
        if (failure != EADDRINUSE) return InstanceClaim::Unavailable;
        switch (ask_running_instance(address, length)) {
            case Asked::Answered: return InstanceClaim::RunningElsewhere;
            case Asked::Foreign: return InstanceClaim::Unavailable;
            case Asked::NoAnswer: break;
        }
        if (Clock::now() >= end) return InstanceClaim::Unavailable;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// ---- serving later launches ------------------------------------------------

// A later launch's connection: read only when it has sent something, never
// waited on.
struct Peer {
    int fd = -1;
    std::string line;
    guint watch = 0;
    guint timer = 0;
};
std::list<Peer*> peers;

void drop(Peer* peer) {
    if (peer->watch) g_source_remove(peer->watch);
    if (peer->timer) g_source_remove(peer->timer);
    ::close(peer->fd);
    peers.remove(peer);
    delete peer;
}

gboolean on_peer_timeout(gpointer data) {
    auto* peer = static_cast<Peer*>(data);
    peer->timer = 0;  // this source ends with the return
    drop(peer);
    return G_SOURCE_REMOVE;
}

gboolean on_peer_input(gint, GIOCondition, gpointer data) {
    auto* peer = static_cast<Peer*>(data);
    char buffer[kMaxLine];
    ssize_t n = ::recv(peer->fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return G_SOURCE_CONTINUE;
    if (n > 0) {
        peer->line.append(buffer, size_t(n));
        auto newline = peer->line.find('\n');
        if (newline == std::string::npos && peer->line.size() < kMaxLine) return G_SOURCE_CONTINUE;
        if (newline != std::string::npos && peer->line.compare(0, newline, "show") == 0) {
            write_stderr("[app] another launch asked for the running panel: brought forward\n");
            if (activate_handler && *activate_handler) (*activate_handler)();
            (void)write_all(peer->fd, kShownAnswer);
        }
    }
    peer->watch = 0;  // this source ends with the return
    drop(peer);
    return G_SOURCE_REMOVE;
}

gboolean on_connection(gint fd, GIOCondition, gpointer) {
    int accepted = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (accepted < 0) return G_SOURCE_CONTINUE;
    // Only this user's launches may ask.
    if (!peer_is_this_user(accepted)) {
        ::close(accepted);
        return G_SOURCE_CONTINUE;
    }
    if (peers.size() >= kMaxPeers) drop(peers.front());
    auto* peer = new Peer{accepted};
    peer->watch = g_unix_fd_add(accepted, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_peer_input, peer);
    peer->timer = g_timeout_add(kPeerWaitMs, on_peer_timeout, peer);
    peers.push_back(peer);
    return G_SOURCE_CONTINUE;
}

}  // namespace

std::string single_instance_name(const std::string& identifier, unsigned uid, const std::string& display) {
    return fmt::format("{}/{}/{}", identifier, uid, display);
}

std::optional<fs::path> single_instance_folder(const std::string& identifier) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        fs::path folder = fs::path(runtime) / identifier;
        if (socket_fits(folder) && private_folder(runtime, true))
            if (auto made = make_private(folder)) return made;
    }
    // The temporary folder; /tmp when a socket there would have too long a path.
    const char* tmp = std::getenv("TMPDIR");
    auto leaf = fmt::format("{}-{}", identifier, ::getuid());
    for (fs::path base : {tmp && tmp[0] == '/' ? fs::path(tmp) : fs::path("/tmp"), fs::path("/tmp")})
        if (socket_fits(base / leaf)) return make_private(base / leaf);
    return std::nullopt;
}

InstanceClaim claim_single_instance(const std::string& identifier) {
    if (auto folder = single_instance_folder(identifier)) return claim_in_folder(*folder);
    write_stderr("[app] no private folder for this display's instance: using its abstract name\n");
    return claim_abstract(identifier);
}

void serve_single_instance(std::function<void()> on_activate) {
    if (listening_fd < 0) return;
    activate_handler = new std::function<void()>(std::move(on_activate));
    g_unix_fd_add(listening_fd, G_IO_IN, on_connection, nullptr);
}

}  // namespace orvanta::framework
