#include "base/os_error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace orvanta {

std::string os_error_text(int errnum) {
    char buf[256];
    // GNU strerror_r returns the message, which may or may not live in buf.
    const char* msg = strerror_r(errnum, buf, sizeof buf);
    return fmt::format("{} (os error {})", msg, errnum);
}

std::string last_os_error() { return os_error_text(errno); }

}  // namespace orvanta
