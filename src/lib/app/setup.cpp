// The setup hook and the capture window made in advance.
#include <thread>

#include <fmt/format.h>

#include "app/run.hpp"
#include "app/window_state.hpp"
#include "base/log.hpp"
#include "capture/capture_state.hpp"
#include "capture/shortcut_map.hpp"
#include "framework/plugins/global_shortcut_plugin.hpp"
#include "platform/displays.hpp"
#include "platform/screen_capture.hpp"

namespace orvanta::app {

Status setup_app(framework::App& app) {
    auto main = app.window("main");
    if (!main) return error("the window \"main\" does not exist");

    write_stderr(fmt::format("[capture] {} — registering shortcuts\n", capture::kBuildTag));
    if (!app.plugin<framework::GlobalShortcutPlugin>()) return error("the global-shortcut plugin is not registered");
    capture::with_shortcut_map([&](capture::ShortcutMap& map) {
        for (auto& [accelerator, binding] : map) {
            if (auto registered = capture::register_shortcut(app, accelerator))
                write_stderr(fmt::format("[capture]   ✓ registered {}\n", accelerator));
            else
                write_stderr(fmt::format("[capture]   ✗ {} FAILED: {} (another app likely owns it)\n", accelerator,
                                         registered.error()));
        }
    });

    (void)main->show();
    (void)main->set_visible_on_all_workspaces(true);

    std::thread(precreate_capture_window, app).detach();

    (void)main->on_event([app, window = *main](const framework::WindowEvent& event) {
        save_window_state(app, window, event);
    });
    return {};
}

void precreate_capture_window(framework::App app) {
    // A throw-away capture of the main display: it sets up the grab buffers
    // and shared memory, so the first real capture does not pay for them.
    if (auto monitor = platform::main_monitor()) {
        image::RgbaImage scratch;
        (void)platform::capture_monitor(*monitor, scratch);
    }

    framework::WindowBuilder builder("capture", "index.html?capture=1");
    builder.title("Orvanta Capture").visible(false).decorations(false).always_on_top(true).native_layer(true);
    // Opaque, the editor's dark, until the page has drawn: the native layer
    // paints the frozen screen over the page, never through it.
    builder.background(framework::Rgba{0x0d, 0x0d, 0x0d, 0xff});
    builder.escape_closes_when_page_hangs(true);
    if (auto screen = platform::main_screen()) {
        double k = screen->scale > 0 ? screen->scale : 1.0;
        // The main screen's origin: (0, 0) unless another monitor lies left of or above it.
        builder.inner_size(screen->frame.width / k, screen->frame.height / k)
            .position(screen->frame.x / k, screen->frame.y / k)
            .resizable(false);
    } else {
        builder.fullscreen(true);
    }
    auto window = builder.build();
    if (!window) return;
    (void)window->on_event([app, w = *window](const framework::WindowEvent& event) {
        capture::on_capture_window_event(app, w, event);
    });
}

}  // namespace orvanta::app
