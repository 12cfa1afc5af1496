/*
 * Keeps one Core for the process and lets App handles, which hold no data themselves, reach it.
 * AppBuilder gathers plugins, state values and hooks in Pending; build() starts GTK, moves them
 * into a new Core and prepares the web context. run() then creates the windows, sets up the
 * plugins and calls the setup hook from inside the main loop. Methods that go through need_core()
 * abort unless build() came first. The window map is guarded by windows_mutex, while events,
 * observers and exit are handed to the main thread.
 */
#include "framework/app.hpp"

#include <cstdlib>
#include <unistd.h>

#include <fmt/format.h>

#include "base/log.hpp"
#include "framework/core.hpp"
#include "framework/main_thread.hpp"
#include "framework/web_renderer.hpp"

namespace orvanta::framework {

namespace {
std::unique_ptr<Core> the_core;

Core& need_core() {
    // A missing Core is a programming error, so the process stops here; core() returns null
    // instead.
    if (!the_core) {
        write_stderr("framework used before the application was built\n");
        std::abort();
    }
    return *the_core;
}
}  // namespace

Core* core() { return the_core.get(); }
void install_core(std::unique_ptr<Core> c) { the_core = std::move(c); }

// Hands out a shared_ptr so the state stays alive after the lock is released, even if its entry
// leaves the map meanwhile.
std::shared_ptr<WindowState> Core::find(std::string_view label) const {
    std::lock_guard lock(windows_mutex);
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second;
}

std::shared_ptr<WindowState> Core::find_view(WebKitWebView* view) const {
    std::lock_guard lock(windows_mutex);
    for (auto& [label, state] : windows)
        if (state->view == view) return state;
    return nullptr;
}

// ---- App -------------------------------------------------------------------

bool App::valid() const { return the_core != nullptr; }

const AppContext& App::context() const { return need_core().context; }

TaskRuntime& App::tasks() const { return *need_core().tasks; }

// The key is the typeid(T) that both manage and state use, which makes the static cast in state()
// valid. A value registered as a derived class is not found through its base.
std::shared_ptr<void> App::find_state(std::type_index type) const {
    auto& c = need_core();
    auto it = c.states.find(type);
    return it == c.states.end() ? nullptr : it->second;
}

std::vector<Plugin*> App::plugins() const {
    std::vector<Plugin*> out;
    for (auto& p : need_core().plugins) out.push_back(p.get());
    return out;
}

std::optional<Window> App::window(std::string_view label) const {
    auto state = need_core().find(label);
    // An entry can still be in the map when its window is no longer alive; callers see it as
    // absent.
    if (!state || !state->alive) return std::nullopt;
    return Window(std::string(label));
}

std::vector<std::string> App::window_labels() const {
    auto& c = need_core();
    std::lock_guard lock(c.windows_mutex);
    std::vector<std::string> out;
    for (auto& [label, state] : c.windows) out.push_back(label);
    return out;
}

// Success means that the event name was accepted, not that a page received the event: the outcome
// of the delivery is not returned.
Status App::emit(std::string_view event, const Json& payload) const {
    if (!valid_event_name(event)) return error(fmt::format("invalid event name `{}`", event));
    // The closure owns copies because the caller's string_view and payload may be gone by the time
    // it runs.
    run_on_main([event = std::string(event), payload, script = event_script(event, payload)] {
        dispatch_event(event, payload, script, nullptr);
    });
    return {};
}

Status App::emit_to(std::string_view label, std::string_view event, const Json& payload) const {
    if (!valid_event_name(event)) return error(fmt::format("invalid event name `{}`", event));
    run_on_main([label = std::string(label), event = std::string(event), payload,
                 script = event_script(event, payload)] {
        dispatch_event(event, payload, script, &label);
    });
    return {};
}

void App::add_event_observer(EventObserver observer) const {
    run_on_main_sync([&] { need_core().event_observers.push_back(std::move(observer)); });
}

std::filesystem::path App::data_dir() const {
    std::filesystem::path base;
    // An empty variable counts as unset. With only HOME=/home/user and the identifier "demo" the
    // result is /home/user/.local/share/demo; with neither variable the path is empty.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        return {};
    }
    return base / need_core().context.identifier;
}

std::filesystem::path App::resource_dir() const {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
}

int App::run() const {
    auto& c = need_core();
    // The setup hook runs once the loop turns; page requests queue behind it.
    run_on_main([] {
        auto& core = need_core();
        // Windows come before plugins and the setup hook, so both can already look up the
        // manifest's windows by label.
        for (auto& window : core.context.windows) {
            if (auto made = create_window_on_main(window); !made) {
                write_stderr(fmt::format("failed to create window `{}`: {}\n", window.label, made.error()));
                std::abort();
            }
        }
        App app;
        for (auto& p : core.plugins) p->setup(app);
        if (core.setup) {
            if (auto done = core.setup(app); !done) {
                write_stderr(fmt::format("setup failed: {}\n", done.error()));
                std::abort();
            }
        }
    });
    gtk_main();
    return c.exit_code;
}

void App::exit(int code) const {
    auto& c = need_core();
    run_on_main([&c, code] {
        // Set before the loop is told to stop, since run() reads it once gtk_main returns.
        c.exit_code = code;
        gtk_main_quit();
    });
}

// ---- AppBuilder ------------------------------------------------------------

struct AppBuilder::Pending {
    std::vector<std::unique_ptr<Plugin>> plugins;
    std::map<std::type_index, std::shared_ptr<void>> states;
    SetupHook setup;
    InvokeHandler invoke;
};

AppBuilder::AppBuilder() : pending_(std::make_shared<Pending>()) {}

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
    pending_->plugins.push_back(std::move(plugin));
    return *this;
}

AppBuilder& AppBuilder::manage_any(std::type_index type, std::shared_ptr<void> value) {
    // A second value of the same type replaces the first.
    pending_->states[type] = std::move(value);
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    pending_->setup = std::move(hook);
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
    pending_->invoke = std::move(handler);
    return *this;
}

Result<App> AppBuilder::build(AppContext context) {
    if (the_core) return error("the application is already built");
    g_set_prgname(context.package.crate_name.empty() ? "orvanta" : context.package.crate_name.c_str());
    gdk_set_program_class(context.product_name.c_str());
    // Unlike gtk_init, this returns false instead of ending the process when there is no display.
    // Pending is untouched so far, so the builder keeps its contents on this error.
    if (!gtk_init_check(nullptr, nullptr)) return error("cannot open the display (GTK failed to initialise)");
    adopt_main_thread();

    auto c = std::make_unique<Core>();
    c->context = std::move(context);
    c->plugins = std::move(pending_->plugins);
    c->states = std::move(pending_->states);
    c->setup = std::move(pending_->setup);
    c->invoke = std::move(pending_->invoke);
    c->tasks = std::make_unique<TaskRuntime>();
    const char* automation = std::getenv("ORVANTA_AUTOMATION");
    c->automation = automation && std::string_view(automation) == "1";

    App app;
    auto data = std::filesystem::path();
    // data_dir() reads the identifier through need_core(), so the Core has to be installed first.
    install_core(std::move(c));
    data = app.data_dir();

    if (choose_web_renderer()) log_line("web pages drawn in shared memory: no GPU render node");
    // One web context for every window; pages keep their local storage in
    // the data folder.
    auto* manager = webkit_website_data_manager_new(
        "base-data-directory", (data / "webview").c_str(), "base-cache-directory",
        (data / "webview-cache").c_str(), nullptr);
    auto* web_context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // Registered before any window loads a page: the manifest's windows are created later, in
    // run().
    register_app_scheme(web_context);
    if (the_core->automation) enable_automation(web_context);
    the_core->web_context = web_context;
    return app;
}

}  // namespace orvanta::framework
