#include "capture/shortcut_handler.hpp"

#include <deque>
#include <mutex>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/unicode_text.hpp"
#include "capture/capture_state.hpp"
#include "capture/focus_return.hpp"
#include "capture/native_capture.hpp"
#include "capture/shortcut_map.hpp"

namespace orvanta::capture {

namespace {

struct Press {
    std::string kind, label;
    bool instant;
};

// The capture task under way, and the presses that came while it ran: they
// are captured in turn when it ends, so quick presses lose no shot. The lock
// orders a press against the end of the task, which clears CAPTURE_ACTIVE
// before it looks at the queue.
struct CaptureRuns {
    std::mutex mutex;
    bool running = false;
    std::deque<Press> queued;
};

CaptureRuns& runs() {
    static CaptureRuns r;
    return r;
}

// More presses than this while one capture runs are not a user waiting for
// each shot.
constexpr size_t kMostQueued = 4;

void start_press(const framework::App& app, Press press);

// A capture window on screen (selector, editor, error screen) keeps its
// capture: a capture key brings it forward instead of starting another.
bool bring_capture_window_forward(const framework::App& app) {
    auto capture = app.window("capture");
    if (!capture) return false;
    auto visible = capture->is_visible();
    if (!visible || !*visible) return false;
    (void)capture->show();
    (void)capture->set_focus();
    return true;
}

// Runs when a capture task ends: the next queued press, if its capture can
// start (the one that ended may have left the capture window open).
void run_next_press(const framework::App& app) {
    std::optional<Press> next;
    {
        std::lock_guard lock(runs().mutex);
        runs().running = false;
        if (!runs().queued.empty() && !flag(CAPTURE_ACTIVE)) {
            next = std::move(runs().queued.front());
            runs().queued.pop_front();
            runs().running = true;
            set_flag(CAPTURE_ACTIVE, true);
        } else {
            runs().queued.clear();
        }
    }
    if (!next) return;
    if (bring_capture_window_forward(app)) {
        write_stderr("[capture] queued press dropped — the capture window is open\n");
        set_flag(CAPTURE_ACTIVE, false);
        std::lock_guard lock(runs().mutex);
        runs().running = false;
        runs().queued.clear();
        return;
    }
    write_stderr(fmt::format("[capture] queued {} capture starts\n", next->kind));
    start_press(app, std::move(*next));
}

CaptureStarter& starter() {
    static CaptureStarter start = [](const framework::App& app, std::string kind, std::string label, bool instant) {
        {
            std::lock_guard lock(runs().mutex);
            runs().running = true;
        }
        app.tasks().post([app, kind = std::move(kind), label = std::move(label), instant] {
            native_capture(app, kind, label, instant);
            run_next_press(app);
        });
    };
    return start;
}

void start_press(const framework::App& app, Press press) {
    starter()(app, std::move(press.kind), std::move(press.label), press.instant);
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

    // The capture on screen is kept: nothing of it is thrown away.
    if (bring_capture_window_forward(app)) {
        write_stderr("[capture] capture window open — brought forward\n");
        return;
    }
    Press press{std::move(kind), shortcut_label(raw), style == "instant"};
    {
        std::lock_guard lock(runs().mutex);
        if (runs().running) {
            if (runs().queued.size() < kMostQueued) {
                write_stderr(fmt::format("[capture] {} capture queued — another is under way\n", press.kind));
                runs().queued.push_back(std::move(press));
            } else {
                write_stderr("[capture] ignored — too many captures queued\n");
            }
            return;
        }
    }
    if (flag(CAPTURE_ACTIVE)) {
        if (flag(SCROLL_ACTIVE)) {
            write_stderr("[capture] ignored — a scroll capture is running\n");
            return;
        }
        // Nothing under way and no capture window: a capture that never ended.
        write_stderr("[capture] ignored — capture already active (stuck?)\n");
        if (auto main = app.window("main")) (void)emit_capture_error_event(*main, kCaptureBusy);
        return;
    }
    remember_focus_before_capture();
    set_flag(CAPTURE_ACTIVE, true);
    start_press(app, std::move(press));
}

}  // namespace orvanta::capture
