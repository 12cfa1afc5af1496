// W3C KeyboardEvent code names ("KeyA", "Digit2", "F2", "ArrowUp", ...) and
// the X keysyms of the keys they name on a US layout.
#pragma once

#include "platform/x11/xlib.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta::platform::x11 {

std::optional<KeySym> keysym_for_code(std::string_view code);

// "Ctrl+Alt+Shift+Super+{code}" with the modifiers that are set.
std::string combo_text(std::string_view code, uint8_t modifiers);

}  // namespace orvanta::platform::x11
