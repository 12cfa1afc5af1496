// plugin:window — operations a page makes on its own window.
#include <cmath>

#include "framework/args.hpp"
#include "framework/core.hpp"
#include "framework/main_thread.hpp"
#include "platform/displays.hpp"

namespace orvanta::framework {

namespace {

void answer(Invoke& call, const Status& done) {
    if (done) call.reply.resolve(nullptr);
    else call.reply.reject(done.error());
}

template <class T, class F>
void answer_value(Invoke& call, const Result<T>& value, F to_json) {
    if (value) call.reply.resolve(to_json(*value));
    else call.reply.reject(value.error());
}

Json monitor_json(const platform::Monitor& m, double scale) {
    return Json{{"name", m.name},
                {"position", {{"x", m.bounds.x}, {"y", m.bounds.y}}},
                {"size", {{"width", m.bounds.width}, {"height", m.bounds.height}}},
                {"scaleFactor", scale}};
}

void answer_monitor(Invoke& call, const Window& window, bool primary) {
    auto monitors = platform::list_monitors();
    if (!monitors) return call.reply.reject(monitors.error());
    double scale = window.scale_factor().ok() ? *window.scale_factor() : 1.0;
    const platform::Monitor* chosen = nullptr;
    if (!primary) {
        auto pos = window.outer_position();
        auto size = window.outer_size();
        if (pos && size) {
            double cx = pos->x + size->width / 2.0, cy = pos->y + size->height / 2.0;
            for (auto& m : *monitors)
                if (m.bounds.contains(cx, cy)) { chosen = &m; break; }
        }
    }
    if (!chosen) chosen = platform::primary_or_first(*monitors);
    call.reply.resolve(chosen ? monitor_json(*chosen, scale) : Json());
}

}  // namespace

bool handle_window_plugin(App&, const std::string& command, Invoke& call) {
    Window window(call.window_label);
    if (command == "show") answer(call, window.show());
    else if (command == "hide") answer(call, window.hide());
    else if (command == "minimize") answer(call, window.minimize());
    else if (command == "unminimize") answer(call, window.unminimize());
    else if (command == "set_focus") answer(call, window.set_focus());
    else if (command == "start_dragging") answer(call, window.start_dragging());
    else if (command == "close") {
        // Answer first: the page goes away with its window.
        call.reply.resolve(nullptr);
        run_on_main([window] { (void)window.close(); });
    } else if (command == "set_always_on_top" || command == "set_resizable") {
        auto value = arg_bool(call, "value");
        if (!value) return call.reply.reject(value.error()), true;
        answer(call, command == "set_resizable" ? window.set_resizable(*value) : window.set_always_on_top(*value));
    } else if (command == "set_size") {
        auto w = arg_number(call, "width"), h = arg_number(call, "height");
        if (!w) return call.reply.reject(w.error()), true;
        if (!h) return call.reply.reject(h.error()), true;
        if (!std::isfinite(*w) || !std::isfinite(*h) || *w < 0 || *h < 0 || *w > 1e6 || *h > 1e6)
            return call.reply.reject("invalid window size"), true;
        answer(call, window.set_size({uint32_t(std::lround(*w)), uint32_t(std::lround(*h))}));
    } else if (command == "set_position") {
        auto x = arg_number(call, "x"), y = arg_number(call, "y");
        if (!x) return call.reply.reject(x.error()), true;
        if (!y) return call.reply.reject(y.error()), true;
        if (!std::isfinite(*x) || !std::isfinite(*y) || std::fabs(*x) > 1e6 || std::fabs(*y) > 1e6)
            return call.reply.reject("invalid window position"), true;
        answer(call, window.set_position({int32_t(std::lround(*x)), int32_t(std::lround(*y))}));
    } else if (command == "inner_size" || command == "outer_size") {
        auto size = command == "inner_size" ? window.inner_size() : window.outer_size();
        answer_value(call, size, [](PhysicalSize s) { return Json{{"width", s.width}, {"height", s.height}}; });
    } else if (command == "outer_position" || command == "inner_position") {
        auto pos = command == "outer_position" ? window.outer_position() : window.inner_position();
        answer_value(call, pos, [](PhysicalPosition p) { return Json{{"x", p.x}, {"y", p.y}}; });
    } else if (command == "scale_factor") {
        answer_value(call, window.scale_factor(), [](double k) { return Json(k); });
    } else if (command == "is_visible") {
        answer_value(call, window.is_visible(), [](bool v) { return Json(v); });
    } else if (command == "is_minimized") {
        answer_value(call, window.is_minimized(), [](bool v) { return Json(v); });
    } else if (command == "is_always_on_top") {
        answer_value(call, window.is_always_on_top(), [](bool v) { return Json(v); });
    } else if (command == "current_monitor") {
        answer_monitor(call, window, false);
    } else if (command == "primary_monitor") {
        answer_monitor(call, window, true);
    } else if (command == "available_monitors") {
        auto monitors = platform::list_monitors();
        if (!monitors) return call.reply.reject(monitors.error()), true;
        double scale = window.scale_factor().ok() ? *window.scale_factor() : 1.0;
        Json list = Json::array();
        for (auto& m : *monitors) list.push_back(monitor_json(m, scale));
        call.reply.resolve(list);
    } else if (command == "title") {
        auto* c = core();
        auto state = c->find(call.window_label);
        call.reply.resolve(state ? state->config.title : std::string());
    } else {
        return false;
    }
    return true;
}

}  // namespace orvanta::framework
