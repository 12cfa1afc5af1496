// The file, folder and shell commands as the command table calls them.
#include "app/command_handlers.hpp"
#include "app/file_commands.hpp"
#include "app/shell_command.hpp"

namespace orvanta::app {

// Handlers read their arguments by position, in the order the command table declares them;
// decoding has already rejected bad calls, so nothing is checked here. Each calls one file or
// shell function and turns its outcome into a reply.
CommandReply cmd_path_exists(CommandContext&, const Args& a) { return framework::json_reply(path_exists(a.text(0))); }

CommandReply cmd_is_directory(CommandContext&, const Args& a) { return framework::json_reply(is_directory(a.text(0))); }

CommandReply cmd_create_folder_path(CommandContext&, const Args& a) {
    return framework::status_reply(create_folder_path(a.text(0)));
}

CommandReply cmd_open_in_explorer(CommandContext&, const Args& a) {
    return framework::status_reply(open_in_explorer(a.text(0)));
}

// Answers the name used, since it can differ from the source's: if "a.txt" is taken, the copy
// becomes "a (1).txt".
CommandReply cmd_copy_item_to_folder(CommandContext&, const Args& a) {
    auto name = copy_item_to_folder(a.text(0), a.text(1));
    if (!name) return Error{name.error()};
    return framework::json_reply(*name);
}

CommandReply cmd_save_image_unique(CommandContext&, const Args& a) {
    auto name = save_image_unique(a.text(0), a.text(1), a.text(2));
    if (!name) return Error{name.error()};
    return framework::json_reply(*name);
}

// Unlike the unique save, this replaces a file of the same name, so no name is answered.
CommandReply cmd_save_image_to_folder(CommandContext&, const Args& a) {
    return framework::status_reply(save_image_to_folder(a.text(0), a.text(1), a.text(2)));
}

// Index 3 is optional; without it "notes" is saved as "notes.txt".
CommandReply cmd_save_text_to_folder(CommandContext&, const Args& a) {
    return framework::status_reply(save_text_to_folder(a.text(0), a.text(1), a.text(2), a.opt_text(3)));
}

CommandReply cmd_run_shell_command(CommandContext&, const Args& a) {
    auto result = run_shell_command(a.text(0), a.text(1));
    if (!result) return Error{result.error()};
    // Reached only on success, because result is dereferenced below.
    framework::Json answer = framework::Json::object();
    answer["stdout"] = result->stdout_text;
    answer["stderr"] = result->stderr_text;
    answer["cwd"] = result->cwd;
    return framework::json_reply(std::move(answer));
}

}  // namespace orvanta::app
