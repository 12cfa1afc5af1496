#include "capture/focus_return.hpp"

#include <cstdint>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "base/log.hpp"
#include "capture/capture_state.hpp"
#include "platform/windows.hpp"

namespace orvanta::capture {

namespace {

struct Remembered {
    std::mutex mutex;
    std::optional<uint64_t> window;
    // Changes of the focus to other programs' windows counted so far.
    uint64_t foreign_changes = 0;
};

Remembered& remembered() {
    static Remembered r;
    return r;
}

// The program's own window of that X id (the panel, when the capture started
// there) gets the focus as the framework gives it, if it is still shown.
void focus_own_window(const framework::App& app, uint64_t id) {
    for (auto& label : app.window_labels()) {
        auto window = app.window(label);
        auto native = window ? window->native_id() : Result<uint64_t>(error("gone"));
        if (!native || *native != id) continue;
        auto visible = window->is_visible();
        if (visible && *visible) (void)window->set_focus();
        return;
    }
}

}  // namespace

void remember_focus_before_capture() {
    auto changes = platform::foreign_focus().changes;
    auto active = platform::active_window();
    bool own = active && platform::is_own_window(*active);
    std::lock_guard lock(remembered().mutex);
    if (remembered().window && (!active || own)) return;
    remembered().window = active;
    remembered().foreign_changes = changes;
}

void hand_focus_back(const framework::App& app) {
    // The panel still asks for an instant capture's name: the flow goes on
    // there, and hands the focus back when the dialog closes.
    if (flag(PANEL_SHOWS_INSTANT_FILE)) return;
    std::optional<uint64_t> target;
    uint64_t changes = 0;
    {
        std::lock_guard lock(remembered().mutex);
        target.swap(remembered().window);
        changes = remembered().foreign_changes;
    }
    if (!target) return;
    // The user went to another program's window meanwhile (and may have come
    // back to answer the dialog): the focus goes back there instead.
    if (auto went = platform::foreign_focus(); went.changes != changes && went.window != *target) {
        write_stderr(fmt::format("[capture] the user chose window {:#x} meanwhile\n", went.window));
        target = went.window;
    }
    auto now = platform::active_window();
    if (now && now != target && !platform::is_own_window(*now)) {
        write_stderr(fmt::format("[capture] focus left with window {:#x}, another program's\n", *now));
        return;
    }
    if (platform::is_own_window(*target)) {
        focus_own_window(app, *target);
        return;
    }
    if (!platform::window_on_screen(*target)) return;
    if (auto given = framework::focus_other_window(*target); !given) {
        write_stderr(fmt::format("[capture] focus not handed back to window {:#x}: {}\n", *target, given.error()));
        return;
    }
    write_stderr(fmt::format("[capture] focus handed back to window {:#x}\n", *target));
}

}  // namespace orvanta::capture
