// The shortcut commands: change one binding, list, reset, suspend and resume
// every registration, and switch the handling of presses off and on.
#include <fmt/format.h>

#include "base/log.hpp"
#include "base/unicode_text.hpp"
#include "capture/capture_commands.hpp"
#include "capture/capture_state.hpp"
#include "capture/shortcut_map.hpp"

namespace orvanta::capture {

namespace {

// Inverts the map for the replies, so the entry "Ctrl+F1" to "region_instant" is sent as
// "region_instant" to "Ctrl+F1". Were two accelerators to share a binding, the one iterated last
// would win.
framework::Json turned_around(const ShortcutMap& map) {
    framework::Json out = framework::Json::object();
    for (auto& [accelerator, binding] : map) out[binding] = accelerator;
    return out;
}

}  // namespace

// The checks all come before the first change, so a refused request leaves the map and the
// registrations as they were.
CommandReply cmd_set_capture_shortcut(CommandContext& c, const Args& a) {
    const std::string& mode = a.text(0);
    const std::string& shortcut = a.text(1);
    if (std::find(kShortcutModes.begin(), kShortcutModes.end(), mode) == kShortcutModes.end())
        return error(fmt::format("unknown mode '{}'", mode));
    std::string trimmed(trim_white_space(shortcut));
    if (trimmed.empty()) return error("shortcut is empty");
    if (is_bare_key(trimmed))
        return error(fmt::format("shortcut '{}' needs a modifier (Ctrl, Alt, Shift or Super) unless it is a function key",
                                 trimmed));
    // Serves comparison and the log: "Ctrl+F1" and "control+f1" both give "control+f1". The
    // trimmed text itself is what gets registered, stored and returned.
    const std::string key = normalize_shortcut(trimmed);

    std::optional<std::string> old;
    with_shortcut_map([&](ShortcutMap& map) {
        for (auto& [accelerator, binding] : map)
            if (binding == mode) {
                old = accelerator;
                return;
            }
    });
    std::optional<std::string> conflict;
    // Comparing normalised texts catches a clash between two spellings of one key. The entry of
    // this mode is skipped, so asking again for the key it already has is no conflict.
    with_shortcut_map([&](ShortcutMap& map) {
        for (auto& [accelerator, binding] : map)
            if (binding != mode && normalize_shortcut(accelerator) == key) {
                conflict = binding;
                return;
            }
    });
    if (conflict) return error(fmt::format("shortcut '{}' is already bound to '{}'", shortcut, *conflict));
    if (old && normalize_shortcut(*old) == key) return framework::json_reply(trimmed);

    // The map still holds the old accelerator at this point, so when the new one fails to
    // register, putting the old one back is enough to restore the earlier state.
    if (old) (void)unregister_shortcut(c.app, *old);
    if (auto registered = register_shortcut(c.app, trimmed); !registered) {
        if (old) (void)register_shortcut(c.app, *old);
        return error(fmt::format("register '{}': {}", trimmed, registered.error()));
    }
    // Reached only once the new accelerator is registered. Erasing the old entry keeps one
    // accelerator for the mode, since the map is keyed by accelerator and would otherwise hold
    // both.
    with_shortcut_map([&](ShortcutMap& map) {
        if (old) map.erase(*old);
        map[trimmed] = mode;
        write_stderr(fmt::format("[capture] shortcut updated: {} (key={})\n", trimmed, key));
    });
    return framework::json_reply(trimmed);
}

CommandReply cmd_get_capture_shortcuts(CommandContext&, const Args&) {
    framework::Json out;
    with_shortcut_map([&](ShortcutMap& map) { out = turned_around(map); });
    return framework::json_reply(std::move(out));
}

CommandReply cmd_reset_capture_shortcuts(CommandContext& c, const Args&) {
    // Must run before the map is replaced: the accelerators to unregister are read from it.
    with_shortcut_map([&](ShortcutMap& map) {
        for (auto& [accelerator, binding] : map) (void)unregister_shortcut(c.app, accelerator);
    });
    auto defaults = default_shortcut_map();
    with_shortcut_map([&](ShortcutMap& map) { map = defaults; });
    for (auto& [accelerator, binding] : defaults) (void)register_shortcut(c.app, accelerator);
    // While this flag is set with no capture under way, on_global_shortcut refuses new captures
    // and reports kCaptureBusy, whose text sends the user to this reset.
    set_flag(CAPTURE_ACTIVE, false);
    // A visible capture window would make the next capture key bring it forward instead of
    // starting a capture.
    if (auto capture = c.app.window("capture")) (void)capture->hide();
    write_stderr("[capture] shortcuts reset to defaults\n");
    return framework::json_reply(turned_around(defaults));
}

CommandReply cmd_suspend_capture_shortcuts(CommandContext& c, const Args&) {
    // The map keeps its entries, because cmd_resume_capture_shortcuts registers again from them.
    with_shortcut_map([&](ShortcutMap& map) {
        for (auto& [accelerator, binding] : map) (void)unregister_shortcut(c.app, accelerator);
        write_stderr("[capture] shortcuts suspended for rebind\n");
    });
    return framework::null_reply();
}

CommandReply cmd_resume_capture_shortcuts(CommandContext& c, const Args&) {
    with_shortcut_map([&](ShortcutMap& map) {
        for (auto& [accelerator, binding] : map) (void)register_shortcut(c.app, accelerator);
        write_stderr("[capture] shortcuts resumed\n");
    });
    return framework::null_reply();
}

CommandReply cmd_set_capture_shortcuts_enabled(CommandContext& c, const Args& a) {
    if (auto shared = c.app.state<SharedCaptureState>()) {
        auto lock = lock_capture_state(*shared);
        // Hotkeys stay registered; on_global_shortcut reads this under the same lock and drops the
        // press. Its stop and cancel keys for a running scroll capture are tested earlier and
        // still work.
        shared->state.shortcuts_enabled = a.flag(0);
    }
    return framework::null_reply();
}

}  // namespace orvanta::capture
