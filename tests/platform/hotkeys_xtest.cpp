// Global hotkeys: grabs on the root window pressed through XTest, under
// openbox as in a desktop session.
#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/hotkeys.hpp"
#include "platform/x11/error_trap.hpp"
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
        // Each wait lasts at most 50 ms, so the deadline is checked again even when nothing
        // arrives. The result of poll is ignored on purpose: dispatch also has to run when the
        // socket is quiet, because an earlier round trip may already have read events into the
        // connection's queue.
        pollfd p{g.fd(), POLLIN, 0};
        poll(&p, 1, 50);
        g.dispatch([&](const KeyEvent& e) { out.push_back(e); });
    }
    // Fewer than `count` events come back on a timeout, and more when one dispatch delivers
    // several, so callers check the size before they index.
    return out;
}

void expect_press_release(const std::vector<KeyEvent>& events, const std::string& code, uint8_t mods) {
    // A fatal assertion leaves only this helper, not the calling test. It is here to keep the
    // indexing below in range.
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
        // The modifiers go up in reverse order, as nested keys would: for {Control, Alt} the
        // server sees Control down, Alt down, the tap, Alt up, Control up.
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
    // The two combinations that must not fire come first. If either did, its events would take
    // places 0 and 1 of the four collected and the code checks below would fail, so no extra wait
    // for silence is needed.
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
    // EXPECT rather than ASSERT, so that a failure here still reaches the taps that turn both
    // locks off again.
    EXPECT_EQ(state & 3u, 3u) << "Caps Lock and Num Lock are on";
    press({XK_Control_L, XK_Shift_L}, XK_j);
    auto events = collect(g, 2);
    // The locks are state of the X server, not of this connection, and would stay on for later
    // tests. They are tapped back before the events are judged.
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
    // When Escape goes up, Shift is already up, so the state in the server's release event has no
    // Shift bit. The expected kShift on both events means the grabber must report the release with
    // the modifiers of the press.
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
    // With a 100 ms delay and 20 ms between repeats, 600 ms leaves room for about (600 - 100) / 20
    // = 25 repeats, each of which could show up as an extra press or release.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // long enough to repeat
    x.key(XK_l, false);
    x.key(XK_Alt_L, false);
    auto events = collect(g, 2);
    // A repeat that was not folded away would be queued right behind.
    auto more = collect(g, 1, std::chrono::milliseconds(300));
    // Late events are joined to the first two, so a single stray one makes the size 3 and fails
    // the check for exactly one press and one release.
    events.insert(events.end(), more.begin(), more.end());
    expect_press_release(events, "KeyL", kAlt);
}

TEST_F(HotkeysTest, ComboHeldByAnotherClientIsRefused) {
    XClient other;
    const KeyCode f5 = XKeysymToKeycode(other.d(), XK_F5);
    XGrabKey(other.d(), f5, ShiftMask, other.root(), False, GrabModeAsync, GrabModeAsync);
    // Requests on two connections have no order between them. The sync makes sure the server holds
    // this grab before the grabber asks for the same combination.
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
    // One ungrab has to undo both grabs above: repeated grabs of a combination are not counted.
    g.ungrab("KeyP", kControl | kAlt | kShift);

    XClient other;
    const KeyCode p = XKeysymToKeycode(other.d(), XK_p);
    XGrabKey(other.d(), p, ControlMask | Mod1Mask | ShiftMask, other.root(), False, GrabModeAsync,
             GrabModeAsync);
    XSync(other.d(), False);
    // This refusal is the proof that the ungrab worked. The other client's XGrabKey could only
    // take hold if the combination was free, and only then is ours turned down now.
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
    // Near misses: names are case sensitive ("Keya"), take one letter or digit ("KeyAA",
    // "Digit10"), allow no leading zero ("F01") and are not abbreviated ("Esc").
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

// Keyboard map changes, as xdotool makes them for a symbol the map lacks.
// Every key it changes gets all its symbols back at the end.
class KeyMap {
public:
    explicit KeyMap(Display* d) : d_(d) { XDisplayKeycodes(d_, &min_, &max_); }
    ~KeyMap() {
        // Runs while the display is still open: the tests make the KeyMap a local, so it goes
        // before the fixture's client that owns the connection.
        for (auto& [kc, syms] : saved_) {
            XChangeKeyboardMapping(d_, kc, int(syms.size()), syms.data(), 1);
            XSync(d_, False);
        }
    }

    std::vector<KeySym> symbols(KeyCode kc) const {
        int per = 0;
        // Xlib allocates this list and sets `per` to the number of symbols for one key. The
        // symbols are copied out before XFree, so callers own what they get.
        KeySym* syms = XGetKeyboardMapping(d_, kc, 1, &per);
        std::vector<KeySym> out(syms, syms + std::max(per, 0));
        XFree(syms);
        return out;
    }
    // Searches from the highest keycode down for a key without any symbol. 0 means none was found;
    // X keycodes start at 8, so it cannot be mistaken for a key.
    KeyCode spare() const {
        for (int kc = max_; kc >= min_; --kc) {
            auto syms = symbols(KeyCode(kc));
            if (std::all_of(syms.begin(), syms.end(), [](KeySym s) { return s == NoSymbol; })) return KeyCode(kc);
        }
        return 0;
    }
    // Puts `sym` alone on the key.
    void set(KeyCode kc, KeySym sym) {
        // Only the first change of a key saves its symbols. Saving again on a later call would
        // store the test's own symbol as the original, and the destructor would then restore that.
        if (!std::count_if(saved_.begin(), saved_.end(), [&](auto& c) { return c.first == kc; }))
            saved_.emplace_back(kc, symbols(kc));
        // The server tells every client of the change with a MappingNotify, which is what the
        // grabber under test has to react to.
        XChangeKeyboardMapping(d_, kc, 1, &sym, 1);
        XSync(d_, False);
    }

private:
    Display* d_;
    int min_ = 0, max_ = 0;
    std::vector<std::pair<KeyCode, std::vector<KeySym>>> saved_;
};

// Waits for the grabber's connection to get something and dispatches it.
std::vector<KeyEvent> dispatch_next(HotkeyGrabber& g) {
    // Returns after one dispatch, even if the 5 seconds passed with nothing to read. The tests
    // below use it to let the grabber handle a mapping notice and drop the result.
    std::vector<KeyEvent> out;
    pollfd p{g.fd(), POLLIN, 0};
    poll(&p, 1, 5000);
    g.dispatch([&](const KeyEvent& e) { out.push_back(e); });
    return out;
}

TEST_F(HotkeysTest, AMappingNoticeNeverLetsGoOfAHotkeyWhoseKeysStay) {
    ASSERT_TRUE(g.grab("F9", kShift));
    // Another client tries for the same combination all along; it would get
    // it in any moment ours were let go (and ours could then not come back).
    std::atomic<bool> stop = false;
    std::atomic<int> stolen = 0, tries = 0;
    std::thread rival([&] {
        XClient other;
        x11::adopt_display(other.d());
        const KeyCode f9 = XKeysymToKeycode(other.d(), XK_F9);
        while (!stop) {
            x11::ErrorTrap trap(other.d());
            XGrabKey(other.d(), f9, ShiftMask, other.root(), False, GrabModeAsync, GrabModeAsync);
            // No error means the server gave the rival the grab, so ours was gone at that moment.
            // While ours is held, the request fails with BadAccess. A stolen grab is let go at
            // once, so the contest continues.
            if (trap.sync() == 0) {
                ++stolen;
                XUngrabKey(other.d(), f9, ShiftMask, other.root());
                XSync(other.d(), False);
            }
            ++tries;
        }
        x11::forget_display(other.d());
    });
    KeyMap map(x.d());
    const KeyCode spare = map.spare();
    ASSERT_NE(spare, 0);
    for (int i = 0; i < 100; ++i) {
        // Even rounds put F20 on the spare key and odd ones clear it, so each round is a real
        // change and the last one (i = 99) leaves the key empty. F9 itself never moves, so its
        // grab has no reason to be touched.
        map.set(spare, i % 2 ? NoSymbol : XK_F20);
        dispatch_next(g);
    }
    stop = true;
    rival.join();
    EXPECT_EQ(stolen, 0) << "the rival got Shift+F9 in " << stolen << " of " << tries << " tries";
    press({XK_Shift_L}, XK_F9);
    expect_press_release(collect(g, 2), "F9", kShift);
}

TEST_F(HotkeysTest, AHotkeyFollowsItsKeyToAnotherKeycode) {
    ASSERT_TRUE(g.grab("F10", kControl));
    KeyMap map(x.d());
    // Looked up before the map changes, because afterwards the symbol no longer leads to this
    // keycode.
    const KeyCode old_kc = XKeysymToKeycode(x.d(), XK_F10);
    const KeyCode spare = map.spare();
    ASSERT_NE(spare, 0);
    map.set(spare, XK_F10);
    map.set(old_kc, NoSymbol);
    dispatch_next(g);
    dispatch_next(g);
    const KeyCode ctrl = XKeysymToKeycode(x.d(), XK_Control_L);
    // Sent by keycode instead of through press(), since the point is that this very key, the
    // former spare one, now fires the hotkey.
    XTestFakeKeyEvent(x.d(), ctrl, True, 0);
    XTestFakeKeyEvent(x.d(), spare, True, 0);
    XTestFakeKeyEvent(x.d(), spare, False, 0);
    XTestFakeKeyEvent(x.d(), ctrl, False, 0);
    XSync(x.d(), False);
    expect_press_release(collect(g, 2), "F10", kControl);

    // The old keycode is no longer grabbed: another client may take it.
    XClient other;
    x11::adopt_display(other.d());
    {
        x11::ErrorTrap trap(other.d());
        XGrabKey(other.d(), old_kc, ControlMask, other.root(), False, GrabModeAsync, GrabModeAsync);
        // 0 means the grab raised no error, which is possible only if the grabber gave up Control
        // with the old keycode.
        EXPECT_EQ(trap.sync(), 0);
    }
    x11::forget_display(other.d());
}

TEST_F(HotkeysTest, KeyEventsReadByAGrabsRoundTripWaitInTheQueue) {
    ASSERT_TRUE(g.grab("F11", kControl));
    press({XK_Control_L}, XK_F11);  // synced: the server has sent both events
    // The next grab's round trip reads them off the socket before its answer.
    ASSERT_TRUE(g.grab("F12", kControl));
    pollfd p{g.fd(), POLLIN, 0};
    // The events are in Xlib's queue by now, so the descriptor stays silent although there is
    // work. A loop that only polls fd() would sleep on them; it has to ask queued() before it
    // waits.
    EXPECT_EQ(poll(&p, 1, 200), 0) << "nothing left to read on the connection";
    EXPECT_TRUE(g.queued());
    std::vector<KeyEvent> events;
    g.dispatch([&](const KeyEvent& e) { events.push_back(e); });
    expect_press_release(events, "F11", kControl);
    EXPECT_FALSE(g.queued());
}

}  // namespace
}  // namespace orvanta::platform
