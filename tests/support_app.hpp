// An in-process application for X session tests: a minimal context with the
// window "main", the capture record, the global-shortcut plugin and a test
// body that runs on the main thread once the loop is up.
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

#include <glib.h>

#include "capture/capture_state.hpp"
#include "capture/shortcut_handler.hpp"
#include "framework/app.hpp"
#include "framework/core.hpp"
#include "framework/plugins/global_shortcut_plugin.hpp"
#include "platform/x11/xlib.hpp"
#include "temp_folder.hpp"

namespace orvanta::test_support {

// Standard error goes to a file the test reads back.
class StderrCapture {
public:
    StderrCapture() {
        char tmpl[] = "/tmp/orvanta-stderr-XXXXXX";
        int fd = mkstemp(tmpl);
        path_ = tmpl;
        saved_ = dup(STDERR_FILENO);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StderrCapture() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        unlink(path_.c_str());
    }
    std::string text() const {
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // What was written since the last call.
    std::string fresh() {
        auto all = text();
        auto out = all.substr(std::min(seen_, all.size()));
        seen_ = all.size();
        return out;
    }

private:
    std::string path_;
    int saved_;
    size_t seen_ = 0;
};

inline framework::AppContext test_context() {
    framework::AppContext ctx;
    ctx.product_name = "Orvanta";
    ctx.version = *framework::parse_version("0.11.19");
    ctx.identifier = "io.orvanta.test";
    ctx.package.crate_name = "orvanta";
    framework::WindowConfig main;
    main.label = "main";
    main.visible = false;
    main.decorations = false;
    ctx.windows = {main};
    return ctx;
}

// Builds the app, runs `body` on the main thread inside the loop, and returns
// when the body has finished (the body's end quits the loop).
inline int run_test_app(std::function<void(framework::App&)> body,
                        std::function<void(framework::AppBuilder&)> extra = {}) {
    setenv("XDG_DATA_HOME", process_temp_folder("orvanta-test-data-").c_str(), 1);
    framework::AppBuilder builder;
    builder.plugin(std::make_unique<framework::GlobalShortcutPlugin>(capture::on_global_shortcut));
    builder.manage(std::make_shared<capture::SharedCaptureState>());
    if (extra) extra(builder);
    static std::function<void(framework::App&)> test_body;
    test_body = std::move(body);
    builder.setup([](framework::App&) -> Status {
        g_idle_add([](gpointer) -> gboolean {
            framework::App app;
            test_body(app);
            app.exit(0);
            return G_SOURCE_REMOVE;
        }, nullptr);
        return {};
    });
    auto app = builder.build(test_context());
    if (!app) return 2;
    return app->run();
}

// Subscribes the page of the window `label` to `events`, as its script does
// once it has loaded (a capture waits for the capture page's subscriptions).
// On the main thread.
// Watches a window's page load from now on: the flag turns true once a
// document has committed and finished loading (a failed load commits none;
// WebKit's error page after it does). Called right after the window is built,
// before the loop runs again, it sees the whole load.
inline std::shared_ptr<bool> watch_page_load(const std::string& label) {
    struct Load {
        bool committed = false;
        std::shared_ptr<bool> done = std::make_shared<bool>(false);
    };
    auto* load = new Load;
    auto done = load->done;
    auto* c = framework::core();
    auto state = c ? c->find(label) : nullptr;
    if (!state || !state->view) {
        delete load;
        return done;
    }
    g_signal_connect_data(
        state->view, "load-changed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            auto* l = static_cast<Load*>(data);
            if (event == WEBKIT_LOAD_COMMITTED) l->committed = true;
            if (event == WEBKIT_LOAD_FINISHED && l->committed) *l->done = true;
        }),
        load, [](gpointer data, GClosure*) { delete static_cast<Load*>(data); }, GConnectFlags(0));
    return done;
}

// Subscribes the window to `events` as its page would. A new document starts
// with none, so this is done once the page has loaded (watch_page_load).
inline void listen_as_page(const std::string& label, std::initializer_list<const char*> events) {
    auto* c = framework::core();
    auto state = c ? c->find(label) : nullptr;
    if (!state) return;
    for (const char* event : events) state->listeners[event].insert(c->next_listener_id++);
}

// Runs the loop until `done` holds or the timeout passes.
inline bool spin_until(const std::function<bool()>& done, int timeout_ms = 20000) {
    gint64 end = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
    while (!done()) {
        if (g_get_monotonic_time() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

// Waits until the X server shows `window` at that outer place and size. Until
// it is mapped its position is only the one asked for, and the frame the
// window manager gives it is still to come.
inline bool spin_until_placed(const framework::Window& window, int32_t x, int32_t y, uint32_t width,
                              uint32_t height) {
    auto id = window.native_id();
    if (!id) return false;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    bool placed = spin_until([&] {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, ::Window(*id), &a) || a.map_state != IsViewable) return false;
        auto pos = window.outer_position();
        auto size = window.outer_size();
        return pos && size && pos->x == x && pos->y == y && size->width == width && size->height == height;
    });
    XCloseDisplay(d);
    return placed;
}

}  // namespace orvanta::test_support
