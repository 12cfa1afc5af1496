// A real GTK 3 program to scroll: a GtkScrolledWindow showing a known tall
// picture in a GtkImage, scrolled the way GTK scrolls it.
//   gtk_scroll_view <x> <y> <width> <view height> <page height> [--dump <file>]
//                   [--pause <offset> <ms>]
// --dump writes the picture as "P6" PPM and exits. --pause: the first time a
// wheel click takes the view past <offset>, the program draws that click and
// then hangs for <ms>, handling no other event (a program that stops drawing
// part-way down). Once shown it prints
// "ready <x> <y>": where the picture's top-left corner is on the screen
// (root pixels) while it is scrolled to its top; then "offset <n>" whenever
// it scrolls.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "known_page.hpp"

namespace {

GtkWidget* image = nullptr;

// Where the picture's corner is on the screen.
void origin(int& x, int& y) {
    GtkWidget* top = gtk_widget_get_toplevel(image);
    int wx = 0, wy = 0, ox = 0, oy = 0;
    gtk_widget_translate_coordinates(image, top, 0, 0, &wx, &wy);
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    x = ox + wx, y = oy + wy;
}

// Once the window manager has placed the window and it stays put.
gboolean announce(gpointer) {
    static int last_x = -1, last_y = -1;
    int x = 0, y = 0;
    origin(x, y);
    if (x != last_x || y != last_y) {
        last_x = x, last_y = y;
        return G_SOURCE_CONTINUE;
    }
    std::printf("ready %d %d\n", x, y);
    std::fflush(stdout);
    return G_SOURCE_REMOVE;
}

double pause_at = -1;
int pause_ms = 0;

void on_scrolled(GtkAdjustment* adjustment, gpointer) {
    std::printf("offset %.1f\n", gtk_adjustment_get_value(adjustment));
    std::fflush(stdout);
    if (pause_at >= 0 && gtk_adjustment_get_value(adjustment) > pause_at) {
        pause_at = -1;
        // Drawn now, before any other click is handled.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_window_process_all_updates();
        G_GNUC_END_IGNORE_DEPRECATIONS
        gdk_display_sync(gdk_display_get_default());
        std::printf("paused\n");
        std::fflush(stdout);
        g_usleep(gulong(pause_ms) * 1000);
    }
}

gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer) {
    g_timeout_add(200, announce, nullptr);
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: gtk_scroll_view <x> <y> <width> <view height> <page height> [--dump <file>] "
                             "[--pause <offset> <ms>]\n");
        return 2;
    }
    int x = std::atoi(argv[1]), y = std::atoi(argv[2]), w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    int page_h = std::atoi(argv[5]);
    if (argc == 8 && std::strcmp(argv[6], "--dump") == 0) return known_page::dump_ppm(argv[7], w, page_h) ? 0 : 1;
    if (argc == 9 && std::strcmp(argv[6], "--pause") == 0) pause_at = std::atof(argv[7]), pause_ms = std::atoi(argv[8]);

    g_set_prgname("gtk_scroll_view");  // WM_CLASS "gtk_scroll_view", "GtkScrollView"
    gdk_set_program_class("GtkScrollView");
    gtk_init(&argc, &argv);
    auto* pixels = new std::vector<uint8_t>(known_page::picture(w, page_h));
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(pixels->data(), GDK_COLORSPACE_RGB, FALSE, 8, w, page_h, w * 3,
                                                 nullptr, nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "GTK scroll view");
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_move(GTK_WINDOW(window), x, y);

    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_ALWAYS);
    // A classic scroll bar beside the view, so nothing is drawn over the picture.
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scrolled), FALSE);
    gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scrolled), h);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled), h);
    image = gtk_image_new_from_pixbuf(pixbuf);
    gtk_widget_set_halign(image, GTK_ALIGN_START);
    gtk_widget_set_valign(image, GTK_ALIGN_START);
    gtk_container_add(GTK_CONTAINER(scrolled), image);
    gtk_container_add(GTK_CONTAINER(window), scrolled);
    g_signal_connect(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled)), "value-changed",
                     G_CALLBACK(on_scrolled), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
