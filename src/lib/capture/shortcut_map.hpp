// The capture bindings: their names and defaults, the one process-wide map of
// accelerator text to binding, and the texts that let a stored accelerator be
// compared with a pressed hotkey.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.hpp"
#include "framework/app.hpp"

namespace orvanta::capture {

// The nine binding names, in the order set_capture_shortcut checks them.
inline constexpr std::array<std::string_view, 9> kShortcutModes = {
    "region_editor",  "scroll_editor",  "fullscreen_editor",  "window_editor", "region_instant",
    "scroll_instant", "fullscreen_instant", "window_instant", "toggle_panel",
};

// A string hash whose keys are drawn at random once per process, so the
// map's iteration order differs from run to run and nothing can rely on it.
struct SeededHash {
    size_t operator()(const std::string& s) const;
};

// Accelerator text, as stored, to binding name.
using ShortcutMap = std::unordered_map<std::string, std::string, SeededHash>;

ShortcutMap default_shortcut_map();

// Locks SHORTCUT_MAP (filling it with the defaults on first use) for the
// duration of `fn`. Main thread only; never nest.
void with_shortcut_map(const std::function<void(ShortcutMap&)>& fn);

// Lower-case tokens joined by "+": the modifiers first in byte order, then the
// rest in their order ("Ctrl+Alt+2" and "control+alt+Digit2" give
// "alt+control+2").
std::string normalize_shortcut(std::string_view text);
std::string normalize_shortcut_token(std::string_view token);

// The symbol label of a hotkey text: "control+alt+Digit2" gives "⌃⌥2".
std::string shortcut_label(std::string_view hotkey_text);
std::string shortcut_token_label(std::string_view token);

// True for a key without any modifier that is not a function key ("A",
// "Space", "Escape"): as a global shortcut it would take that key from every
// other program.
bool is_bare_key(std::string_view accelerator);

// The binding whose accelerator normalises like `text`, if any.
std::optional<std::string> lookup_binding(std::string_view text);

// Through the global-shortcut plugin; the error is the plugin's text.
Status register_shortcut(const framework::App& app, std::string_view accelerator);
Status unregister_shortcut(const framework::App& app, std::string_view accelerator);

}  // namespace orvanta::capture
