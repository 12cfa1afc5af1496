// Commands whose implementation has not landed yet answer a clear error.
#include <fmt/format.h>

#include "capture/capture_commands.hpp"

namespace orvanta::capture {

namespace {
CommandReply pending(const char* name) { return error(fmt::format("command {} is not available in this build", name)); }
}  // namespace

#define ORVANTA_PENDING(name) \
    CommandReply cmd_##name(CommandContext&, const Args&) { return pending(#name); }

ORVANTA_PENDING(open_capture_window)
ORVANTA_PENDING(close_capture_window)
ORVANTA_PENDING(set_capture_shortcuts_enabled)
ORVANTA_PENDING(suspend_capture_shortcuts)
ORVANTA_PENDING(resume_capture_shortcuts)
ORVANTA_PENDING(reset_capture_shortcuts)
ORVANTA_PENDING(get_capture_shortcuts)
ORVANTA_PENDING(set_capture_shortcut)
ORVANTA_PENDING(take_screenshot)
ORVANTA_PENDING(get_screenshot_data)
ORVANTA_PENDING(get_capture_mode)
ORVANTA_PENDING(get_capture_bytes)
ORVANTA_PENDING(crop_capture_to_png)
ORVANTA_PENDING(copy_image_to_clipboard_b64)
ORVANTA_PENDING(finish_region_instant)
ORVANTA_PENDING(begin_scroll_capture)

}  // namespace orvanta::capture
