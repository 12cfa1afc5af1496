/*
 * Turns shortcut text such as "Ctrl+Alt+1" into a Hotkey, a set of modifier bits plus one
 * canonical code name, and back into text. parse_accelerator cuts the text at each "+", trims and
 * lower-cases the piece, then tries modifier_of first and the code_names table second; the first
 * piece that breaks the grammar ends the parse with an error. Aliases resolve to a single
 * spelling, so "Esc" and "Escape" give equal hotkeys. What text() writes for a parsed hotkey
 * parses back to the same value.
 */
#include "framework/accelerator.hpp"

#include <algorithm>
#include <cctype>
#include <map>

#include <fmt/format.h>

#include "platform/hotkeys.hpp"

namespace orvanta::framework {

namespace {

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    // Taking the character as unsigned char matters: std::tolower is undefined for negative
    // values, which a plain char can hold for non-ASCII bytes.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Returns a view into the caller's text, which must outlive it. Blank input shrinks to empty in
// the first loop, and the parser then reports an empty token.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Expects lower-case input. Zero means "not a modifier", which parse_accelerator relies on to pass
// the word on to the key table.
int modifier_of(const std::string& lower) {
    if (lower == "ctrl" || lower == "control" || lower == "cmdorctrl" || lower == "commandorcontrol" ||
        lower == "cmdorcontrol" || lower == "commandorctrl")
        return platform::kControl;
    if (lower == "alt" || lower == "option") return platform::kAlt;
    if (lower == "shift") return platform::kShift;
    if (lower == "super" || lower == "cmd" || lower == "command" || lower == "meta") return platform::kSuper;
    return 0;
}

// Every code name the parser accepts, by its lower-case spelling.
const std::map<std::string, std::string>& code_names() {
    // Built on the first call and shared afterwards; C++ runs the initialisation of a
    // function-local static once even if threads race here.
    static const std::map<std::string, std::string> names = [] {
        std::map<std::string, std::string> m;
        auto add = [&](const std::string& code) { m[ascii_lower(code)] = code; };
        for (char c = 'A'; c <= 'Z'; ++c) add(std::string("Key") + c);
        for (char c = '0'; c <= '9'; ++c) {
            add(std::string("Digit") + c);
            add(std::string("Numpad") + c);
        }
        for (int i = 1; i <= 24; ++i) add(fmt::format("F{}", i));
        for (auto* code : {"Escape", "Space", "Enter", "Tab", "Backspace", "Delete", "Insert", "Home", "End",
                           "PageUp", "PageDown", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Minus", "Equal",
                           "BracketLeft", "BracketRight", "Backslash", "Semicolon", "Quote", "Backquote", "Comma",
                           "Period", "Slash", "CapsLock", "PrintScreen", "ScrollLock", "Pause", "NumLock",
                           "NumpadAdd", "NumpadSubtract", "NumpadMultiply", "NumpadDivide", "NumpadDecimal",
                           "NumpadEnter", "NumpadEqual", "AudioVolumeUp", "AudioVolumeDown", "AudioVolumeMute",
                           "MediaPlayPause", "MediaTrackNext", "MediaTrackPrevious", "MediaStop", "ContextMenu",
                           "IntlBackslash"})
            add(code);
        // Short forms.
        const std::pair<const char*, const char*> aliases[] = {
            {"up", "ArrowUp"},       {"down", "ArrowDown"},     {"left", "ArrowLeft"},
            {"right", "ArrowRight"}, {"esc", "Escape"},         {"return", "Enter"},
            {"del", "Delete"},       {"plus", "Equal"},         {"pgup", "PageUp"},
            {"pgdn", "PageDown"},    {"printscr", "PrintScreen"}, {"volumeup", "AudioVolumeUp"},
            {"volumedown", "AudioVolumeDown"}, {"volumemute", "AudioVolumeMute"},
            {"mediaplay", "MediaPlayPause"}, {"medianext", "MediaTrackNext"},
            {"mediaprev", "MediaTrackPrevious"}, {"num0", "Numpad0"},
        };
        for (auto& [alias, code] : aliases) m[alias] = code;
        const std::pair<char, const char*> punctuation[] = {
            {'-', "Minus"},   {'=', "Equal"},     {'[', "BracketLeft"}, {']', "BracketRight"},
            {'\\', "Backslash"}, {';', "Semicolon"}, {'\'', "Quote"},     {'`', "Backquote"},
            {',', "Comma"},   {'.', "Period"},    {'/', "Slash"},
        };
        // A lone "+" cannot be a key here, since the parser splits on it; the alias "plus" gives
        // Equal instead.
        for (auto& [ch, code] : punctuation) m[std::string(1, ch)] = code;
        for (char c = 'a'; c <= 'z'; ++c) m[std::string(1, c)] = std::string("Key") + char(std::toupper(c));
        for (char c = '0'; c <= '9'; ++c) m[std::string(1, c)] = std::string("Digit") + c;
        return m;
    }();
    return names;
}

}  // namespace

// The fixed order gives equal hotkeys equal text. Modifiers 6 (control 2, alt 4) with code
// "Digit1" become "control+alt+Digit1".
std::string Hotkey::text() const {
    std::string out;
    if (modifiers & platform::kShift) out += "shift+";
    if (modifiers & platform::kControl) out += "control+";
    if (modifiers & platform::kAlt) out += "alt+";
    if (modifiers & platform::kSuper) out += "super+";
    return out + code;
}

Result<Hotkey> parse_accelerator(std::string_view accelerator) {
    Hotkey hotkey;
    bool have_key = false;
    size_t start = 0;
    for (;;) {
        size_t plus = accelerator.find('+', start);
        auto token = trim(accelerator.substr(start, plus == std::string_view::npos ? std::string_view::npos
                                                                                  : plus - start));
        // Also catches an empty string, a leading or trailing "+", and "Ctrl++", where the piece
        // between the two plus signs is empty.
        if (token.empty()) return error(fmt::format("invalid shortcut \"{}\": empty token", accelerator));
        auto lower = ascii_lower(token);
        if (int mod = modifier_of(lower)) {
            if (have_key)
                return error(fmt::format("invalid shortcut \"{}\": the key must come last", accelerator));
            // OR makes a repeated modifier harmless: "Ctrl+Control+A" still yields 2.
            hotkey.modifiers |= uint8_t(mod);
        } else {
            if (have_key)
                return error(fmt::format("invalid shortcut \"{}\": more than one key", accelerator));
            auto& names = code_names();
            auto it = names.find(lower);
            if (it == names.end())
                return error(fmt::format("invalid shortcut \"{}\": unknown key \"{}\"", accelerator, token));
            // Stores the table's spelling, not the user's, so the defaulted operator== can compare
            // codes as plain strings.
            hotkey.code = it->second;
            have_key = true;
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    // Reached with modifiers alone, as in "Ctrl+Shift".
    if (!have_key) return error(fmt::format("invalid shortcut \"{}\": no key", accelerator));
    return hotkey;
}

}  // namespace orvanta::framework
