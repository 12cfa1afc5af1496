// System-wide hotkeys as passive key grabs on the root window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/result.hpp"

namespace orvanta::platform {

enum Modifier : uint8_t {
    kShift = 1,
    kControl = 2,
    kAlt = 4,
    kSuper = 8,
};

struct KeyEvent {
    std::string code;   // W3C KeyboardEvent code name: "KeyA", "Digit2", "F2", "Escape"
    uint8_t modifiers;  // Modifier bits of the grab that fired
    bool pressed;       // false for the release
};

// Owns its own X connection. Not thread-safe: use it from one thread (the
// framework uses the main thread and watches fd()).
class HotkeyGrabber {
public:
    HotkeyGrabber();
    ~HotkeyGrabber();
    HotkeyGrabber(const HotkeyGrabber&) = delete;
    HotkeyGrabber& operator=(const HotkeyGrabber&) = delete;

    // Whether the X connection is open.
    bool ok() const;

    // Whether the code name has a key on this keyboard map.
    bool knows_code(const std::string& code) const;

    // Grabs the key with exactly these modifiers, for every combination of
    // Caps Lock and Num Lock. Fails when the code has no key, or when another
    // client already grabs the combination (BadAccess).
    Status grab(const std::string& code, uint8_t modifiers);
    void ungrab(const std::string& code, uint8_t modifiers);

    // The connection's file descriptor, readable when events are pending.
    int fd() const;

    // Whether events already read off the connection wait in its queue: the
    // round trip of a grab or an ungrab reads whatever the server sent
    // before its answer, and fd() does not become readable for those.
    bool queued() const;

    // Reads every pending event and calls `on_key` for grabbed presses and
    // releases (auto-repeat releases are folded away).
    void dispatch(const std::function<void(const KeyEvent&)>& on_key);

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace orvanta::platform
