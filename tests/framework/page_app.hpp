// A framework application with plain test pages, for X session tests.
//
// The app is built once per process (the framework keeps one core) with the
// plugins a test file names, a grant of the given plugin commands to every
// window, and a test page that offers `T.call(name, args)` (a command call
// as the bridge makes it, answering {status, value}), `T.report(value)` and
// `T.run(tag, fn)` (reports {tag, ok} or {tag, error}); every event the page
// receives is reported as {event, payload}. Reports are collected with the
// reporting window's label. The test drives the main loop itself: it pumps
// the loop until a condition holds, and runs X tools without blocking it.
#pragma once

#include <gtest/gtest.h>

#include <brotli/encode.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/core.hpp"
#include "temp_folder.hpp"

// Last: Xlib's macros (Status among them) would clash with the headers above.
#include <gdk/gdkx.h>
#undef Status

namespace page_app {

using orvanta::framework::Json;
namespace fs = std::filesystem;

inline const char* kPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>test page</title></head>
<body style="margin:0;width:100vw;height:100vh">
<script>
window.T = {
  async call(name, args) {
    const r = await fetch('orvanta://ipc/' + encodeURIComponent(name),
      { method: 'POST', body: JSON.stringify(args ?? {}), headers: { 'Content-Type': 'application/json' } });
    return { status: r.status, value: await r.json() };
  },
  report(value) { return T.call('test_report', { value }); },
  run(tag, fn) {
    Promise.resolve().then(fn).then((ok) => T.report({ tag, ok }), (e) => T.report({ tag, error: String(e) }));
  },
};
window.__ORVANTA__ = { dispatch(event, payload) { T.report({ event, payload }); } };
T.report({ ready: true });
</script></body></html>)HTML";

struct Report {
    std::string label;
    Json value;
};

struct State {
    fs::path root;
    std::vector<Report> reports;
    std::string page_brotli;
    std::vector<orvanta::framework::EmbeddedAsset> assets;
};

inline State& state() {
    static State s;
    return s;
}

// Runs the main loop until `done` holds or `seconds` pass; false on timeout.
inline bool pump_until(const std::function<bool()>& done, double seconds = 30) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // A wake-up tick, so the loop never sleeps past the deadline.
    guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool ok = true;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ok = false;
            break;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(tick);
    return ok;
}

// Lets queued work run (answers already on their way) without waiting.
inline void pump_pending() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// The first report from `label` that `match` accepts, waiting for it; null
// on timeout. Taken reports are removed.
inline Json take_report(const std::string& label, const std::function<bool(const Json&)>& match, double seconds = 30) {
    Json found;
    bool ok = pump_until(
        [&] {
            auto& all = state().reports;
            for (auto it = all.begin(); it != all.end(); ++it) {
                if (it->label == label && match(it->value)) {
                    found = it->value;
                    all.erase(it);
                    return true;
                }
            }
            return false;
        },
        seconds);
    return ok ? found : Json();
}

// The answer of a `T.run(tag, ...)`.
inline Json take_result(const std::string& label, const std::string& tag, double seconds = 30) {
    return take_report(label, [&](const Json& v) { return v.is_object() && v.value("tag", "") == tag; }, seconds);
}

inline bool has_report(const std::string& label, const std::function<bool(const Json&)>& match) {
    for (auto& r : state().reports)
        if (r.label == label && match(r.value)) return true;
    return false;
}

struct ToolResult {
    int status = -1;
    std::string out;
};

// Runs a program to its end while the main loop keeps turning.
inline ToolResult run_tool(const std::vector<std::string>& argv) {
    std::vector<const char*> args;
    for (auto& a : argv) args.push_back(a.c_str());
    args.push_back(nullptr);
    GError* failed = nullptr;
    auto* process = g_subprocess_newv(args.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, &failed);
    if (!process) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << failed->message;
        g_error_free(failed);
        return {};
    }
    struct Done {
        bool finished = false;
        ToolResult result;
    } done;
    g_subprocess_communicate_utf8_async(
        process, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            auto* d = static_cast<Done*>(data);
            char* out = nullptr;
            auto* p = G_SUBPROCESS(source);
            if (g_subprocess_communicate_utf8_finish(p, res, &out, nullptr, nullptr)) {
                d->result.out = out ? out : "";
                d->result.status = g_subprocess_get_exit_status(p);
            }
            g_free(out);
            d->finished = true;
        },
        &done);
    pump_until([&] { return done.finished; }, 120);
    g_object_unref(process);
    return done.result;
}

inline ToolResult xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    auto r = run_tool(args);
    EXPECT_EQ(r.status, 0) << "xdotool failed";
    return r;
}

// Points every per-user folder of the process into a temporary tree and
// builds the app. Call before anything touches GTK.
inline void build(std::vector<std::unique_ptr<orvanta::framework::Plugin>> plugins,
                  const std::vector<std::string>& granted) {
    auto& s = state();
    s.root = orvanta::test_support::process_temp_folder("orvanta-pages-");
    for (auto [name, sub] : {std::pair{"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
                             {"XDG_CACHE_HOME", "cache"}}) {
        fs::create_directories(s.root / sub);
        setenv(name, (s.root / sub).c_str(), 1);
    }

    size_t size = BrotliEncoderMaxCompressedSize(std::strlen(kPage));
    s.page_brotli.resize(size);
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, std::strlen(kPage),
                          reinterpret_cast<const uint8_t*>(kPage), &size,
                          reinterpret_cast<uint8_t*>(s.page_brotli.data()));
    s.page_brotli.resize(size);
    s.assets.push_back({"/index.html", "text/html; charset=utf-8",
                        {reinterpret_cast<const uint8_t*>(s.page_brotli.data()), s.page_brotli.size()}});

    orvanta::framework::AppContext context;
    context.product_name = "Orvanta";
    context.version = *orvanta::framework::parse_version("0.11.19");
    context.identifier = "io.orvanta.app";
    context.package.crate_name = "orvanta";
    context.assets = s.assets;
    std::vector<std::string> labels = {"one", "two"};
    for (auto& command : granted) context.grant[command] = {{labels, true}};
    for (auto* command : {"plugin:event|listen", "plugin:event|unlisten"}) context.grant[command] = {{labels, true}};

    orvanta::framework::AppBuilder builder;
    for (auto& p : plugins) builder.plugin(std::move(p));
    builder.invoke_handler([](orvanta::framework::App&, orvanta::framework::Invoke& call) {
        if (call.command == "test_report") {
            state().reports.push_back({call.window_label, (*call.args)["value"]});
            call.reply.resolve(nullptr);
            return true;
        }
        if (call.command == "ping") {
            call.reply.resolve("pong");
            return true;
        }
        return false;
    });
    auto app = builder.build(std::move(context));
    ASSERT_TRUE(app) << app.error();
}

// Opens a window with the test page and waits until its page has loaded.
inline void open_window(orvanta::framework::WindowConfig config) {
    auto label = config.label;
    auto made = orvanta::framework::WindowBuilder(std::move(config)).build();
    ASSERT_TRUE(made) << made.error();
    ASSERT_FALSE(take_report(label, [](const Json& v) { return v.is_object() && v.contains("ready"); }).is_null())
        << "the page of " << label << " did not load";
}

// Runs a script in a window's page.
inline void eval(const std::string& label, const std::string& script) {
    ASSERT_TRUE(orvanta::framework::Window(label).eval(script));
}

inline GtkWindow* gtk_window(const std::string& label) {
    auto st = orvanta::framework::core()->find(label);
    return st ? GTK_WINDOW(st->window) : nullptr;
}

inline GtkWidget* web_view(const std::string& label) {
    auto st = orvanta::framework::core()->find(label);
    return st ? GTK_WIDGET(st->view) : nullptr;
}

// A mapped top-level window of this process that `match` accepts, or null.
inline GtkWindow* find_toplevel(const std::function<bool(GtkWindow*)>& match) {
    GtkWindow* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w; w = w->next) {
        auto* window = GTK_WINDOW(w->data);
        if (gtk_widget_get_mapped(GTK_WIDGET(window)) && match(window)) found = window;
    }
    g_list_free(all);
    return found;
}

// The same, waiting for it; null on timeout.
inline GtkWindow* wait_toplevel(const std::function<bool(GtkWindow*)>& match, double seconds = 30) {
    GtkWindow* found = nullptr;
    pump_until([&] { return (found = find_toplevel(match)) != nullptr; }, seconds);
    return found;
}

// Waits until no mapped top-level window is accepted by `match`.
inline bool wait_no_toplevel(const std::function<bool(GtkWindow*)>& match, double seconds = 30) {
    return pump_until([&] { return find_toplevel(match) == nullptr; }, seconds);
}

inline bool titled(GtkWindow* w, const std::string& title) {
    const char* t = gtk_window_get_title(w);
    return t && title == t;
}

inline unsigned long xid(GtkWindow* window) { return gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window))); }

// Gives the window the keyboard focus (through the window manager) and
// waits until GTK sees it active.
inline void focus(GtkWindow* window) {
    if (!gtk_window_is_active(window)) xdotool({"windowactivate", "--sync", std::to_string(xid(window))});
    EXPECT_TRUE(pump_until([&] { return gtk_window_is_active(window); }, 10)) << "the window did not get the focus";
}

}  // namespace page_app
