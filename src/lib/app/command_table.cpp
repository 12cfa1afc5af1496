#include "app/command_table.hpp"

#include <thread>


#include "app/command_handlers.hpp"
#include "capture/capture_commands.hpp"

namespace orvanta::app {

namespace {

using framework::ArgSpec;
using framework::ArgType;

constexpr ArgSpec text(std::string_view key) { return {key, ArgType::Text}; }
constexpr ArgSpec flag(std::string_view key) { return {key, ArgType::Flag}; }
constexpr ArgSpec i32(std::string_view key) { return {key, ArgType::Int}; }
constexpr ArgSpec u32(std::string_view key) { return {key, ArgType::Uint}; }
constexpr ArgSpec optional(ArgSpec spec) { return {spec.key, spec.type, true}; }

std::vector<CommandSpec> make_table() {
    namespace cap = orvanta::capture;
    const std::vector<ArgSpec> region = {i32("x"), i32("y"), u32("w"), u32("h")};
    return {
        {"path_exists", {text("path")}, Mode::Now, cmd_path_exists},
        {"is_directory", {text("path")}, Mode::Now, cmd_is_directory},
        {"create_folder_path", {text("path")}, Mode::Now, cmd_create_folder_path},
        {"open_in_explorer", {text("path")}, Mode::Now, cmd_open_in_explorer},
        // Copies and saves may take long (a large file, a slow disk): never on
        // the main thread, and never holding a pool worker that a capture needs.
        {"copy_item_to_folder", {text("source"), text("destFolder")}, Mode::Thread, cmd_copy_item_to_folder},
        {"save_image_unique", {text("folderPath"), text("filename"), text("base64Data")}, Mode::Thread,
         cmd_save_image_unique},
        {"save_image_to_folder", {text("folderPath"), text("filename"), text("base64Data")}, Mode::Thread,
         cmd_save_image_to_folder},
        {"save_text_to_folder",
         {text("folderPath"), text("filename"), text("content"), optional(text("extension"))},
         Mode::Thread,
         cmd_save_text_to_folder},
        {"run_shell_command", {text("command"), text("cwd")}, Mode::Thread, cmd_run_shell_command},
        // Another program may put a large image on the clipboard: it is
        // decoded and encoded off the main thread.
        {"get_clipboard_image", {}, Mode::Thread, cmd_get_clipboard_image},
        {"updater_log", {text("line")}, Mode::Now, cmd_updater_log},
        {"update_check_delay", {}, Mode::Now, cmd_update_check_delay},
        {"set_always_on_top", {flag("enabled")}, Mode::Now, cmd_set_always_on_top},
        {"minimize_window", {}, Mode::Task, cmd_minimize_window},
        {"close_window", {}, Mode::Task, cmd_close_window},
        {"get_work_area", {}, Mode::Now, cmd_get_work_area},
        {"get_visible_frame", {}, Mode::Now, cmd_get_visible_frame},
        {"is_cursor_in_window", {}, Mode::Now, cmd_is_cursor_in_window},
        {"hide_main_window", {}, Mode::Task, cmd_hide_main_window},
        {"show_main_window", {}, Mode::Task, cmd_show_main_window},
        {"restore_previous_window", {}, Mode::Now, cmd_restore_previous_window},
        {"open_capture_window", {text("mode")}, Mode::Task, cap::cmd_open_capture_window},
        {"close_capture_window", {}, Mode::Task, cap::cmd_close_capture_window},
        {"set_capture_window_screenshottable", {flag("screenshottable")}, Mode::Task,
         cmd_set_capture_window_screenshottable},
        {"screen_recording_permission", {}, Mode::Now, cmd_screen_recording_permission},
        {"request_screen_recording_permission", {}, Mode::Now, cmd_request_screen_recording_permission},
        {"accessibility_permission", {}, Mode::Now, cmd_accessibility_permission},
        {"request_accessibility_permission", {}, Mode::Now, cmd_request_accessibility_permission},
        {"open_accessibility_settings", {}, Mode::Now, cmd_open_accessibility_settings},
        {"set_capture_shortcuts_enabled", {flag("enabled")}, Mode::Now, cap::cmd_set_capture_shortcuts_enabled},
        {"suspend_capture_shortcuts", {}, Mode::Now, cap::cmd_suspend_capture_shortcuts},
        {"resume_capture_shortcuts", {}, Mode::Now, cap::cmd_resume_capture_shortcuts},
        {"reset_capture_shortcuts", {}, Mode::Now, cap::cmd_reset_capture_shortcuts},
        {"get_capture_shortcuts", {}, Mode::Now, cap::cmd_get_capture_shortcuts},
        {"set_capture_shortcut", {text("mode"), text("shortcut")}, Mode::Now, cap::cmd_set_capture_shortcut},
        // A screen's JPEG, or a region's PNG, takes long to encode: never on
        // the main thread, and off the pool the encoders use.
        {"take_screenshot",
         {text("mode"), optional(i32("x")), optional(i32("y")), optional(u32("w")), optional(u32("h"))},
         Mode::Thread,
         cap::cmd_take_screenshot},
        {"get_screenshot_data", {}, Mode::Now, cap::cmd_get_screenshot_data},
        {"get_capture_mode", {}, Mode::Now, cap::cmd_get_capture_mode},
        // Waits for the capture's PNG while it is encoded: never on the main
        // thread, which draws the frozen screen meanwhile.
        {"get_capture_bytes", {}, Mode::Thread, cap::cmd_get_capture_bytes},
        // Encodes a crop of any size as PNG: off the main thread likewise.
        {"crop_capture_to_png", region, Mode::Thread, cap::cmd_crop_capture_to_png},
        // A large image takes seconds to decode: off the main thread, and
        // off the pool a capture needs.
        {"copy_image_to_clipboard_b64", {text("data")}, Mode::Thread, cap::cmd_copy_image_to_clipboard_b64},
        {"finish_region_instant", region, Mode::Task, cap::cmd_finish_region_instant},
        {"begin_scroll_capture", region, Mode::Task, cap::cmd_begin_scroll_capture},
    };
}

void run_command(const CommandSpec& spec, framework::App& app, framework::Invoke& call) {
    framework::CommandContext context{app, call.window_label};
    auto args = framework::decode_args(spec.name, spec.args, std::move(call.args));
    if (!args) return call.reply.reject(args.error());
    framework::send_reply(call.reply, spec.handler(context, *args));
}

}  // namespace

const std::vector<CommandSpec>& command_table() {
    static const std::vector<CommandSpec> table = make_table();
    return table;
}

const CommandSpec* find_command(std::string_view name) {
    if (name.size() < 11 || name.size() > 35) return nullptr;
    for (const auto& spec : command_table())
        if (spec.name.size() == name.size() && spec.name == name) return &spec;
    return nullptr;
}

bool dispatch_command(framework::App& app, framework::Invoke& call) {
    const CommandSpec* spec = find_command(call.command);
    if (!spec) return false;
    switch (spec->mode) {
        case Mode::Now:
            run_command(*spec, app, call);
            break;
        case Mode::Task:
            app.tasks().post([spec, app, call = std::move(call)]() mutable { run_command(*spec, app, call); });
            break;
        case Mode::Thread:
            std::thread([spec, app, call = std::move(call)]() mutable { run_command(*spec, app, call); }).detach();
            break;
    }
    return true;
}

}  // namespace orvanta::app
