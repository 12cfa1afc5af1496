#include "framework/drag_drop.hpp"

#include <string>
#include <vector>

#include "framework/core.hpp"

namespace orvanta::framework {

namespace {

constexpr const char* kUriList = "text/uri-list";

// The one system drag a web view is taking, from its first motion to the
// drop or the leave.
struct DropSite {
    std::string label;
    GtkWidget* view = nullptr;
    GdkDragContext* context = nullptr;  // the last drag seen (referenced)
    bool active = false;                // between its first motion and its end
    bool foreign = false;               // held no file: left to WebKit
    bool requested = false;             // the URI list was asked for
    bool received = false;
    bool entered = false;  // "drag-enter" sent
    bool drop_pending = false;
    guint drop_time = 0;
    std::vector<std::string> paths;
    int x = 0, y = 0;  // last position, widget (logical) pixels
    guint leave_source = 0;

    ~DropSite() {
        if (leave_source) g_source_remove(leave_source);
        if (context) g_object_unref(context);
    }

    void begin(GdkDragContext* c) {
        if (context) g_object_unref(context);
        context = GDK_DRAG_CONTEXT(g_object_ref(c));
        active = true;
        foreign = requested = received = entered = drop_pending = false;
        paths.clear();
    }

    // The drag ends; its context is kept so that late answers for it are
    // still recognised as ours.
    void end() {
        active = false;
        paths.clear();
    }

    bool ours(GdkDragContext* c) const { return c && c == context && !foreign; }
    bool takes(GdkDragContext* c) const { return active && ours(c); }

    Json position() const {
        int scale = gtk_widget_get_scale_factor(view);
        return Json{{"x", x * scale}, {"y", y * scale}};
    }

    Json path_list() const {
        Json list = Json::array();
        for (auto& p : paths) list.push_back(p);
        return list;
    }

    void emit(const char* event, Json payload) const { (void)App().emit_to(label, event, payload); }
};

bool offers_uri_list(GdkDragContext* context) {
    auto wanted = gdk_atom_intern_static_string(kUriList);
    for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
        if (GDK_POINTER_TO_ATOM(t->data) == wanted) return true;
    return false;
}

GdkDragAction chosen_action(GdkDragContext* context) {
    if (gdk_drag_context_get_actions(context) & GDK_ACTION_COPY) return GDK_ACTION_COPY;
    return gdk_drag_context_get_suggested_action(context);
}

void request_paths(GtkWidget* widget, DropSite* site, guint time) {
    site->requested = true;
    gtk_drag_get_data(widget, site->context, gdk_atom_intern_static_string(kUriList), time);
}

void deliver_drop(DropSite* site) {
    site->emit("orvanta://drag-drop", Json{{"paths", site->path_list()}, {"position", site->position()}});
    gtk_drag_finish(site->context, TRUE, FALSE, site->drop_time);
    site->end();
}

// A leave for a drag that was entered; sent unless a drop follows at once.
gboolean on_leave_idle(gpointer data) {
    auto* site = static_cast<DropSite*>(data);
    site->leave_source = 0;
    if (site->entered) site->emit("orvanta://drag-leave", nullptr);
    site->end();
    return G_SOURCE_REMOVE;
}

void flush_leave(DropSite* site) {
    if (!site->leave_source) return;
    g_source_remove(site->leave_source);
    on_leave_idle(site);
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer data) {
    auto* site = static_cast<DropSite*>(data);
    // Drags that start inside the program (the page's own drag and drop) and
    // drags without a URI list belong to the web view.
    if (gtk_drag_get_source_widget(context) || !offers_uri_list(context)) return FALSE;
    if (context != site->context || !site->active || site->leave_source) {
        flush_leave(site);
        site->begin(context);
    }
    if (site->foreign) return FALSE;
    site->x = x;
    site->y = y;
    gdk_drag_status(context, chosen_action(context), time);
    if (!site->requested) request_paths(widget, site, time);
    else if (site->entered) site->emit("orvanta://drag-over", Json{{"position", site->position()}});
    return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, int, int, GtkSelectionData* data, guint,
                           guint, gpointer user) {
    auto* site = static_cast<DropSite*>(user);
    if (!site->ours(context)) return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    if (!site->active || site->received) return;
    site->received = true;
    if (char** uris = gtk_selection_data_get_uris(data)) {
        for (char** u = uris; *u; ++u) {
            if (char* path = g_filename_from_uri(*u, nullptr, nullptr)) {
                site->paths.emplace_back(path);
                g_free(path);
            }
        }
        g_strfreev(uris);
    }
    if (site->paths.empty()) {
        // Only links, no files: the web view may take the rest of the drag.
        if (site->drop_pending) {
            gtk_drag_finish(context, FALSE, FALSE, site->drop_time);
            site->end();
        } else {
            site->foreign = true;
        }
        return;
    }
    site->entered = true;
    site->emit("orvanta://drag-enter", Json{{"paths", site->path_list()}, {"position", site->position()}});
    if (site->drop_pending) deliver_drop(site);
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
    auto* site = static_cast<DropSite*>(data);
    if (!site->takes(context)) return;
    g_signal_stop_emission_by_name(widget, "drag-leave");
    // GTK also sends a leave just before a drop; wait for the drop that may
    // follow within the same event before reporting it.
    if (!site->leave_source) site->leave_source = g_idle_add(on_leave_idle, site);
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer data) {
    auto* site = static_cast<DropSite*>(data);
    if (!site->takes(context)) return FALSE;
    if (site->leave_source) {
        g_source_remove(site->leave_source);
        site->leave_source = 0;
    }
    site->x = x;
    site->y = y;
    site->drop_time = time;
    site->drop_pending = true;
    if (site->received) deliver_drop(site);
    else if (!site->requested) request_paths(widget, site, time);
    return TRUE;
}

}  // namespace

void install_drag_drop(WindowState& state) {
    if (!state.config.drag_drop_enabled) return;
    auto* view = GTK_WIDGET(state.view);
    auto* site = new DropSite;
    site->label = state.label;
    site->view = view;
    g_object_set_data_full(G_OBJECT(view), "orvanta-drop-site", site, [](gpointer p) { delete static_cast<DropSite*>(p); });
    // Connected before WebKit's class handlers run, so a handled drag never
    // reaches them (no navigation to the file, no insertion into the page).
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), site);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), site);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), site);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), site);
}

}  // namespace orvanta::framework
