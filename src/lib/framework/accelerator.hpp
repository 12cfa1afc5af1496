// Accelerator text ("Ctrl+Alt+1", "Shift+Escape", "Super+KeyA") and hotkeys.
//
// Grammar: tokens joined by "+", each trimmed; modifier words first, in any
// order and case ("Ctrl"/"Control", "Alt"/"Option", "Shift",
// "Super"/"Cmd"/"Command"/"Meta", and "CmdOrCtrl" meaning Control here);
// exactly one key last: a W3C KeyboardEvent code name ("KeyA", "Digit1",
// "ArrowUp", "Escape", "F1"…"F24", any case) or a short form (a single letter,
// digit or punctuation character, "Up", "Space", "Enter", "Esc", ...).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace orvanta::framework {

struct Hotkey {
    uint8_t modifiers = 0;  // platform::Modifier bits: shift 1, control 2, alt 4, super 8
    std::string code;       // W3C code name

    // "shift+control+alt+super+" (the held ones, in that order) then the code:
    // "control+alt+Digit2".
    std::string text() const;
    bool operator==(const Hotkey&) const = default;
};

Result<Hotkey> parse_accelerator(std::string_view accelerator);

}  // namespace orvanta::framework
