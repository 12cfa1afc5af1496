// Permissions on X11: screen capture needs none; synthetic input (automatic
// scrolling) needs the XTest extension. There is no settings page to open.
#include "app/command_handlers.hpp"
#include "app/permissions.hpp"
#include "platform/permissions.hpp"

namespace orvanta::app {

bool request_accessibility_trust() { return platform::synthetic_input_available(); }

CommandReply cmd_screen_recording_permission(CommandContext&, const Args&) {
    return framework::json_reply(platform::screen_capture_allowed());
}

CommandReply cmd_request_screen_recording_permission(CommandContext&, const Args&) {
    return framework::json_reply(platform::screen_capture_allowed());
}

CommandReply cmd_accessibility_permission(CommandContext&, const Args&) {
    return framework::json_reply(platform::synthetic_input_available());
}

CommandReply cmd_request_accessibility_permission(CommandContext&, const Args&) {
    return framework::json_reply(request_accessibility_trust());
}

CommandReply cmd_open_accessibility_settings(CommandContext&, const Args&) { return framework::null_reply(); }

}  // namespace orvanta::app
