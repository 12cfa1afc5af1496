/*
 * Opens without waiting, then judges the descriptor rather than the path, so the file checked is
 * the file returned.
 */
#include "base/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "base/os_error.hpp"

namespace orvanta {

Result<UniqueFd> open_regular_file(const std::string& path, int flags, int* errnum, unsigned create_mode) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode_t(create_mode));
    } while (fd < 0 && errno == EINTR);
    // Set before the type checks: a FIFO opened for reading and then refused leaves 0 here.
    if (errnum) *errnum = fd < 0 ? errno : 0;
    if (fd < 0) {
        // A folder opened for writing fails here; one opened for reading gets as far as S_ISDIR.
        if (errno == EISDIR) return error(fmt::format("{} is a folder", path));
        return error(last_os_error());
    }
    // From here on each early return closes the descriptor.
    UniqueFd owned(fd);
    struct stat st{};
    if (::fstat(fd, &st) != 0) return error(last_os_error());
    if (S_ISDIR(st.st_mode)) return error(fmt::format("{} is a folder", path));
    if (!S_ISREG(st.st_mode)) return error(fmt::format("{} is not a regular file", path));
    int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) return error(last_os_error());
    return owned;
}

}  // namespace orvanta
