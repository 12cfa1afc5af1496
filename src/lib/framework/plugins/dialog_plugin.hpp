// plugin:dialog — native file choosers and message boxes for pages, each
// modal for the calling window only and answered asynchronously, so the
// other windows and commands keep being served while it is open:
//   open {options: {title, directory, multiple, defaultPath, filters}}
//        -> a path, a list of paths when `multiple`, or null when cancelled
//   save {options: {title, defaultPath, filters}} -> a path or null
//        (choosing an existing file asks before replacing it)
//   ask  {message, title, kind: info|warning|error, okLabel, cancelLabel}
//        -> true for OK, false otherwise
// While the plugin is registered, a page's alert(), confirm() and prompt()
// also show as native dialogs of its window.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "framework/app.hpp"

namespace orvanta::framework {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; "*" for any
};

struct ChooserOptions {
    std::optional<std::string> title;
    bool directory = false;
    bool multiple = false;
    std::optional<std::string> default_path;
    std::vector<FileFilter> filters;
};

enum class AskKind { Info, Warning, Error };

struct AskOptions {
    std::string message;
    std::optional<std::string> title;
    AskKind kind = AskKind::Info;
    std::string ok_label = "OK";
    std::string cancel_label = "Cancel";
};

// What a page may ask of a dialog: texts are laid out on the main thread,
// and each dialog is a window of its own.
constexpr size_t kMaxDialogMessage = 4096;  // bytes of a message or a default path
constexpr size_t kMaxDialogLabel = 256;     // bytes of a title, a button label, a filter's name or extension
constexpr size_t kMaxDialogFilters = 32;    // filters, and extensions of one filter
constexpr int kMaxOpenDialogs = 4;          // open at once per window

// Read from a call's arguments; errors name the argument and the command.
Result<ChooserOptions> parse_chooser_options(const Invoke& call);
Result<AskOptions> parse_ask_options(const Invoke& call);

// The glob of one extension, matching any letter case: "png" -> "*.[pP][nN][gG]".
std::string extension_pattern(const std::string& extension);

class DialogPlugin final : public Plugin {
public:
    std::string name() const override { return "dialog"; }
    bool handle(App& app, const std::string& command, Invoke& call) override;

private:
    std::map<std::string, int> open_dialogs_;  // window label -> dialogs open (main thread only)
};

}  // namespace orvanta::framework
