#include "framework/atomic_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/os_error.hpp"

namespace orvanta::framework {

namespace {

Status write_all(int fd, std::string_view content) {
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return error(last_os_error());
        }
        p += n;
        left -= size_t(n);
    }
    return {};
}

}  // namespace

Status write_file_atomically(const std::filesystem::path& path, std::string_view content) {
    auto folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return error(fmt::format("{} (os error {})", ec.message(), ec.value()));

    auto temp = folder / fmt::format(".{}.tmp-{}", path.filename().string(), ::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return error(last_os_error());
    auto written = write_all(fd, content);
    if (written && ::fsync(fd) != 0) written = error(last_os_error());
    if (::close(fd) != 0 && written) written = error(last_os_error());
    if (!written) {
        ::unlink(temp.c_str());
        return written;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        auto failed = error(last_os_error());
        ::unlink(temp.c_str());
        return failed;
    }
    // Make the rename itself durable.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace orvanta::framework
