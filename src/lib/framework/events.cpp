// Events to pages: the native side evaluates a small dispatch call in every
// web view that listens to the event.
#include <fmt/format.h>

#include "framework/core.hpp"

namespace orvanta::framework {

bool valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (char ch : name) {
        bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
                  ch == '/' || ch == ':' || ch == '_';
        if (!ok) return false;
    }
    return true;
}

std::string event_script(std::string_view event, const Json& payload) {
    // Name and payload are written as JSON, which quotes and escapes them as script literals. The
    // && makes the call do nothing in a page without __ORVANTA__.
    return fmt::format("window.__ORVANTA__&&window.__ORVANTA__.dispatch({},{})", Json(event).dump(),
                       payload.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void dispatch_event(const std::string& event, const Json& payload, const std::string& script,
                    const std::string* only_label) {
    auto* c = core();
    // Observers run before the lock is taken and even when no page listens; an empty label tells
    // them the event goes to every window.
    for (auto& observer : c->event_observers) observer(event, payload, only_label ? *only_label : std::string());
    std::vector<std::shared_ptr<WindowState>> targets;
    {
        // The lock covers only the choice of targets; the shared pointers keep each state alive
        // for the evaluation after it.
        std::lock_guard lock(c->windows_mutex);
        for (auto& [label, state] : c->windows) {
            if (only_label && label != *only_label) continue;
            auto it = state->listeners.find(event);
            if (it != state->listeners.end() && !it->second.empty()) targets.push_back(state);
        }
    }
    if (targets.empty()) return;
    for (auto& state : targets) {
        if (!state->alive || !state->view) continue;
        webkit_web_view_evaluate_javascript(state->view, script.c_str(), gssize(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    }
}

}  // namespace orvanta::framework
