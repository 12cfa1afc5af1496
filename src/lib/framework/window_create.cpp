// Creating a window: a GTK top-level holding one web view of the app's pages.
#include <memory>

#include <fmt/format.h>

#include "base/log.hpp"
#include "framework/core.hpp"
#include "framework/drag_drop.hpp"
#include "framework/main_thread.hpp"
#include "framework/script_dialogs.hpp"

namespace orvanta::framework {

namespace {

constexpr std::string_view kAppOrigin = "orvanta://localhost";

bool is_app_uri(const char* uri) {
    if (!uri) return false;
    std::string_view u(uri);
    return u.starts_with(std::string(kAppOrigin) + "/") || u == kAppOrigin;
}

// Pages never leave the app's own assets: other navigations and every new
// window are refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            auto* action = webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            auto* request = webkit_navigation_action_get_request(action);
            if (!is_app_uri(webkit_uri_request_get_uri(request))) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            return FALSE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        default:
            return FALSE;
    }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// WebKit's own context menu never opens: it took the keyboard from the page
// (the region selector's Escape only closed the menu) and offered Reload,
// which would reset a page mid-capture. The page's own right-click handling
// still gets its contextmenu events.
gboolean no_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* state = static_cast<WindowState*>(data);
    state->press_button = int(event->button);
    state->press_root_x = int(event->x_root);
    state->press_root_y = int(event->y_root);
    state->press_time = event->time;
    return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* state = static_cast<WindowState*>(data);
    bool prevented = false;
    run_window_handlers(*state, WindowEvent::Kind::CloseRequested, &prevented);
    return prevented ? TRUE : FALSE;  // TRUE keeps the window
}

void on_destroy(GtkWidget*, gpointer data) {
    auto* raw = static_cast<WindowState*>(data);
    auto* c = core();
    std::shared_ptr<WindowState> keep;
    {
        std::lock_guard lock(c->windows_mutex);
        auto it = c->windows.find(raw->label);
        if (it != c->windows.end() && it->second.get() == raw) {
            keep = it->second;
            c->windows.erase(it);
        }
    }
    raw->alive = false;
    if (c->first_view == raw->view) c->first_view = nullptr;
    run_window_handlers(*raw, WindowEvent::Kind::Destroyed);
    raw->window = nullptr;
    raw->view = nullptr;

    // The program ends with the last of the manifest's windows (the panel).
    bool manifest_window_left = false;
    for (auto& config : c->context.windows)
        if (c->find(config.label)) manifest_window_left = true;
    if (!manifest_window_left) gtk_main_quit();
}

// A window moved or resized from under a resting pointer (a panel collapsing
// to its strip, docking, a hover toggle) gets no crossing event the page sees,
// so the page would go on drawing the hover state of where the pointer was.
// When the pointer is outside the view after such a change, the view is told
// that it left.
void tell_view_if_pointer_left(WindowState& s) {
    if (!s.view) return;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(s.view));
    if (!gdk) return;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gdk)));
    if (!pointer) return;
    int x = 0, y = 0;
    gdk_window_get_device_position(gdk, pointer, &x, &y, nullptr);
    if (x >= 0 && y >= 0 && x < gdk_window_get_width(gdk) && y < gdk_window_get_height(gdk)) return;
    GdkEvent* leave = gdk_event_new(GDK_LEAVE_NOTIFY);
    leave->crossing.window = GDK_WINDOW(g_object_ref(gdk));
    leave->crossing.send_event = TRUE;
    leave->crossing.time = GDK_CURRENT_TIME;
    leave->crossing.x = x;
    leave->crossing.y = y;
    leave->crossing.mode = GDK_CROSSING_NORMAL;
    leave->crossing.detail = GDK_NOTIFY_NONLINEAR;
    gdk_event_set_device(leave, pointer);
    gtk_widget_event(GTK_WIDGET(s.view), leave);
    gdk_event_free(leave);
}

gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    auto* state = static_cast<WindowState*>(data);
    run_window_handlers(*state, WindowEvent::Kind::Moved);
    // After the change has reached the view's own window.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer name) -> gboolean {
        auto* c = core();
        auto found = c ? c->find(*static_cast<std::string*>(name)) : nullptr;
        if (found && found->alive && found->window) tell_view_if_pointer_left(*found);
        return G_SOURCE_REMOVE;
    }, new std::string(state->label), [](gpointer name) { delete static_cast<std::string*>(name); });
    return FALSE;
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
    auto* state = static_cast<WindowState*>(data);
    auto* window = GTK_WINDOW(state->window);
    if (state->focus_on_map) {
        state->focus_on_map = false;
        focus_window_now(*state);
    } else if (gtk_window_get_focus_on_map(window)) {
        keep_later_focus(*state);
    }
    end_unfocused_mapping(*state);
    run_window_handlers(*state, WindowEvent::Kind::Shown);
    return FALSE;
}

// How long a page may take to answer before Escape closes its window: long
// enough for a page on a loaded machine (Escape may only end a selection or
// close a dialog there), short enough that a hung one is soon gone.
constexpr guint kEscapeAnswerMs = 2000;

struct EscapeProbe {
    std::string label;
    bool answered = false;
};

// Escape reaches the page as usual (it may close the window itself, or only
// end a selection); beside it goes a script that does nothing. Its answer
// shows the page is alive; without one in time, the window gets a close
// request from here.
void probe_page_on_escape(WindowState& state) {
    if (state.escape_probe_pending || !state.view || !gtk_widget_get_visible(state.window)) return;
    state.escape_probe_pending = true;
    auto sent = std::make_shared<EscapeProbe>(EscapeProbe{state.label});
    webkit_web_view_evaluate_javascript(
        state.view, "0", -1, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<EscapeProbe>> probe(static_cast<std::shared_ptr<EscapeProbe>*>(data));
            if (auto* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
                g_object_unref(value);
            (*probe)->answered = true;
            if (auto s = core()->find((*probe)->label)) s->escape_probe_pending = false;
        },
        new std::shared_ptr<EscapeProbe>(sent));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, kEscapeAnswerMs,
        [](gpointer data) -> gboolean {
            auto& probe = *static_cast<std::shared_ptr<EscapeProbe>*>(data);
            auto s = core()->find(probe->label);
            if (probe->answered || !s || !s->alive || !s->window) return G_SOURCE_REMOVE;
            s->escape_probe_pending = false;
            if (!gtk_widget_get_visible(s->window)) return G_SOURCE_REMOVE;
            write_stderr(fmt::format("[framework] the page of \"{}\" did not answer Escape within {} ms; closing "
                                     "the window\n",
                                     s->label, kEscapeAnswerMs));
            bool prevented = false;
            run_window_handlers(*s, WindowEvent::Kind::CloseRequested, &prevented);
            if (!prevented && s->window) gtk_widget_destroy(s->window);
            return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<EscapeProbe>(sent),
        [](gpointer data) { delete static_cast<std::shared_ptr<EscapeProbe>*>(data); });
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* state = static_cast<WindowState*>(data);
    state->held_keys.insert(event->hardware_keycode);
    if (event->keyval == GDK_KEY_Escape && state->config.escape_closes_when_page_hangs) probe_page_on_escape(*state);
    return FALSE;
}

gboolean on_key_release(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* state = static_cast<WindowState*>(data);
    state->held_keys.erase(event->hardware_keycode);
    if (state->held_keys.empty() && state->hide_pending) {
        // Let the page see the release first, then hide.
        auto* label = new std::string(state->label);
        g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer name) -> gboolean {
            auto* c = core();
            auto s = c ? c->find(*static_cast<std::string*>(name)) : nullptr;
            if (s && s->alive && s->window && s->hide_pending) hide_window_now(*s);
            return G_SOURCE_REMOVE;
        }, label, [](gpointer name) { delete static_cast<std::string*>(name); });
    }
    return FALSE;
}

gboolean on_focus_out_keys(GtkWidget*, GdkEvent*, gpointer data) {
    // Releases after the focus left never reach this window.
    static_cast<WindowState*>(data)->held_keys.clear();
    return FALSE;
}

// The page learns when its window is entirely covered by others (the X
// server tells; with a compositor nothing is ever covered) and when it shows
// again, so it can stop animating what nobody sees.
gboolean on_visibility(GtkWidget*, GdkEventVisibility* event, gpointer data) {
    auto* state = static_cast<WindowState*>(data);
    bool covered = event->state == GDK_VISIBILITY_FULLY_OBSCURED;
    if (covered != state->covered) {
        state->covered = covered;
        (void)App().emit_to(state->label, "orvanta://window-covered", Json(covered));
    }
    return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    run_window_handlers(*static_cast<WindowState*>(data), WindowEvent::Kind::Focused);
    return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    run_window_handlers(*static_cast<WindowState*>(data), WindowEvent::Kind::Blurred);
    return FALSE;
}

// A new document starts with no subscriptions: those of the page it replaces
// went with it, and counting them would send events to a page that does not
// listen yet.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* state = static_cast<WindowState*>(data);
    if (event == WEBKIT_LOAD_COMMITTED) state->listeners.clear();
    // A failed load finishes too: the window is shown whatever its page did.
    if (event == WEBKIT_LOAD_FINISHED && state->show_on_load) show_window_now(*state);
}

// How long a window that waits for its page to load stays unmapped at most:
// a page that never finishes loading still gets its window.
constexpr std::chrono::milliseconds kShowUnloadedAfter{2000};

void show_once_loaded(const std::shared_ptr<WindowState>& state) {
    state->show_on_load = true;
    // This window's state, not its label's: a window opened later under the
    // same label waits for its own page.
    run_on_main_after(kShowUnloadedAfter, [weak = std::weak_ptr<WindowState>(state)] {
        auto s = weak.lock();
        if (s && s->alive && s->window && s->show_on_load) show_window_now(*s);
    });
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
    write_stderr(fmt::format("[framework] web process ended ({}); reloading the page\n", int(reason)));
    webkit_web_view_reload(view);
}

void apply_geometry_hints(GtkWindow* window, const WindowConfig& config) {
    GdkGeometry hints{};
    int mask = 0;
    if (config.min_width) {
        hints.min_width = int(*config.min_width);
        hints.min_height = 1;
        mask |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_width) {
        hints.max_width = int(*config.max_width);
        hints.max_height = 32767;
        mask |= GDK_HINT_MAX_SIZE;
    }
    if (mask) gtk_window_set_geometry_hints(window, nullptr, &hints, GdkWindowHints(mask));
}

// The page draws its own tooltips for the title attributes. WebKit's come as
// separate tooltip windows, which on X11 take the clicks of whatever they
// cover and, without a compositor, can leave unpainted blocks behind: the
// web views answer no tooltip query.
gboolean no_tooltip(GtkWidget*, gint, gint, gboolean, GtkTooltip*, gpointer) { return FALSE; }

void turn_off_native_tooltips() {
    static bool done = false;
    if (done) return;
    done = true;
    g_signal_override_class_handler("query-tooltip", WEBKIT_TYPE_WEB_VIEW, G_CALLBACK(no_tooltip));
}

WebKitWebView* make_view(Core& c) {
    turn_off_native_tooltips();
    GObject* object;
    if (c.first_view) {
        // Related to the first view: every page shares one web process.
        object = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", c.first_view, nullptr));
    } else {
        object = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", c.web_context,
                                       "is-controlled-by-automation", c.automation ? TRUE : FALSE, nullptr));
    }
    auto* view = WEBKIT_WEB_VIEW(object);
    auto* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, c.automation);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    if (!c.first_view) c.first_view = view;
    return view;
}

}  // namespace

void run_window_handlers(WindowState& state, WindowEvent::Kind kind, bool* prevented) {
    // Copy: a handler may add another handler.
    auto handlers = state.handlers;
    WindowEvent event(kind, prevented);
    for (auto& handler : handlers) handler(event);
}

Result<Window> create_window_on_main(const WindowConfig& config) {
    auto* c = core();
    if (c->find(config.label)) return error(fmt::format("a window with the label `{}` already exists", config.label));

    auto state = std::make_shared<WindowState>();
    state->label = config.label;
    state->config = config;

    auto* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_decorated(window, config.decorations);
    gtk_window_set_resizable(window, config.resizable);
    gtk_window_set_default_size(window, int(config.width), int(config.height));
    if (config.x && config.y) gtk_window_move(window, int(*config.x), int(*config.y));
    apply_geometry_hints(window, config);
    if (config.always_on_top) gtk_window_set_keep_above(window, TRUE);
    state->keep_above = config.always_on_top;
    if (!config.focused) {
        gtk_window_set_focus_on_map(window, FALSE);
        gtk_window_set_accept_focus(window, FALSE);
    }
    if (!c->context.default_icon_rgba.empty()) {
        auto size = int(c->context.default_icon_size);
        auto* bytes = g_bytes_new(c->context.default_icon_rgba.data(), c->context.default_icon_rgba.size());
        auto* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, size, size, size * 4);
        gtk_window_set_icon(window, icon);
        g_object_unref(icon);
        g_bytes_unref(bytes);
    }

    auto* view = make_view(*c);
    state->window = widget;
    state->view = view;
    if (config.background) {
        GdkRGBA rgba{config.background->r / 255.0, config.background->g / 255.0, config.background->b / 255.0,
                     config.background->a / 255.0};
        webkit_web_view_set_background_color(view, &rgba);
    }

    auto* raw = state.get();
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(no_context_menu), nullptr);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), raw);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), raw);
    g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), raw);
    g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), raw);
    g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), raw);
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus_in), raw);
    g_signal_connect(widget, "map-event", G_CALLBACK(on_map), raw);
    g_signal_connect(widget, "key-press-event", G_CALLBACK(on_key_press), raw);
    g_signal_connect(widget, "key-release-event", G_CALLBACK(on_key_release), raw);
    g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus_out_keys), raw);
    g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus_out), raw);
    gtk_widget_add_events(widget, GDK_VISIBILITY_NOTIFY_MASK);
    g_signal_connect(widget, "visibility-notify-event", G_CALLBACK(on_visibility), raw);
    install_script_dialogs(*raw);
    install_drag_drop(*raw);
    if (config.native_layer) prepare_native_layer(*raw);

    gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view));
    // A window that is not resizable takes its content's size, so the view
    // asks for exactly the configured size (GTK would use 200 x 200).
    if (!config.resizable) gtk_widget_set_size_request(GTK_WIDGET(view), int(config.width), int(config.height));
    {
        std::lock_guard lock(c->windows_mutex);
        c->windows[config.label] = state;
    }

    auto url = config.url;
    if (!url.empty() && url.front() == '/') url.erase(0, 1);
    webkit_web_view_load_uri(view, fmt::format("{}/{}", kAppOrigin, url).c_str());

    gtk_widget_show(GTK_WIDGET(view));
    gtk_widget_realize(widget);
    if (config.fullscreen) gtk_window_fullscreen(window);
    if (config.visible && config.shown_once_loaded) show_once_loaded(state);
    else if (config.visible) gtk_widget_show(widget);
    return Window(config.label);
}

WindowBuilder::WindowBuilder(std::string label, std::string url) {
    config_.label = std::move(label);
    config_.url = std::move(url);
    config_.title = "";
}

Result<Window> WindowBuilder::build() const {
    auto config = config_;
    return run_on_main_sync([config] { return create_window_on_main(config); });
}

}  // namespace orvanta::framework
