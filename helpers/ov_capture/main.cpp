// ov-capture: a stub. Screen capture happens inside the main program on this
// platform; this program only says so and fails. Arguments and standard input
// are ignored.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

int main() {
    static const char kNotice[] =
        "[ov-capture] Windows-only binary; capture handled in main process on this platform\n";
    // One write, so the line never interleaves with anything else. A closed
    // standard error loses the notice; the exit status still tells.
    ssize_t n;
    do {
        n = write(STDERR_FILENO, kNotice, sizeof kNotice - 1);
    } while (n < 0 && errno == EINTR);
    return EXIT_FAILURE;
}
