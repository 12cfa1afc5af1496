// Offers files for dragging, as a file manager does: a window whose whole
// area, pressed and dragged, starts a drag that carries text/uri-list with
// the given paths (as file: URIs). While a drag runs (until it has ended,
// a failed drag's animation included) the title reads "<title> (dragging)".
//   drag_source <title> <x> <y> <path>...
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace {

std::vector<std::string> uris;

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
    std::vector<char*> list;
    for (auto& u : uris) list.push_back(const_cast<char*>(u.c_str()));
    list.push_back(nullptr);
    gtk_selection_data_set_uris(data, list.data());
}

std::string title;

void on_begin(GtkWidget* widget, GdkDragContext*, gpointer) {
    gtk_window_set_title(GTK_WINDOW(gtk_widget_get_toplevel(widget)), (title + " (dragging)").c_str());
}

void on_end(GtkWidget* widget, GdkDragContext*, gpointer) {
    gtk_window_set_title(GTK_WINDOW(gtk_widget_get_toplevel(widget)), title.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: drag_source <title> <x> <y> <path>...\n");
        return 2;
    }
    for (int i = 4; i < argc; ++i) {
        char* uri = g_filename_to_uri(argv[i], nullptr, nullptr);
        if (!uri) {
            std::fprintf(stderr, "drag_source: %s is not an absolute path\n", argv[i]);
            return 2;
        }
        uris.emplace_back(uri);
        g_free(uri);
    }

    auto* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    title = argv[1];
    gtk_window_set_title(GTK_WINDOW(window), argv[1]);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
    auto* area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(area), gtk_label_new("drag me"));
    gtk_container_add(GTK_CONTAINER(window), area);

    GtkTargetEntry target{const_cast<char*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, &target, 1, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
    g_signal_connect(area, "drag-data-get", G_CALLBACK(on_data_get), nullptr);
    g_signal_connect(area, "drag-begin", G_CALLBACK(on_begin), nullptr);
    g_signal_connect(area, "drag-end", G_CALLBACK(on_end), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
