/*
 * Turns key code names into keysyms and spells out key combinations as text. Letters, digits,
 * numpad digits and function keys are computed as an offset from the first keysym of their run;
 * other names are looked up in a table. Nothing here keeps state or talks to the X server, so no
 * display or lock is needed, and whether the keyboard really has such a key is left to the caller.
 */
#include "platform/x11/key_codes.hpp"

#include "platform/x11/xlib.hpp"

#include <array>
#include <charconv>
#include <utility>

#include "platform/hotkeys.hpp"

namespace orvanta::platform::x11 {

namespace {

// Names match exactly, including case, and the search runs from the top, so an earlier entry would
// hide a later one with the same name.
constexpr std::pair<std::string_view, KeySym> kNamed[] = {
    {"Escape", XK_Escape},
    {"Space", XK_space},
    {"Enter", XK_Return},
    {"Tab", XK_Tab},
    {"Backspace", XK_BackSpace},
    {"Delete", XK_Delete},
    {"Insert", XK_Insert},
    {"Home", XK_Home},
    {"End", XK_End},
    {"PageUp", XK_Prior},
    {"PageDown", XK_Next},
    {"ArrowUp", XK_Up},
    {"ArrowDown", XK_Down},
    {"ArrowLeft", XK_Left},
    {"ArrowRight", XK_Right},
    {"Minus", XK_minus},
    {"Equal", XK_equal},
    {"BracketLeft", XK_bracketleft},
    {"BracketRight", XK_bracketright},
    {"Backslash", XK_backslash},
    {"Semicolon", XK_semicolon},
    {"Quote", XK_apostrophe},
    {"Backquote", XK_grave},
    {"Comma", XK_comma},
    {"Period", XK_period},
    {"Slash", XK_slash},
    {"CapsLock", XK_Caps_Lock},
    {"PrintScreen", XK_Print},
    {"ScrollLock", XK_Scroll_Lock},
    {"Pause", XK_Pause},
    {"NumLock", XK_Num_Lock},
    {"NumpadAdd", XK_KP_Add},
    {"NumpadSubtract", XK_KP_Subtract},
    {"NumpadMultiply", XK_KP_Multiply},
    {"NumpadDivide", XK_KP_Divide},
    {"NumpadDecimal", XK_KP_Decimal},
    {"NumpadEnter", XK_KP_Enter},
    {"AudioVolumeUp", XF86XK_AudioRaiseVolume},
    {"AudioVolumeDown", XF86XK_AudioLowerVolume},
    {"AudioVolumeMute", XF86XK_AudioMute},
    {"MediaPlayPause", XF86XK_AudioPlay},
    {"MediaTrackNext", XF86XK_AudioNext},
    {"MediaTrackPrevious", XF86XK_AudioPrev},
    {"MediaStop", XF86XK_AudioStop},
    {"ContextMenu", XK_Menu},
};

// The number after `prefix` when `code` is prefix + decimal digits in [lo, hi].
std::optional<int> numbered(std::string_view code, std::string_view prefix, int lo, int hi) {
    if (!code.starts_with(prefix) || code.size() == prefix.size()) return std::nullopt;
    std::string_view digits = code.substr(prefix.size());
    // One spelling per key: "F2" passes, "F02" does not.
    if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
    int n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The end check refuses trailing text such as "F1x"; a number too large for int is reported
    // through ec.
    if (ec != std::errc() || end != digits.data() + digits.size() || n < lo || n > hi) return std::nullopt;
    return n;
}

}  // namespace

std::optional<KeySym> keysym_for_code(std::string_view code) {
    // Letters give the lowercase keysym, the unshifted symbol that the hotkey code compares
    // keycodes against. For "KeyC", 'C' - 'A' is 2, so the result is XK_a + 2, which is XK_c.
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
        return KeySym(XK_a + (code[3] - 'A'));
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
        return KeySym(XK_0 + (code[5] - '0'));
    if (code.size() == 7 && code.starts_with("Numpad") && code[6] >= '0' && code[6] <= '9')
        return KeySym(XK_KP_0 + (code[6] - '0'));
    // "F12" gives XK_F1 + 11. A name that starts with F but does not fit goes on to the table.
    if (auto n = numbered(code, "F", 1, 24)) return KeySym(XK_F1 + (*n - 1));
    for (const auto& [name, sym] : kNamed)
        if (name == code) return sym;
    return std::nullopt;
}

// The order is fixed here, so the same set of modifiers gives the same text however the caller
// combined the bits.
std::string combo_text(std::string_view code, uint8_t modifiers) {
    std::string out;
    if (modifiers & kControl) out += "Ctrl+";
    if (modifiers & kAlt) out += "Alt+";
    if (modifiers & kShift) out += "Shift+";
    if (modifiers & kSuper) out += "Super+";
    out += code;
    return out;
}

}  // namespace orvanta::platform::x11
