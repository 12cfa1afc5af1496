// Commands whose implementation has not landed yet answer a clear error.
#include <fmt/format.h>

#include "capture/capture_commands.hpp"

namespace orvanta::capture {

namespace {
CommandReply pending(const char* name) { return error(fmt::format("command {} is not available in this build", name)); }
}  // namespace

#define ORVANTA_PENDING(name) \
    CommandReply cmd_##name(CommandContext&, const Args&) { return pending(#name); }

ORVANTA_PENDING(begin_scroll_capture)

}  // namespace orvanta::capture
