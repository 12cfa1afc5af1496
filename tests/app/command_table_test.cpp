// The command table: name matching and argument decoding with the exact texts.
#include <gtest/gtest.h>

#include <set>

#include "app/command_table.hpp"

using orvanta::app::command_table;
using orvanta::app::find_command;
using orvanta::app::Mode;
using orvanta::framework::Json;

// A duplicate name makes insert return false in second, so the failure message names the offender.
// The length bounds belong with the NameMatching cases: 11 bytes is "path_exists" and 35 is the
// longest name, so a shorter or longer new command needs both tests changed.
TEST(CommandTable, HoldsEveryCommandOnce) {
    std::set<std::string_view> names;
    for (auto& spec : command_table()) {
        EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
        EXPECT_GE(spec.name.size(), 11u) << spec.name;
        EXPECT_LE(spec.name.size(), 35u) << spec.name;
        EXPECT_NE(spec.handler, nullptr) << spec.name;
    }
    // The set counts distinct names, and duplicates have already failed above, so this equals the
    // number of table entries. Adding or removing a command means changing 43 here.
    EXPECT_EQ(names.size(), 43u);
}

// The task commands are compared as a whole set, so the test fails both when a listed command
// leaves Task mode and when an unlisted one enters it.
TEST(CommandTable, TaskModeCommands) {
    std::set<std::string_view> task;
    for (auto& spec : command_table())
        if (spec.mode == Mode::Task) task.insert(spec.name);
    EXPECT_EQ(task, (std::set<std::string_view>{"minimize_window", "close_window", "hide_main_window",
                                                "show_main_window", "set_capture_window_screenshottable",
                                                "open_capture_window", "close_capture_window",
                                                "finish_region_instant", "begin_scroll_capture"}));
    // The result is dereferenced without a null check, so the name has to be in the table;
    // renaming the command would crash here instead of failing an expectation.
    EXPECT_EQ(find_command("run_shell_command")->mode, Mode::Thread);
    // Work that grows with an image never runs on the main thread.
    for (auto name : {"get_clipboard_image", "copy_image_to_clipboard_b64", "get_capture_bytes", "crop_capture_to_png",
                      "take_screenshot"})
        EXPECT_EQ(find_command(name)->mode, Mode::Thread) << name;
}

// A name matches byte for byte, with no trimming and no case folding. The cases at 10 and 36 bytes
// lie just outside the table's 11 to 35 byte range, and each is one byte away from a real name, so
// a prefix comparison would be caught too.
TEST(CommandTable, NameMatching) {
    struct Case {
        const char* name;
        bool found;
    } cases[] = {
        {"path_exists", true},
        {"request_screen_recording_permission", true},  // 35 bytes, the longest
        {"Path_exists", false},                          // case
        {"path_exists ", false},                         // trailing blank
        {" path_exists", false},
        {"path_exist", false},  // 10 bytes
        {"", false},
        {"request_screen_recording_permissions", false},  // 36 bytes
        {"plugin:store|get", false},
    };
    for (auto& c : cases) EXPECT_EQ(find_command(c.name) != nullptr, c.found) << c.name;
}

namespace {

// Returns the error text, or an empty string when decoding succeeds, which lets one table hold
// both outcomes. The command has to exist, because spec is used unchecked.
std::string decode_error(const char* command, Json args) {
    auto spec = find_command(command);
    auto decoded = orvanta::framework::decode_args(spec->name, spec->args, std::optional<Json>(std::move(args)));
    return decoded ? "" : decoded.error();
}

}  // namespace

// The numeric rows sit on the type limits: 4294967295 fits u32 while 4294967296 does not, and
// -2147483648 fits i32 while 2147483648 does not. A number outside the range is an "invalid
// value", whereas 1.5 is an "invalid type". Rows with an empty error expect success.
TEST(ArgumentDecoding, ErrorTexts) {
    struct Case {
        const char* command;
        const char* args;
        const char* error;
    } cases[] = {
        {"path_exists", R"({})",
         "invalid args `path` for command `path_exists`: command path_exists missing required key path"},
        {"path_exists", R"({"path": 5})",
         "invalid args `path` for command `path_exists`: invalid type: integer `5`, expected a string"},
        {"path_exists", R"({"path": null})",
         "invalid args `path` for command `path_exists`: invalid type: null, expected a string"},
        {"set_always_on_top", R"({"enabled": "yes"})",
         "invalid args `enabled` for command `set_always_on_top`: invalid type: string \"yes\", expected a boolean"},
        {"crop_capture_to_png", R"({"x": 0, "y": 0, "w": -1, "h": 1})",
         "invalid args `w` for command `crop_capture_to_png`: invalid value: integer `-1`, expected u32"},
        {"crop_capture_to_png", R"({"x": 0, "y": 0, "w": 4294967296, "h": 1})",
         "invalid args `w` for command `crop_capture_to_png`: invalid value: integer `4294967296`, expected u32"},
        {"crop_capture_to_png", R"({"x": 2147483648, "y": 0, "w": 1, "h": 1})",
         "invalid args `x` for command `crop_capture_to_png`: invalid value: integer `2147483648`, expected i32"},
        {"crop_capture_to_png", R"({"x": 1.5, "y": 0, "w": 1, "h": 1})",
         "invalid args `x` for command `crop_capture_to_png`: invalid type: floating point `1.5`, expected i32"},
        // The first failing argument, in table order, ends the call.
        {"crop_capture_to_png", R"({"h": "x"})",
         "invalid args `x` for command `crop_capture_to_png`: command crop_capture_to_png missing required key x"},
        {"take_screenshot", R"({"mode": "region", "x": -5})", ""},
        {"crop_capture_to_png", R"({"x": -2147483648, "y": 0, "w": 4294967295, "h": 0})", ""},
        {"save_text_to_folder", R"({"folderPath": "/", "filename": "a", "content": "", "extension": 7})",
         "invalid args `extension` for command `save_text_to_folder`: invalid type: integer `7`, expected a string"},
    };
    for (auto& c : cases) EXPECT_EQ(decode_error(c.command, Json::parse(c.args)), c.error) << c.args;
}

// Values are fetched by position in the command's argument table, not by key: folderPath is 0,
// filename 1, content 2 and extension 3. An absent key and an explicit null both leave an optional
// argument not present.
TEST(ArgumentDecoding, OptionalArguments) {
    auto spec = find_command("save_text_to_folder");
    auto decode = [&](const char* json) {
        return orvanta::framework::decode_args(spec->name, spec->args, std::optional<Json>(Json::parse(json)));
    };
    auto absent = decode(R"({"folderPath": "/f", "filename": "n", "content": "c"})");
    auto null = decode(R"({"folderPath": "/f", "filename": "n", "content": "c", "extension": null})");
    auto present = decode(R"({"folderPath": "/f", "filename": "n", "content": "c", "extension": "md"})");
    // All three are dereferenced below, so a decoding failure has to stop the test here.
    ASSERT_TRUE(absent && null && present);
    EXPECT_FALSE(absent->present(3));
    EXPECT_FALSE(null->present(3));
    EXPECT_EQ(present->opt_text(3), "md");

    auto shot = find_command("take_screenshot");
    auto decoded = orvanta::framework::decode_args(shot->name, shot->args,
                                                   std::optional<Json>(Json::parse(R"({"mode": "region", "x": -5})")));
    ASSERT_TRUE(decoded);
    // The x argument is at position 1, after mode. Position 3 was not in the JSON, so its optional
    // is empty rather than zero.
    EXPECT_EQ(decoded->opt_int32(1), -5);
    EXPECT_FALSE(decoded->opt_uint32(3));
}

// Passing nullopt stands for a call whose payload was bytes, not JSON. The first argument in table
// order is reported, and a command without arguments still decodes because no key is looked up.
TEST(ArgumentDecoding, BytesPayloadFailsEveryKeyedArgument) {
    auto spec = find_command("save_text_to_folder");
    auto decoded = orvanta::framework::decode_args(spec->name, spec->args, std::nullopt);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(),
              "invalid args `folderPath` for command `save_text_to_folder`: command save_text_to_folder expected a "
              "value for key folderPath but the IPC call used a bytes payload");
    auto none = find_command("get_capture_bytes");
    EXPECT_TRUE(orvanta::framework::decode_args(none->name, none->args, std::nullopt));
}
