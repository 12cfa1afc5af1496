// Accelerator text ("Ctrl+Alt+1") with arbitrary input: parsing never
// crashes, fails with its own error text, and an accepted hotkey's text
// ("control+alt+Digit1") reads back as the same hotkey.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "framework/accelerator.hpp"

using orvanta::framework::parse_accelerator;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto hotkey = parse_accelerator(text);
    if (!hotkey) {
        if (!hotkey.error().starts_with("invalid shortcut \"")) std::abort();
        return 0;
    }
    if (hotkey->code.empty()) std::abort();
    auto again = parse_accelerator(hotkey->text());
    if (!again || !(*again == *hotkey)) std::abort();
    return 0;
}
