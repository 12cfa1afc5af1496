// "updater_log": one line per update step, appended to orvanta-updater.log in
// the temporary folder. Every failure is swallowed.
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "app/command_handlers.hpp"
#include "app/updater_log.hpp"
#include "base/regular_file.hpp"

namespace orvanta::app {

std::string temp_folder() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

std::string updater_log_line(int64_t seconds, const std::string& line) {
    return fmt::format("[{}] {}\n", seconds, line);
}

void append_updater_log(const std::string& line) {
    auto path = temp_folder() + "/orvanta-updater.log";
    // The temporary folder is shared: a FIFO there would hold the open (and
    // the main thread) until someone reads it, and a link would make the
    // program append to whatever file it points to. Both are left alone.
    auto file = open_regular_file(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW);
    if (!file) return;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    int64_t seconds = std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now).count());
    auto text = updater_log_line(seconds, line);
    ssize_t ignored = ::write(file->get(), text.data(), text.size());
    (void)ignored;
}

CommandReply cmd_updater_log(CommandContext&, const Args& a) {
    append_updater_log(a.text(0));
    return framework::null_reply();
}

}  // namespace orvanta::app
