#include "base/log.hpp"

#include <cerrno>
#include <unistd.h>

namespace orvanta {

namespace {
StderrSink sink = nullptr;
}

void set_stderr_sink(StderrSink to) { sink = to; }

void write_stderr(std::string_view text) {
    if (sink) return sink(text);
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // standard error is gone; nothing sensible is left to do
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace orvanta
