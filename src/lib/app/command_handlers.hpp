// Adapters from the command table to the program's commands: each decodes
// nothing itself (the dispatcher did) and answers one reply.
#pragma once

#include <cstdint>
#include <optional>

#include "framework/command.hpp"

namespace orvanta::app {

using framework::Args;
using framework::CommandContext;
using framework::CommandReply;

// Files, folders and the shell.
CommandReply cmd_path_exists(CommandContext&, const Args&);
CommandReply cmd_is_directory(CommandContext&, const Args&);
CommandReply cmd_create_folder_path(CommandContext&, const Args&);
CommandReply cmd_open_in_explorer(CommandContext&, const Args&);
CommandReply cmd_copy_item_to_folder(CommandContext&, const Args&);
CommandReply cmd_save_image_unique(CommandContext&, const Args&);
CommandReply cmd_save_image_to_folder(CommandContext&, const Args&);
CommandReply cmd_save_text_to_folder(CommandContext&, const Args&);
CommandReply cmd_run_shell_command(CommandContext&, const Args&);

// Clipboard, updater log, the update check's delay.
CommandReply cmd_get_clipboard_image(CommandContext&, const Args&);
CommandReply cmd_updater_log(CommandContext&, const Args&);
CommandReply cmd_update_check_delay(CommandContext&, const Args&);
// The delay ORVANTA_UPDATE_CHECK_DELAY_MS's text gives, if it is a valid one.
std::optional<uint32_t> update_check_delay_setting(const char* text);

// Windows.
CommandReply cmd_set_always_on_top(CommandContext&, const Args&);
CommandReply cmd_minimize_window(CommandContext&, const Args&);
CommandReply cmd_close_window(CommandContext&, const Args&);
CommandReply cmd_get_work_area(CommandContext&, const Args&);
CommandReply cmd_get_visible_frame(CommandContext&, const Args&);
CommandReply cmd_is_cursor_in_window(CommandContext&, const Args&);
CommandReply cmd_hide_main_window(CommandContext&, const Args&);
CommandReply cmd_show_main_window(CommandContext&, const Args&);
CommandReply cmd_set_capture_window_screenshottable(CommandContext&, const Args&);
CommandReply cmd_restore_previous_window(CommandContext&, const Args&);

// Permissions.
CommandReply cmd_screen_recording_permission(CommandContext&, const Args&);
CommandReply cmd_request_screen_recording_permission(CommandContext&, const Args&);
CommandReply cmd_accessibility_permission(CommandContext&, const Args&);
CommandReply cmd_request_accessibility_permission(CommandContext&, const Args&);
CommandReply cmd_open_accessibility_settings(CommandContext&, const Args&);

}  // namespace orvanta::app
