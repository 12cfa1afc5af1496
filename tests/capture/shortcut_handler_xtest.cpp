// The hotkey handler's outcomes and the shortcut commands, on a real X server
// with the real global-shortcut plugin; the capture task is replaced by a
// recorder.
#include <gtest/gtest.h>

#include <optional>

#include <fmt/format.h>

#include "capture/capture_commands.hpp"
#include "capture/shortcut_map.hpp"
#include "platform/hotkeys.hpp"
#include "support_app.hpp"

#include <X11/Xlib.h>
#undef Status

using namespace orvanta;
using namespace orvanta::capture;
using framework::Hotkey;
using framework::ShortcutState;
namespace mod = orvanta::platform;

namespace {

// Calls the hotkey handler directly with made-up key presses and works out what it did from three
// traces: the scroll flags, the recorded start and the text logged to stderr. A table covers the
// combinations of scroll, busy and enabled state, and later steps cover the capture window and the
// commands that change, suspend, reset and disable shortcuts. The recorder stands in for the
// capture task and never finishes a capture, so CAPTURE_ACTIVE stays set after a start until the
// test clears it. The commands act on real key registrations, and each step builds on the bindings
// the one before it left.
struct Start {
    std::string kind, label;
    bool instant;
};
// Set by the recorder when the handler starts a capture. It keeps its value until reset, so each
// check that expects a fresh start, or none, has to reset it first.
std::optional<Start> started;

enum class Outcome { Stop, Cancel, Toggle, Busy, Start, Nothing, NoBinding, Forward };

// Turns outcomes into words so that a failed check prints them. The switch has no default, which
// lets a compiler warn when a new outcome is not handled; the last return serves only values
// outside the enum.
const char* name(Outcome o) {
    switch (o) {
        case Outcome::Stop: return "stop";
        case Outcome::Cancel: return "cancel";
        case Outcome::Toggle: return "toggle";
        case Outcome::Busy: return "busy";
        case Outcome::Start: return "start";
        case Outcome::Nothing: return "nothing";
        case Outcome::NoBinding: return "no binding";
        case Outcome::Forward: return "capture window brought forward";
    }
    return "?";
}

// Flags are looked at first, then the recorder, then the log, and the first match wins. The log
// phrases must be the handler's own, letter for letter: a reworded message would come out here as
// Nothing.
Outcome observe(const std::string& log) {
    if (flag(SCROLL_STOP_REQUESTED)) return Outcome::Stop;
    if (flag(SCROLL_CANCEL_REQUESTED)) return Outcome::Cancel;
    if (started) return Outcome::Start;
    if (log.find("toggle-panel shortcut fired") != std::string::npos) return Outcome::Toggle;
    if (log.find("ignored — capture already active (stuck?)") != std::string::npos) return Outcome::Busy;
    if (log.find("capture window open — brought forward") != std::string::npos) return Outcome::Forward;
    if (log.find("no binding for") != std::string::npos) return Outcome::NoBinding;
    return Outcome::Nothing;
}

// Writes the setting straight into the shared state, under its lock, without going through the
// command that the last steps test.
void set_enabled(framework::App& app, bool on) {
    auto shared = app.state<SharedCaptureState>();
    auto lock = lock_capture_state(*shared);
    shared->state.shortcuts_enabled = on;
}

// Runs a command function directly, as if called from the window "main".
framework::CommandReply call(CommandReply (*fn)(CommandContext&, const Args&), framework::App& app,
                             std::vector<framework::ArgValue> values) {
    CommandContext context{app, "main"};
    return fn(context, Args(std::move(values)));
}

// Puts errors and results into one comparable string. A result is dumped as JSON, so a text reply
// keeps its quotes: Alt+T comes out as "Alt+T" with the quotation marks. Only for commands that
// reply with JSON; std::get throws on other kinds.
std::string text_of(const framework::CommandReply& reply) {
    if (!reply) return "error: " + reply.error();
    return std::get<framework::Json>(*reply).dump();
}

}  // namespace

TEST(ShortcutHandler, OutcomesAndCommands) {
    test_support::StderrCapture stderr_log;
    // Installed before the app runs, so no key press in this test can start a real capture.
    set_capture_starter([](const framework::App&, std::string kind, std::string label, bool instant) {
        started = Start{kind, label, instant};
    });
    int code = test_support::run_test_app([&](framework::App& app) {
        // The defaults are registered as at start-up.
        with_shortcut_map([&](ShortcutMap& map) {
            // Later steps check that changes, suspend and reset add and remove registrations, so
            // the defaults have to be registered with the real plugin first.
            for (auto& [accelerator, binding] : map) ASSERT_TRUE(register_shortcut(app, accelerator)) << accelerator;
        });

        const Hotkey region{mod::kShift, "F1"};
        const Hotkey scroll{mod::kShift, "F2"};
        const Hotkey scroll_instant{mod::kControl, "F2"};
        const Hotkey fullscreen_instant{mod::kControl, "F3"};
        const Hotkey toggle{mod::kShift, "Escape"};
        // These have no binding. They can still be tried because the handler is called directly,
        // without the X server having to deliver the key.
        const Hotkey f2{0, "F2"}, shift_f20{mod::kShift, "F20"}, escape{0, "Escape"}, unbound{mod::kControl, "KeyQ"};
        // One row is the state before a press, the key and the expected outcome. While a scroll
        // capture runs, the stop and cancel keys work even with shortcuts disabled or a capture
        // active; Shift+Escape then cancels instead of toggling the panel. With shortcuts disabled
        // the other keys do nothing.
        struct Case {
            bool scroll_active;
            Hotkey key;
            bool enabled;
            bool capture_active;
            Outcome outcome;
        } cases[] = {
            {true, f2, true, false, Outcome::Stop},
            {true, shift_f20, false, true, Outcome::Stop},
            {true, scroll, false, true, Outcome::Stop},
            {true, scroll_instant, true, true, Outcome::Stop},
            {true, escape, false, false, Outcome::Cancel},
            {true, toggle, true, false, Outcome::Cancel},
            {true, region, false, true, Outcome::Nothing},
            // A scroll capture under way is busy, not stuck: no busy report.
            {true, region, true, true, Outcome::Nothing},
            {true, region, true, false, Outcome::Start},
            {false, region, false, false, Outcome::Nothing},
            {false, toggle, false, false, Outcome::Nothing},
            {false, region, true, true, Outcome::Busy},
            {false, region, true, false, Outcome::Start},
            {false, toggle, true, true, Outcome::Toggle},
            {false, f2, true, false, Outcome::NoBinding},
            {false, escape, true, false, Outcome::NoBinding},
            {false, unbound, true, false, Outcome::NoBinding},
        };
        for (auto& c : cases) {
            set_flag(SCROLL_ACTIVE, c.scroll_active);
            // Everything observe looks at is wiped before each press, so that a row cannot pass or
            // fail on the traces of the one before.
            set_flag(SCROLL_STOP_REQUESTED, false);
            set_flag(SCROLL_CANCEL_REQUESTED, false);
            set_flag(CAPTURE_ACTIVE, c.capture_active);
            set_enabled(app, c.enabled);
            started.reset();
            stderr_log.fresh();
            on_global_shortcut(app, c.key, ShortcutState::Pressed);
            // Kept in a variable because fresh() hands out new output once, and both the outcome
            // and the press line are looked for in it.
            auto written = stderr_log.fresh();
            // One side is made a std::string so that the texts are compared and not two pointers.
            EXPECT_EQ(name(observe(written)), std::string(name(c.outcome))) << c.key.text() << " scroll=" << c.scroll_active
                                                                            << " enabled=" << c.enabled
                                                                            << " busy=" << c.capture_active;
            // The press is logged before anything is decided, so this line is expected in every
            // row, the disabled ones included.
            EXPECT_NE(written.find("[capture] ⌨ pressed raw='" + c.key.text() + "'"), std::string::npos);
            // Only a start sets CAPTURE_ACTIVE; nothing here clears it.
            EXPECT_EQ(flag(CAPTURE_ACTIVE), c.capture_active || c.outcome == Outcome::Start) << c.key.text();
        }
        set_flag(SCROLL_ACTIVE, false);
        set_enabled(app, true);

        // With the capture window on screen (selector, editor, error screen) a
        // capture key keeps that capture and brings the window forward,
        // whether the capture is still marked active or not.
        auto capture = framework::WindowBuilder("capture", "about:blank").title("Orvanta Capture").visible(true).build();
        ASSERT_TRUE(capture);
        for (bool active : {true, false}) {
            set_flag(CAPTURE_ACTIVE, active);
            started.reset();
            stderr_log.fresh();
            on_global_shortcut(app, fullscreen_instant, ShortcutState::Pressed);
            auto written = stderr_log.fresh();
            EXPECT_EQ(name(observe(written)), std::string(name(Outcome::Forward))) << written;
            // Bringing the window forward must not come with the busy report as well.
            EXPECT_EQ(written.find("Capture busy"), std::string::npos);
            EXPECT_EQ(flag(CAPTURE_ACTIVE), active) << "nothing changes for the capture on screen";
        }
        ASSERT_TRUE(capture->hide());
        // Hidden, with the capture still marked active and nothing under way:
        // stuck, and only then the busy report.
        set_flag(CAPTURE_ACTIVE, true);
        stderr_log.fresh();
        on_global_shortcut(app, fullscreen_instant, ShortcutState::Pressed);
        EXPECT_EQ(name(observe(stderr_log.fresh())), std::string(name(Outcome::Busy)));
        // The start checks that follow need a state with no capture window left over.
        ASSERT_TRUE(capture->destroy());

        // A start carries the kind, the label of the raw text and the style.
        set_flag(CAPTURE_ACTIVE, false);
        started.reset();
        // Shift+F1 is the default for region_editor, which gives the kind "region", the editor
        // style and so `instant` false.
        on_global_shortcut(app, region, ShortcutState::Pressed);
        ASSERT_TRUE(started);
        EXPECT_EQ(started->kind, "region");
        EXPECT_EQ(started->label, "⇧F1");
        EXPECT_FALSE(started->instant);
        // The binding is looked up under a normalised key, in lower case with the modifier in
        // front.
        EXPECT_NE(stderr_log.text().find("lookup-key='shift+f1'"), std::string::npos);
        // The recorder left the flag set; without clearing it the next press would count as busy
        // and start nothing.
        set_flag(CAPTURE_ACTIVE, false);
        started.reset();
        on_global_shortcut(app, fullscreen_instant, ShortcutState::Pressed);
        ASSERT_TRUE(started);
        EXPECT_EQ(started->kind, "fullscreen");
        EXPECT_TRUE(started->instant);

        // A release does nothing and writes nothing.
        set_flag(CAPTURE_ACTIVE, false);
        started.reset();
        stderr_log.fresh();
        on_global_shortcut(app, region, ShortcutState::Released);
        EXPECT_FALSE(started);
        EXPECT_EQ(stderr_log.fresh(), "");

        // set_capture_shortcut, step by step.
        using V = framework::ArgValue;
        // Gives the reply of set_capture_shortcut as text, so that refusals and successes can be
        // compared in the same way.
        auto set = [&](const char* mode, const char* shortcut) {
            return text_of(call(cmd_set_capture_shortcut, app, {V(std::string(mode)), V(std::string(shortcut))}));
        };
        auto bindings = [&] { return std::get<framework::Json>(*call(cmd_get_capture_shortcuts, app, {})); };
        auto* plugin = app.plugin<framework::GlobalShortcutPlugin>();
        // Modes are named with their style, as in region_editor; the bare kind is not one of them.
        EXPECT_EQ(set("region", "Alt+R"), "error: unknown mode 'region'");
        EXPECT_EQ(set("region_editor", "   "), "error: shortcut is empty");
        EXPECT_EQ(set("region_editor", "Shift+F2"), "error: shortcut 'Shift+F2' is already bound to 'scroll_editor'");
        stderr_log.fresh();
        // The reply repeats the text as typed, but the stored binding keeps its spelling Shift+F1.
        // The two count as the same key because they are compared in normalised form.
        EXPECT_EQ(set("region_editor", "F1+Shift"), "\"F1+Shift\"");
        EXPECT_EQ(stderr_log.fresh(), "") << "the same key changes and logs nothing";
        EXPECT_EQ(bindings()["region_editor"], "Shift+F1");
        // Blanks around the text are dropped before it is stored. The logged key shows the normal
        // form: Ctrl is written as control, and alt comes before it.
        EXPECT_EQ(set("region_editor", " Ctrl+Alt+9 "), "\"Ctrl+Alt+9\"");
        EXPECT_NE(stderr_log.fresh().find("[capture] shortcut updated: Ctrl+Alt+9 (key=alt+control+9)\n"), std::string::npos);
        EXPECT_EQ(bindings()["region_editor"], "Ctrl+Alt+9");
        EXPECT_TRUE(plugin->is_registered("Ctrl+Alt+9"));
        // The old key has to be given back, or it would stay taken from other programs.
        EXPECT_FALSE(plugin->is_registered("Shift+F1"));
        // This binding and the F9 one below also serve the later steps, which check that suspend
        // or reset removes them.
        EXPECT_EQ(set("toggle_panel", "Alt+T"), "\"Alt+T\"");

        // A key without a modifier would be taken from every other program:
        // refused, unless it is a function key.
        for (auto* bare : {"a", "Space", "Escape", "Digit5"}) {
            EXPECT_EQ(set("region_editor", bare),
                      fmt::format("error: shortcut '{}' needs a modifier (Ctrl, Alt, Shift or Super) unless it is a function key", bare));
        }
        // The refusals above must leave both the binding and its registration as they were.
        EXPECT_EQ(bindings()["region_editor"], "Ctrl+Alt+9");
        EXPECT_TRUE(plugin->is_registered("Ctrl+Alt+9"));
        EXPECT_EQ(set("window_editor", "F9"), "\"F9\"");
        EXPECT_TRUE(plugin->is_registered("F9"));

        // Another client owns Ctrl+Alt+8: the change is refused and the old
        // binding is registered again.
        Display* other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
        // Grabs are made by key code, which depends on the keyboard layout, so the code for "8" is
        // looked up.
        KeyCode eight = XKeysymToKeycode(other, XStringToKeysym("8"));
        // Mod1Mask is the modifier that usually carries Alt, so this is Ctrl+Alt+8.
        XGrabKey(other, eight, ControlMask | Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
        // Without waiting for the server, the command below might register the key before this
        // grab takes hold.
        XSync(other, False);
        auto refused = set("region_editor", "Ctrl+Alt+8");
        // Only the beginning is compared; what follows the colon is the reason reported by the
        // failed registration.
        EXPECT_TRUE(refused.starts_with("error: register 'Ctrl+Alt+8': ")) << refused;
        EXPECT_TRUE(plugin->is_registered("Ctrl+Alt+9"));
        EXPECT_EQ(bindings()["region_editor"], "Ctrl+Alt+9");
        // Closing the connection releases its grab.
        XCloseDisplay(other);

        // Swapping two bindings one call at a time fails at the first call.
        EXPECT_EQ(set("scroll_editor", "Shift+F3"), "error: shortcut 'Shift+F3' is already bound to 'fullscreen_editor'");

        // Suspend takes every registration away; resume brings them back.
        (void)call(cmd_suspend_capture_shortcuts, app, {});
        EXPECT_FALSE(plugin->is_registered("Ctrl+Alt+9"));
        EXPECT_FALSE(plugin->is_registered("Alt+T"));
        (void)call(cmd_resume_capture_shortcuts, app, {});
        EXPECT_TRUE(plugin->is_registered("Ctrl+Alt+9"));
        EXPECT_TRUE(plugin->is_registered("Alt+T"));

        // Reset: the nine defaults, registered, and a stuck capture cleared.
        set_flag(CAPTURE_ACTIVE, true);
        auto reset = call(cmd_reset_capture_shortcuts, app, {});
        ASSERT_TRUE(reset);
        auto defaults = std::get<framework::Json>(*reset);
        // Four kinds (region, scroll, fullscreen, window) in two styles each make eight, and
        // toggle_panel is the ninth.
        EXPECT_EQ(defaults.size(), 9u);
        EXPECT_EQ(defaults["region_editor"], "Shift+F1");
        EXPECT_EQ(defaults["window_instant"], "Ctrl+F4");
        EXPECT_EQ(defaults["toggle_panel"], "Shift+Escape");
        EXPECT_FALSE(flag(CAPTURE_ACTIVE));
        EXPECT_TRUE(plugin->is_registered("Shift+F1"));
        // The keys chosen earlier have to be released too, not just replaced in the map.
        EXPECT_FALSE(plugin->is_registered("Ctrl+Alt+9"));
        EXPECT_FALSE(plugin->is_registered("F9"));
        EXPECT_FALSE(plugin->is_registered("Alt+T"));

        // Disabled: presses are dropped after the first log line.
        (void)call(cmd_set_capture_shortcuts_enabled, app, {V(false)});
        started.reset();
        // CAPTURE_ACTIVE was cleared by the reset and no scroll capture runs, so the disabled
        // setting is the only thing that can hold this start back.
        on_global_shortcut(app, region, ShortcutState::Pressed);
        EXPECT_FALSE(started);
        (void)call(cmd_set_capture_shortcuts_enabled, app, {V(true)});
        // The same press with only the setting changed back.
        on_global_shortcut(app, region, ShortcutState::Pressed);
        EXPECT_TRUE(started);
    });
    EXPECT_EQ(code, 0);
}
