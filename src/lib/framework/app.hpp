// The application: its plugins, managed state, windows, events and task
// runtime. Built once by AppBuilder; `App` is a cheap handle usable from any
// thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "base/result.hpp"
#include "framework/context.hpp"
#include "framework/ipc.hpp"
#include "framework/task_runtime.hpp"
#include "framework/window.hpp"

namespace orvanta::framework {

class App;

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string name() const = 0;
    // Runs once the loop is ready, before the setup hook.
    virtual void setup(App&) {}
    // Handles "plugin:<name>|<command>" (already checked against the grant).
    // Returns false for a command it does not know.
    virtual bool handle(App& app, const std::string& command, Invoke& call) = 0;
};

// The program's handler of every non-plugin command; false when the name is
// unknown (the call is then rejected with "Command {} not found").
using InvokeHandler = std::function<bool(App&, Invoke&)>;
using SetupHook = std::function<Status(App&)>;

class App {
public:
    App() = default;

    const AppContext& context() const;
    TaskRuntime& tasks() const;

    template <class T>
    std::shared_ptr<T> state() const {
        return std::static_pointer_cast<T>(find_state(typeid(T)));
    }

    std::optional<Window> window(std::string_view label) const;
    std::vector<std::string> window_labels() const;

    // Emits to every listening page.
    Status emit(std::string_view event, const Json& payload) const;
    // Emits to the pages of one window only.
    Status emit_to(std::string_view label, std::string_view event, const Json& payload) const;

    // Observers see every event as it is delivered (main thread); `target` is
    // the window label of an emit_to, empty for every window.
    using EventObserver = std::function<void(const std::string& event, const Json& payload, const std::string& target)>;
    void add_event_observer(EventObserver observer) const;

    template <class P>
    P* plugin() const {
        for (auto* p : plugins())
            if (auto* typed = dynamic_cast<P*>(p)) return typed;
        return nullptr;
    }

    // $XDG_DATA_HOME/<identifier> (default ~/.local/share/<identifier>).
    std::filesystem::path data_dir() const;
    // The folder of the running executable.
    std::filesystem::path resource_dir() const;

    // Runs the main loop until exit(). Main thread only.
    int run() const;
    void exit(int code) const;

    // Handles one command call as a page would make it (checks included).
    void handle_invoke(Invoke& call) const;

    explicit operator bool() const { return valid(); }
    bool valid() const;

private:
    friend class AppBuilder;
    std::shared_ptr<void> find_state(std::type_index type) const;
    std::vector<Plugin*> plugins() const;
};

class AppBuilder {
public:
    AppBuilder();
    AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
    template <class T>
    AppBuilder& manage(std::shared_ptr<T> value) {
        return manage_any(typeid(T), std::move(value));
    }
    AppBuilder& setup(SetupHook hook);
    AppBuilder& invoke_handler(InvokeHandler handler);

    // Initialises GTK and WebKit, registers the app scheme and creates the
    // manifest's windows. Main thread only.
    Result<App> build(AppContext context);

private:
    AppBuilder& manage_any(std::type_index type, std::shared_ptr<void> value);
    struct Pending;
    std::shared_ptr<Pending> pending_;
};

}  // namespace orvanta::framework
