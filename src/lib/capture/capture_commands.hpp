// The capture, shortcut and scroll commands, as the command table calls them.
#pragma once

#include "framework/command.hpp"

namespace orvanta::capture {

using framework::Args;
using framework::CommandContext;
using framework::CommandReply;

// Capture window.
CommandReply cmd_open_capture_window(CommandContext&, const Args&);
// Arguments come by position in Args, the way cmd_set_always_on_top reads a.flag(0), so a
// declaration here shows neither how many a handler expects nor their types.
CommandReply cmd_close_capture_window(CommandContext&, const Args&);

// Shortcuts.
CommandReply cmd_set_capture_shortcuts_enabled(CommandContext&, const Args&);
CommandReply cmd_suspend_capture_shortcuts(CommandContext&, const Args&);
CommandReply cmd_resume_capture_shortcuts(CommandContext&, const Args&);
CommandReply cmd_reset_capture_shortcuts(CommandContext&, const Args&);
CommandReply cmd_get_capture_shortcuts(CommandContext&, const Args&);
CommandReply cmd_set_capture_shortcut(CommandContext&, const Args&);

// Capture data.
CommandReply cmd_take_screenshot(CommandContext&, const Args&);
// The handlers share one function type, so the compiler can't notice two of them swapped where
// they are registered.
CommandReply cmd_get_screenshot_data(CommandContext&, const Args&);
CommandReply cmd_get_capture_mode(CommandContext&, const Args&);
CommandReply cmd_get_capture_bytes(CommandContext&, const Args&);
CommandReply cmd_crop_capture_to_png(CommandContext&, const Args&);
CommandReply cmd_copy_image_to_clipboard_b64(CommandContext&, const Args&);
// A handler with nothing to answer still has to return a reply; the window commands use
// framework::null_reply() for that.
CommandReply cmd_finish_region_instant(CommandContext&, const Args&);

// Scroll capture.
CommandReply cmd_begin_scroll_capture(CommandContext&, const Args&);

}  // namespace orvanta::capture
