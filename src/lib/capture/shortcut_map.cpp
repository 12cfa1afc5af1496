/*
 * Keeps the process-wide table of accelerators behind one mutex and turns accelerator text into
 * two other forms: a normalised key for comparing and a symbol label for showing. Both forms split
 * the text at "+" and convert it token by token. The table stores accelerators as they were
 * written, so a lookup normalises both sides instead of using the hash. Registration goes straight
 * to the plugin and leaves the table alone, so callers must keep the two in step.
 */
#include "capture/shortcut_map.hpp"

#include <algorithm>
#include <random>
#include <vector>

#include "base/unicode_text.hpp"
#include "framework/plugins/global_shortcut_plugin.hpp"

namespace orvanta::capture {

namespace {

// Returns at least one piece and keeps empty ones: "" gives one empty piece, "Ctrl++" gives "Ctrl"
// and two empty ones. The pieces are views into `text`, which must outlive them.
std::vector<std::string_view> split_plus(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        size_t plus = text.find('+', start);
        pieces.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
        if (plus == std::string_view::npos) return pieces;
        start = plus + 1;
    }
}

// The number of code points in UTF-8 text.
size_t code_points(std::string_view s) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so the two-byte "é"
    // counts as one.
    return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

// Expects a token from normalize_shortcut_token; a raw "ctrl" or "cmd" would not match.
bool is_modifier_token(std::string_view t) { return t == "alt" || t == "control" || t == "shift" || t == "super"; }

// Upper-cases the first code point of `s`.
std::string upper_first(std::string_view s) {
    if (s.empty()) return {};
    size_t n = 1;
    while (n < s.size() && (uint8_t(s[n]) & 0xC0) == 0x80) ++n;
    return to_upper(s.substr(0, n)) + std::string(s.substr(n));
}

struct MapHolder {
    std::mutex mutex;
    // Empty until the first with_shortcut_map call fills it.
    std::optional<ShortcutMap> map;
};

MapHolder& holder() {
    static MapHolder h;
    return h;
}

}  // namespace

size_t SeededHash::operator()(const std::string& s) const {
    // One seed for all instances: equal strings must hash alike in every map, copies included.
    static const uint64_t seed = [] {
        std::random_device device;
        return (uint64_t(device()) << 32 | device()) | 1;
    }();
    uint64_t h = std::hash<std::string>{}(s) ^ seed;
    h ^= h >> 33;
    // The constant is odd and the shifted seed even, so the multiplier is odd and the
    // multiplication maps no two values of `h` to the same result.
    h *= 0xff51afd7ed558ccdULL ^ (seed << 1);
    h ^= h >> 29;
    return size_t(h);
}

// This system's defaults, the ones the panel's new record gets and the README
// documents: the function keys, editor style with Shift, instant with Ctrl.
ShortcutMap default_shortcut_map() {
    return {
        {"Shift+F1", "region_editor"},     {"Shift+F2", "scroll_editor"},     {"Shift+F3", "fullscreen_editor"},
        {"Shift+F4", "window_editor"},     {"Ctrl+F1", "region_instant"},     {"Ctrl+F2", "scroll_instant"},
        {"Ctrl+F3", "fullscreen_instant"}, {"Ctrl+F4", "window_instant"},     {"Shift+Escape", "toggle_panel"},
    };
}

// A single modifier settles the answer; without one, the last token decides. "F5" is not bare, "A"
// and "F1+A" are. Only "f" with one or two digits counts as a function key.
bool is_bare_key(std::string_view accelerator) {
    bool key_is_function_key = false;
    for (auto piece : split_plus(accelerator)) {
        auto token = normalize_shortcut_token(piece);
        if (is_modifier_token(token)) return false;
        std::string_view t(token);
        key_is_function_key = t.size() >= 2 && t.size() <= 3 && t[0] == 'f' &&
                              std::all_of(t.begin() + 1, t.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    return !key_is_function_key;
}

void with_shortcut_map(const std::function<void(ShortcutMap&)>& fn) {
    auto& h = holder();
    // Held while `fn` runs and not recursive, so `fn` must not call lookup_binding, which locks it
    // again.
    std::lock_guard lock(h.mutex);
    if (!h.map) h.map = default_shortcut_map();
    fn(*h.map);
}

std::string normalize_shortcut_token(std::string_view token) {
    auto t = to_lower(trim_white_space(token));
    if (t == "cmd" || t == "win" || t == "meta" || t == "command" || t == "windows") return "super";
    if (t == "esc") return "escape";
    if (t == "ctrl") return "control";
    if (t == "option") return "alt";
    std::string_view v(t);
    // The prefix goes only when one character follows: "KeyA" gives "a", but "keypad" stays whole.
    if (v.starts_with("key") && code_points(v.substr(3)) == 1) return std::string(v.substr(3));
    if (v.starts_with("digit") && code_points(v.substr(5)) == 1) return std::string(v.substr(5));
    if (v.starts_with("arrow") && v.size() > 5) return std::string(v.substr(5));
    return t;
}

std::string normalize_shortcut(std::string_view text) {
    std::vector<std::string> modifiers, others;
    for (auto piece : split_plus(text)) {
        auto token = normalize_shortcut_token(piece);
        (is_modifier_token(token) ? modifiers : others).push_back(std::move(token));
    }
    // Sorting makes the order of modifiers irrelevant: "Shift+Ctrl+KeyA" and "Ctrl+Shift+A" both
    // give "control+shift+a".
    std::stable_sort(modifiers.begin(), modifiers.end());
    // Joined with "+", empty tokens included ("Ctrl++" gives "control++").
    std::string out;
    for (auto* list : {&modifiers, &others}) {
        for (auto& token : *list) {
            out += token;
            out += '+';
        }
    }
    out.pop_back();  // there is always at least one token
    return out;
}

std::string shortcut_token_label(std::string_view token) {
    auto trimmed = trim_white_space(token);
    // Lower case is for matching only; the fallback at the end labels the trimmed original, so
    // "pageDown" becomes "PageDown".
    auto t = to_lower(trimmed);
    if (t == "alt" || t == "option" || t == "altleft" || t == "altright") return "⌥";
    if (t == "cmd" || t == "win" || t == "meta" || t == "super" || t == "command" || t == "windows" ||
        t == "metaleft" || t == "metaright")
        return "⌘";
    if (t == "shift" || t == "shiftleft" || t == "shiftright") return "⇧";
    if (t == "ctrl" || t == "control" || t == "controlleft" || t == "controlright" || t == "cmdorctrl" ||
        t == "commandorcontrol")
        return "⌃";
    std::string_view v(t);
    if (v.starts_with("digit")) return to_upper(v.substr(5));
    if (v.starts_with("key")) return to_upper(v.substr(3));
    if (v.size() >= 2 && v[0] == 'f' &&
        std::all_of(v.begin() + 1, v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return to_upper(v);
    return upper_first(trimmed);
}

std::string shortcut_label(std::string_view hotkey_text) {
    std::string out;
    // Symbols follow the order of the text with no separator: "shift+F2" gives "⇧F2".
    for (auto piece : split_plus(hotkey_text)) out += shortcut_token_label(piece);
    return out;
}

std::optional<std::string> lookup_binding(std::string_view text) {
    auto key = normalize_shortcut(text);
    std::optional<std::string> found;
    with_shortcut_map([&](ShortcutMap& map) {
        // Scans every entry because the stored spelling may differ from the pressed one:
        // "control+f1" finds "Ctrl+F1". The binding is copied out, so the result stays valid after
        // the lock is released.
        for (auto& [accelerator, binding] : map) {
            if (normalize_shortcut(accelerator) == key) {
                found = binding;
                return;
            }
        }
    });
    return found;
}

Status register_shortcut(const framework::App& app, std::string_view accelerator) {
    auto* plugin = app.plugin<framework::GlobalShortcutPlugin>();
    // A missing plugin comes back as an error, which cmd_set_capture_shortcut passes on in its
    // reply.
    if (!plugin) return error("the global-shortcut plugin is not registered");
    return plugin->register_shortcut(accelerator);
}

Status unregister_shortcut(const framework::App& app, std::string_view accelerator) {
    auto* plugin = app.plugin<framework::GlobalShortcutPlugin>();
    if (!plugin) return error("the global-shortcut plugin is not registered");
    return plugin->unregister_shortcut(accelerator);
}

}  // namespace orvanta::capture
