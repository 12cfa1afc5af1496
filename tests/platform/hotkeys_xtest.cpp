// Global hotkeys: grabs on the root window pressed through XTest, under
// openbox as in a desktop session.
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <thread>

#include "platform/hotkeys.hpp"
#include "platform/x_test_support.hpp"

namespace orvanta::platform {
namespace {

using test::XClient;

// Dispatches until `count` events came or `limit` has passed.
std::vector<KeyEvent> collect(HotkeyGrabber& g, size_t count,
                              std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    std::vector<KeyEvent> out;
    auto end = std::chrono::steady_clock::now() + limit;
    while (out.size() < count && std::chrono::steady_clock::now() < end) {
        pollfd p{g.fd(), POLLIN, 0};
        poll(&p, 1, 50);
        g.dispatch([&](const KeyEvent& e) { out.push_back(e); });
    }
    return out;
}

void expect_press_release(const std::vector<KeyEvent>& events, const std::string& code, uint8_t mods) {
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, code);
    EXPECT_EQ(events[0].modifiers, mods);
    EXPECT_TRUE(events[0].pressed);
    EXPECT_EQ(events[1].code, code);
    EXPECT_EQ(events[1].modifiers, mods);
    EXPECT_FALSE(events[1].pressed);
}

class HotkeysTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(g.ok()); }

    // Holds the modifiers, taps the key, lets go of the modifiers.
    void press(std::initializer_list<KeySym> mods, KeySym key) {
        for (KeySym m : mods) x.key(m, true);
        x.tap(key);
        for (auto it = std::rbegin(mods); it != std::rend(mods); ++it) x.key(*it, false);
    }

    XClient x;
    HotkeyGrabber g;
};

TEST_F(HotkeysTest, PressAndReleaseOfTheGrabbedComboAreDelivered) {
    ASSERT_TRUE(g.grab("KeyK", kControl | kAlt));
    press({XK_Control_L, XK_Alt_L}, XK_k);
    expect_press_release(collect(g, 2), "KeyK", kControl | kAlt);
}

TEST_F(HotkeysTest, OnlyTheExactModifiersFire) {
    ASSERT_TRUE(g.grab("KeyK", kControl | kAlt));
    ASSERT_TRUE(g.grab("F8", 0));
    ASSERT_TRUE(g.grab("F8", kShift));
    press({XK_Control_L}, XK_k);                          // Alt missing
    press({XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_k);    // Shift extra
    press({}, XK_F8);
    press({XK_Shift_L}, XK_F8);
    auto events = collect(g, 4);
    ASSERT_EQ(events.size(), 4u);
    expect_press_release({events[0], events[1]}, "F8", 0);
    expect_press_release({events[2], events[3]}, "F8", kShift);
}

TEST_F(HotkeysTest, SuperIsTheModifierOfSuperL) {
    ASSERT_TRUE(g.grab("Digit3", kControl | kSuper));
    press({XK_Super_L, XK_Control_L}, XK_3);
    expect_press_release(collect(g, 2), "Digit3", kControl | kSuper);
}

TEST_F(HotkeysTest, CapsLockAndNumLockDoNotStopAHotkey) {
    ASSERT_TRUE(g.grab("KeyJ", kControl | kShift));
    x.tap(XK_Caps_Lock);
    x.tap(XK_Num_Lock);
    unsigned state = 0;
    XkbGetIndicatorState(x.d(), XkbUseCoreKbd, &state);
    EXPECT_EQ(state & 3u, 3u) << "Caps Lock and Num Lock are on";
    press({XK_Control_L, XK_Shift_L}, XK_j);
    auto events = collect(g, 2);
    x.tap(XK_Caps_Lock);
    x.tap(XK_Num_Lock);
    expect_press_release(events, "KeyJ", kControl | kShift);
}

TEST_F(HotkeysTest, ReleaseIsDeliveredWhenTheModifiersGoFirst) {
    ASSERT_TRUE(g.grab("Escape", kShift));
    x.key(XK_Shift_L, true);
    x.key(XK_Escape, true);
    x.key(XK_Shift_L, false);
    x.key(XK_Escape, false);
    expect_press_release(collect(g, 2), "Escape", kShift);
}

TEST_F(HotkeysTest, HeldKeyGivesOnePressAndOneRelease) {
    // Fast auto-repeat: 100 ms delay, 50 repeats a second.
    ASSERT_TRUE(XkbSetAutoRepeatRate(x.d(), XkbUseCoreKbd, 100, 20));
    XAutoRepeatOn(x.d());
    XSync(x.d(), False);
    ASSERT_TRUE(g.grab("KeyL", kAlt));
    x.key(XK_Alt_L, true);
    x.key(XK_l, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // long enough to repeat
    x.key(XK_l, false);
    x.key(XK_Alt_L, false);
    auto events = collect(g, 2);
    // A repeat that was not folded away would be queued right behind.
    auto more = collect(g, 1, std::chrono::milliseconds(300));
    events.insert(events.end(), more.begin(), more.end());
    expect_press_release(events, "KeyL", kAlt);
}

TEST_F(HotkeysTest, ComboHeldByAnotherClientIsRefused) {
    XClient other;
    const KeyCode f5 = XKeysymToKeycode(other.d(), XK_F5);
    XGrabKey(other.d(), f5, ShiftMask, other.root(), False, GrabModeAsync, GrabModeAsync);
    XSync(other.d(), False);

    auto st = g.grab("F5", kShift);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), "another client already grabs Shift+F5");

    // Ours is released completely: once the other client lets go, it is free.
    XUngrabKey(other.d(), f5, ShiftMask, other.root());
    XSync(other.d(), False);
    EXPECT_TRUE(g.grab("F5", kShift));
}

TEST_F(HotkeysTest, UngrabFreesTheCombo) {
    ASSERT_TRUE(g.grab("KeyP", kControl | kAlt | kShift));
    ASSERT_TRUE(g.grab("KeyP", kControl | kAlt | kShift));  // twice is fine
    g.ungrab("KeyP", kControl | kAlt | kShift);

    XClient other;
    const KeyCode p = XKeysymToKeycode(other.d(), XK_p);
    XGrabKey(other.d(), p, ControlMask | Mod1Mask | ShiftMask, other.root(), False, GrabModeAsync,
             GrabModeAsync);
    XSync(other.d(), False);
    auto st = g.grab("KeyP", kControl | kAlt | kShift);
    EXPECT_FALSE(st);
    EXPECT_EQ(st.error(), "another client already grabs Ctrl+Alt+Shift+KeyP");
}

TEST_F(HotkeysTest, CodeNamesMapToKeys) {
    for (const char* code : {"KeyA", "KeyZ", "Digit0", "Digit9", "F1", "F12", "Escape", "Space", "Enter", "Tab",
                             "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown", "ArrowUp",
                             "ArrowDown", "ArrowLeft", "ArrowRight", "Minus", "Equal", "BracketLeft",
                             "BracketRight", "Backslash", "Semicolon", "Quote", "Backquote", "Comma", "Period",
                             "Slash", "CapsLock", "PrintScreen", "ScrollLock", "Pause", "NumLock", "Numpad0",
                             "Numpad9", "NumpadAdd", "NumpadSubtract", "NumpadMultiply", "NumpadDivide",
                             "NumpadDecimal", "NumpadEnter", "AudioVolumeUp", "AudioVolumeDown",
                             "AudioVolumeMute", "MediaPlayPause", "MediaTrackNext", "MediaTrackPrevious",
                             "MediaStop", "ContextMenu"})
        EXPECT_TRUE(g.knows_code(code)) << code;
    for (const char* code : {"", "Key", "KeyAA", "Keya", "Digit10", "F0", "F25", "F01", "Numpad10", "Esc"})
        EXPECT_FALSE(g.knows_code(code)) << code;

    auto st = g.grab("Esc", 0);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), "unknown key code 'Esc'");
}

TEST_F(HotkeysTest, NumpadAndPunctuationKeysFire) {
    ASSERT_TRUE(g.grab("Numpad5", kControl));
    ASSERT_TRUE(g.grab("BracketLeft", kAlt));
    x.tap(XK_Num_Lock);  // keypad digits need Num Lock
    press({XK_Control_L}, XK_KP_5);
    x.tap(XK_Num_Lock);
    press({XK_Alt_L}, XK_bracketleft);
    auto events = collect(g, 4);
    ASSERT_EQ(events.size(), 4u);
    expect_press_release({events[0], events[1]}, "Numpad5", kControl);
    expect_press_release({events[2], events[3]}, "BracketLeft", kAlt);
}

}  // namespace
}  // namespace orvanta::platform
