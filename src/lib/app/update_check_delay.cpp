// "update_check_delay": how long the panel waits after it starts before its
// update check, when ORVANTA_UPDATE_CHECK_DELAY_MS says so (tests shorten
// the front end's own 8 s with it); null otherwise, and for a value that is
// not a whole number of milliseconds up to ten minutes.
#include <cstdlib>
#include <string_view>

#include "app/command_handlers.hpp"

namespace orvanta::app {

namespace {

constexpr uint32_t kMaxDelayMs = 600000;

}  // namespace

std::optional<uint32_t> update_check_delay_setting(const char* text) {
    if (!text || !*text) return std::nullopt;
    uint32_t ms = 0;
    for (char c : std::string_view(text)) {
        if (c < '0' || c > '9') return std::nullopt;
        ms = ms * 10 + uint32_t(c - '0');
        if (ms > kMaxDelayMs) return std::nullopt;
    }
    return ms;
}

CommandReply cmd_update_check_delay(CommandContext&, const Args&) {
    auto ms = update_check_delay_setting(std::getenv("ORVANTA_UPDATE_CHECK_DELAY_MS"));
    return framework::json_reply(ms ? framework::Json(*ms) : framework::Json());
}

}  // namespace orvanta::app
