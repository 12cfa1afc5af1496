// Window operations: each hops to the main thread and acts on the window by
// its label, failing with "window not found" once it is gone.
#include "framework/window.hpp"

#include <cmath>
#include <mutex>

#include <fmt/format.h>

#include <gdk/gdkx.h>
// Xlib defines Status as a macro; this file means orvanta::Status.
#undef Status

#include "framework/core.hpp"
#include "framework/main_thread.hpp"
#include "framework/upload_memory.hpp"

namespace orvanta::framework {

namespace {

constexpr const char* kNotFound = "window not found";

// Runs `op(state)` on the main thread for a live window.
template <class F>
auto on_window(const std::string& label, F op) -> std::invoke_result_t<F, WindowState&> {
    return run_on_main_sync([&]() -> std::invoke_result_t<F, WindowState&> {
        auto* c = core();
        auto state = c ? c->find(label) : nullptr;
        if (!state || !state->alive || !state->window) return error(kNotFound);
        return op(*state);
    });
}

double scale_of(WindowState& s) { return double(gtk_widget_get_scale_factor(s.window)); }

GdkWindow* gdk_of(WindowState& s) { return gtk_widget_get_window(s.window); }

// The window other than `s` the focus was last asked for, while it is on
// screen: the focus belongs there, not to `s` as the window manager maps it.
std::shared_ptr<WindowState> focus_kept_elsewhere(const WindowState& s) {
    auto* c = core();
    if (!c || c->focus_label.empty() || c->focus_label == s.label) return nullptr;
    auto asked = c->find(c->focus_label);
    if (!asked || !asked->alive || !asked->window || !gtk_widget_get_mapped(asked->window) || asked->hide_pending)
        return nullptr;
    return asked;
}

}  // namespace

bool Window::exists() const {
    auto* c = core();
    auto state = c ? c->find(label_) : nullptr;
    return state && state->alive;
}

void focus_window_now(WindowState& s);

void show_window_now(WindowState& s) {
    s.hide_pending = false;
    s.show_on_load = false;
    s.show_on_layer_paint = false;
    if (auto* c = core()) s.shown_serial = ++c->focus_count;
    if (!gtk_widget_get_mapped(s.window)) {
        // The window manager focuses a window as it maps, unless told not to:
        // a window the program shows by itself does not take the focus from
        // the one last asked for it (the panel placing itself at start while
        // the editor, opened by a key pressed meanwhile, has the keys). For
        // this mapping only: one hidden again before it mapped counts as a
        // window it focuses.
        end_unfocused_mapping(s);
        auto* window = GTK_WINDOW(s.window);
        if (gtk_window_get_focus_on_map(window) && !s.focus_on_map && focus_kept_elsewhere(s)) {
            gtk_window_set_focus_on_map(window, FALSE);
            s.mapped_unfocused = true;
        }
    }
    if (!gtk_widget_get_visible(s.window) && s.has_hidden_position)
        gtk_window_move(GTK_WINDOW(s.window), s.hidden_x, s.hidden_y);
    gtk_widget_show(s.window);
}

void end_unfocused_mapping(WindowState& s) {
    if (!s.mapped_unfocused) return;
    s.mapped_unfocused = false;
    gtk_window_set_focus_on_map(GTK_WINDOW(s.window), TRUE);
    // Mapped unfocused, the window's user time is 0 ("never focus me as I
    // map"), which GTK leaves as it is: the last user time again, or now.
    auto* gdk = gdk_of(s);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return;
    guint32 time = gdk_x11_display_get_user_time(gdk_window_get_display(gdk));
    gdk_x11_window_set_user_time(gdk, time ? time : gdk_x11_get_server_time(gdk));
}

Status Window::show() const {
    return on_window(label_, [](WindowState& s) -> Status {
        if (s.held_off_screen) {
            s.show_after_hold = true;
            return {};
        }
        show_window_now(s);
        return {};
    });
}

void hide_window_now(WindowState& s) {
    s.hide_pending = false;
    s.show_on_load = false;
    s.show_on_layer_paint = false;
    drop_native_layer(s, true);
    if (gtk_widget_get_visible(s.window)) {
        gtk_window_get_position(GTK_WINDOW(s.window), &s.hidden_x, &s.hidden_y);
        s.has_hidden_position = true;
    }
    gtk_widget_hide(s.window);
    release_upload_memory_soon(s);
}

// Hides the window now, or once the keys held down in it are up (half a
// second at most).
void request_hide(WindowState& s, const std::string& label) {
    if (s.held_keys.empty() || !gtk_widget_get_visible(s.window)) {
        hide_window_now(s);
        return;
    }
    s.hide_pending = true;
    auto* name = new std::string(label);
    g_timeout_add_full(G_PRIORITY_DEFAULT, 500, [](gpointer data) -> gboolean {
        auto* c = core();
        auto state = c ? c->find(*static_cast<std::string*>(data)) : nullptr;
        if (state && state->alive && state->window && state->hide_pending) hide_window_now(*state);
        return G_SOURCE_REMOVE;
    }, name, [](gpointer data) { delete static_cast<std::string*>(data); });
}

Status Window::hide() const {
    return on_window(label_, [label = label_](WindowState& s) -> Status {
        // A hide asked for during a hold stands when the hold ends.
        if (s.held_off_screen) s.show_after_hold = s.focus_after_hold = false;
        request_hide(s, label);
        return {};
    });
}

Status Window::hold_off_screen() const {
    return on_window(label_, [label = label_](WindowState& s) -> Status {
        s.held_off_screen = true;
        s.show_after_hold = gtk_widget_get_visible(s.window) && !s.hide_pending;
        s.focus_after_hold = false;
        request_hide(s, label);
        return {};
    });
}

Status Window::release_off_screen() const {
    return on_window(label_, [](WindowState& s) -> Status {
        s.held_off_screen = false;
        if (s.show_after_hold) show_window_now(s);
        if (s.focus_after_hold) {
            if (!gtk_widget_get_mapped(s.window)) s.focus_on_map = true;
            focus_window_now(s);
        }
        s.show_after_hold = s.focus_after_hold = false;
        return {};
    });
}

Status Window::close() const {
    return on_window(label_, [](WindowState& s) -> Status {
        bool prevented = false;
        run_window_handlers(s, WindowEvent::Kind::CloseRequested, &prevented);
        if (!prevented && s.window) gtk_widget_destroy(s.window);
        return {};
    });
}

Status Window::destroy() const {
    return on_window(label_, [](WindowState& s) -> Status {
        gtk_widget_destroy(s.window);
        return {};
    });
}

Status Window::minimize() const {
    return on_window(label_, [](WindowState& s) -> Status {
        gtk_window_iconify(GTK_WINDOW(s.window));
        return {};
    });
}

Status Window::unminimize() const {
    return on_window(label_, [](WindowState& s) -> Status {
        gtk_window_deiconify(GTK_WINDOW(s.window));
        return {};
    });
}

void focus_window_now(WindowState& s) {
    auto* gdk = gdk_of(s);
    guint32 time = GDK_CURRENT_TIME;
    if (gdk && GDK_IS_X11_WINDOW(gdk)) {
        // A fresh user time tells the window manager this is the user's own
        // request, so its focus-stealing prevention lets it through.
        time = gdk_x11_get_server_time(gdk);
        gdk_x11_window_set_user_time(gdk, time);
    }
    gtk_window_present_with_time(GTK_WINDOW(s.window), time);
    gtk_widget_grab_focus(GTK_WIDGET(s.view));
    if (auto* c = core()) {
        c->focus_label = s.label;
        c->focus_other = 0;
        c->focus_serial = ++c->focus_count;
    }
}

namespace {

// A window of another program: activated through the window manager with a
// fresh user time, so its focus-stealing prevention lets the request through.
// The time is read through `own`, a window of the program's (reading it needs
// a window whose property changes GDK sees).
Status activate_other_now(uint64_t native_id, WindowState& own) {
    auto* gdk = gdk_of(own);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return error("no X11 window to ask the time through");
    GdkWindow* other = gdk_x11_window_foreign_new_for_display(gdk_window_get_display(gdk), ::Window(native_id));
    if (!other) return error(fmt::format("no such window {:#x}", native_id));
    gdk_window_focus(other, gdk_x11_get_server_time(gdk));
    g_object_unref(other);
    return {};
}

}  // namespace

void keep_later_focus(WindowState& s) {
    auto* c = core();
    if (!c || c->focus_serial <= s.shown_serial) return;
    if (c->focus_other) {
        (void)activate_other_now(c->focus_other, s);
        return;
    }
    if (auto asked = focus_kept_elsewhere(s)) focus_window_now(*asked);
}

Status focus_other_window(uint64_t native_id) {
    return run_on_main_sync([native_id]() -> Status {
        auto* c = core();
        if (!c) return error("no application");
        std::shared_ptr<WindowState> own;
        {
            std::lock_guard lock(c->windows_mutex);
            for (auto& [label, state] : c->windows) {
                state->focus_on_map = false;
                if (!own && state->alive && state->window && gdk_of(*state)) own = state;
            }
        }
        if (!own) return error("no window of the program's own");
        if (auto activated = activate_other_now(native_id, *own); !activated) return activated;
        c->focus_label.clear();
        c->focus_other = native_id;
        c->focus_serial = ++c->focus_count;
        return {};
    });
}

Status Window::set_focus() const {
    return on_window(label_, [](WindowState& s) -> Status {
        if (s.held_off_screen) {
            s.focus_after_hold = true;
            return {};
        }
        if (!gtk_widget_get_mapped(s.window)) s.focus_on_map = true;
        // A window waiting for its layer gets the focus when it appears.
        if (s.show_on_layer_paint) return {};
        focus_window_now(s);
        return {};
    });
}

Result<bool> Window::is_visible() const {
    return on_window(label_, [](WindowState& s) -> Result<bool> {
        return bool(gtk_widget_get_visible(s.window)) && !s.hide_pending;
    });
}

Result<bool> Window::is_minimized() const {
    return on_window(label_, [](WindowState& s) -> Result<bool> {
        auto* gdk = gdk_of(s);
        return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    });
}

Result<PhysicalPosition> Window::outer_position() const {
    return on_window(label_, [](WindowState& s) -> Result<PhysicalPosition> {
        double k = scale_of(s);
        auto* gdk = gdk_of(s);
        int x = 0, y = 0;
        if (gdk && gtk_widget_get_mapped(s.window)) {
            GdkRectangle frame;
            gdk_window_get_frame_extents(gdk, &frame);
            x = frame.x;
            y = frame.y;
        } else {
            gtk_window_get_position(GTK_WINDOW(s.window), &x, &y);
        }
        return PhysicalPosition{int32_t(std::lround(x * k)), int32_t(std::lround(y * k))};
    });
}

Result<PhysicalPosition> Window::inner_position() const {
    return on_window(label_, [](WindowState& s) -> Result<PhysicalPosition> {
        double k = scale_of(s);
        auto* gdk = gdk_of(s);
        int x = 0, y = 0;
        if (gdk && gtk_widget_get_mapped(s.window))
            gdk_window_get_origin(gdk, &x, &y);
        else
            gtk_window_get_position(GTK_WINDOW(s.window), &x, &y);
        return PhysicalPosition{int32_t(std::lround(x * k)), int32_t(std::lround(y * k))};
    });
}

Result<PhysicalSize> Window::outer_size() const {
    return on_window(label_, [](WindowState& s) -> Result<PhysicalSize> {
        double k = scale_of(s);
        auto* gdk = gdk_of(s);
        int w = 0, h = 0;
        if (gdk && gtk_widget_get_mapped(s.window)) {
            GdkRectangle frame;
            gdk_window_get_frame_extents(gdk, &frame);
            w = frame.width;
            h = frame.height;
        } else {
            gtk_window_get_size(GTK_WINDOW(s.window), &w, &h);
        }
        return PhysicalSize{uint32_t(std::lround(w * k)), uint32_t(std::lround(h * k))};
    });
}

Result<PhysicalSize> Window::inner_size() const {
    return on_window(label_, [](WindowState& s) -> Result<PhysicalSize> {
        double k = scale_of(s);
        int w = 0, h = 0;
        gtk_window_get_size(GTK_WINDOW(s.window), &w, &h);
        return PhysicalSize{uint32_t(std::lround(w * k)), uint32_t(std::lround(h * k))};
    });
}

Result<double> Window::scale_factor() const {
    return on_window(label_, [](WindowState& s) -> Result<double> { return scale_of(s); });
}

Status Window::set_size(PhysicalSize size) const {
    return on_window(label_, [size](WindowState& s) -> Status {
        double k = scale_of(s);
        int w = std::max(1, int(std::lround(size.width / k)));
        int h = std::max(1, int(std::lround(size.height / k)));
        if (s.config.min_width) w = std::max(w, int(*s.config.min_width));
        if (s.config.max_width) w = std::min(w, int(*s.config.max_width));
        if (!gtk_window_get_resizable(GTK_WINDOW(s.window))) gtk_widget_set_size_request(GTK_WIDGET(s.view), w, h);
        gtk_window_resize(GTK_WINDOW(s.window), w, h);
        // GTK sends a resize at its next layout pass but a move at once, so a
        // move right after this call would reach the window manager first,
        // checked against the old size (a strip moved to the screen edge while
        // still panel-wide ends up a pixel short of it). Send the size now.
        if (gtk_widget_get_mapped(s.window)) gtk_container_check_resize(GTK_CONTAINER(s.window));
        return {};
    });
}

Status Window::set_position(PhysicalPosition pos) const {
    return on_window(label_, [pos](WindowState& s) -> Status {
        double k = scale_of(s);
        gtk_window_move(GTK_WINDOW(s.window), int(std::lround(pos.x / k)), int(std::lround(pos.y / k)));
        return {};
    });
}

Status Window::set_always_on_top(bool on) const {
    return on_window(label_, [on](WindowState& s) -> Status {
        gtk_window_set_keep_above(GTK_WINDOW(s.window), on);
        s.keep_above = on;
        return {};
    });
}

Result<bool> Window::is_always_on_top() const {
    return on_window(label_, [](WindowState& s) -> Result<bool> { return s.keep_above; });
}

Status Window::set_resizable(bool on) const {
    return on_window(label_, [on](WindowState& s) -> Status {
        gtk_window_set_resizable(GTK_WINDOW(s.window), on);
        return {};
    });
}

Status Window::set_visible_on_all_workspaces(bool on) const {
    return on_window(label_, [on](WindowState& s) -> Status {
        if (on)
            gtk_window_stick(GTK_WINDOW(s.window));
        else
            gtk_window_unstick(GTK_WINDOW(s.window));
        return {};
    });
}

Status Window::start_dragging() const {
    return on_window(label_, [](WindowState& s) -> Status {
        if (s.press_button == 0) return error("no pointer press to drag from");
        gtk_window_begin_move_drag(GTK_WINDOW(s.window), s.press_button, s.press_root_x, s.press_root_y,
                                   s.press_time);
        return {};
    });
}

Result<uint64_t> Window::native_id() const {
    return on_window(label_, [](WindowState& s) -> Result<uint64_t> {
        auto* gdk = gdk_of(s);
        if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return error("the window has no X11 window");
        return uint64_t(gdk_x11_window_get_xid(gdk));
    });
}

Status Window::on_event(WindowEventHandler handler) const {
    return on_window(label_, [&handler](WindowState& s) -> Status {
        s.handlers.push_back(std::move(handler));
        return {};
    });
}

Status Window::eval(const std::string& script) const {
    return on_window(label_, [&script](WindowState& s) -> Status {
        webkit_web_view_evaluate_javascript(s.view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
        return {};
    });
}

Status Window::emit(std::string_view event, const Json& payload) const {
    return App().emit(event, payload);
}

Result<bool> Window::listens(std::string_view event) const {
    return on_window(label_, [event](WindowState& s) -> Result<bool> {
        auto it = s.listeners.find(event);
        return it != s.listeners.end() && !it->second.empty();
    });
}

}  // namespace orvanta::framework
