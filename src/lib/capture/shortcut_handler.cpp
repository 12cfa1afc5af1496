#include "capture/shortcut_handler.hpp"

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/unicode_text.hpp"
#include "capture/capture_state.hpp"
#include "capture/native_capture.hpp"
#include "capture/shortcut_map.hpp"

namespace orvanta::capture {

namespace {

CaptureStarter& starter() {
    static CaptureStarter start = [](const framework::App& app, std::string kind, std::string label, bool instant) {
        app.tasks().post([app, kind = std::move(kind), label = std::move(label), instant] {
            native_capture(app, kind, label, instant);
        });
    };
    return start;
}

}  // namespace

void set_capture_starter(CaptureStarter s) { starter() = std::move(s); }

void on_global_shortcut(framework::App& app, const framework::Hotkey& hotkey, framework::ShortcutState state) {
    if (state == framework::ShortcutState::Released) return;
    const std::string raw = hotkey.text();
    const std::string lower = to_lower(raw);
    write_stderr(fmt::format("[capture] ⌨ pressed raw='{}' lookup-key='{}'\n", raw, normalize_shortcut(lower)));

    if (flag(SCROLL_ACTIVE)) {
        if (lower.find("f2") != std::string::npos) return set_flag(SCROLL_STOP_REQUESTED, true);
        if (auto binding = lookup_binding(lower); binding && binding->starts_with("scroll_"))
            return set_flag(SCROLL_STOP_REQUESTED, true);
        if (lower.find("escape") != std::string::npos || lower == "esc")
            return set_flag(SCROLL_CANCEL_REQUESTED, true);
    }

    if (auto shared = app.state<SharedCaptureState>()) {
        bool enabled;
        {
            auto lock = lock_capture_state(*shared);
            enabled = shared->state.shortcuts_enabled;
        }
        if (!enabled) return;
    }

    auto binding = lookup_binding(lower);
    if (!binding) {
        write_stderr(fmt::format("[capture] no binding for '{}'\n", lower));
        return;
    }
    if (*binding == "toggle_panel") {
        write_stderr("[capture] toggle-panel shortcut fired\n");
        // A minimised panel is brought back as it was; collapsing or expanding
        // a window nobody sees would leave it out of reach.
        if (auto main = app.window("main")) {
            if (auto minimized = main->is_minimized(); minimized && *minimized) {
                (void)main->unminimize();
                (void)main->show();
                (void)main->set_focus();
                write_stderr("[capture] panel was minimised — brought back\n");
                return;
            }
        }
        (void)app.emit(kTogglePanel, framework::Json());
        return;
    }
    auto underscore = binding->rfind('_');
    std::string style = underscore == std::string::npos ? "" : binding->substr(underscore + 1);
    if (underscore == std::string::npos || (style != "editor" && style != "instant")) {
        write_stderr(fmt::format("[capture] invalid mode binding '{}'\n", *binding));
        return;
    }
    std::string kind = binding->substr(0, underscore);

    if (flag(CAPTURE_ACTIVE)) {
        write_stderr("[capture] ignored — capture already active (stuck?)\n");
        if (auto main = app.window("main")) (void)emit_capture_error_event(*main, kCaptureBusy);
        return;
    }
    set_flag(CAPTURE_ACTIVE, true);
    starter()(app, std::move(kind), shortcut_label(raw), style == "instant");
}

}  // namespace orvanta::capture
