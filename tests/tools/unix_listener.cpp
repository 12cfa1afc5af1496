// A unix socket listener that never accepts: what a stuck program, or another
// user's, leaves on a name. Binds the socket file `path` (or, with
// --abstract, the abstract name), listens, prints "listening" and then sleeps
// until it is ended.
//
//   unix_listener [--abstract] <path or name>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char** argv) {
    bool abstract = argc == 3 && std::string(argv[1]) == "--abstract";
    if (argc != (abstract ? 3 : 2)) {
        std::fprintf(stderr, "usage: unix_listener [--abstract] <path or name>\n");
        return 2;
    }
    std::string name = argv[argc - 1];
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    size_t offset = abstract ? 1 : 0;
    if (name.size() + offset >= sizeof address.sun_path) return 2;
    std::memcpy(address.sun_path + offset, name.data(), name.size());
    auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + name.size() + (abstract ? 0 : 1));
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 1) != 0) {
        std::perror("unix_listener");
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    for (;;) pause();
}
