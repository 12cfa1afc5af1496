#include "framework/upload_memory.hpp"

#include <cstddef>
#include <string>

#include <gdk/gdkx.h>

#include "base/huge_pages.hpp"
#include "framework/main_thread.hpp"

namespace orvanta::framework {

namespace {

// Long enough for the server to have copied the window's last frames.
constexpr std::chrono::milliseconds kAfterHide{1000};

// cairo uploads images to the X server through pools of shared memory (one
// of 256 MiB for a 4K window's frames), and destroys a pool it no longer uses
// only when it next makes an image of its own: making one and dropping it
// lets go of the pool that the hidden window's frames left unused.
void release_unused_pools(GdkWindow* window) {
    gdk_display_sync(gdk_window_get_display(window));
    if (auto* image = gdk_window_create_similar_image_surface(window, CAIRO_FORMAT_ARGB32, 64, 64, 1))
        cairo_surface_destroy(image);
}

}  // namespace

void release_upload_memory_soon(const WindowState& state) {
    auto* window = gtk_widget_get_window(state.window);
    if (!window || !GDK_IS_X11_WINDOW(window)) return;
    size_t scale = size_t(gdk_window_get_scale_factor(window));
    size_t bytes = size_t(gdk_window_get_width(window)) * size_t(gdk_window_get_height(window)) * scale * scale * 4;
    if (bytes <= kKeptBufferLimitBytes) return;
    run_on_main_after(kAfterHide, [label = state.label] {
        auto* c = core();
        auto found = c ? c->find(label) : nullptr;
        if (!found || !found->alive || !found->window || gtk_widget_get_visible(found->window)) return;
        if (auto* gdk = gtk_widget_get_window(found->window)) release_unused_pools(gdk);
    });
}

}  // namespace orvanta::framework
