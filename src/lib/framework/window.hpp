// Windows by label. Each window holds one web view showing an app page. Every
// operation may be called from any thread; the work runs on the main thread.
// Positions and sizes are physical pixels unless a name says logical.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "framework/context.hpp"
#include "framework/ipc.hpp"

namespace orvanta::framework {

class App;

struct PhysicalPosition {
    int32_t x = 0;
    int32_t y = 0;
};

struct PhysicalSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

struct WindowEvent {
    enum class Kind { CloseRequested, Destroyed, Moved, Resized, Focused, Blurred };
    Kind kind;

    // Only for CloseRequested: keeps the window open.
    void prevent_close() const { *prevented_ = true; }

    explicit WindowEvent(Kind k, bool* prevented = nullptr) : kind(k), prevented_(prevented) {}

private:
    bool* prevented_;
};

using WindowEventHandler = std::function<void(const WindowEvent&)>;

class Window {
public:
    Window(std::string label) : label_(std::move(label)) {}

    const std::string& label() const { return label_; }
    // Whether the window still exists.
    bool exists() const;

    Status show() const;
    Status hide() const;
    // A close request: the close handlers run first and may keep it open.
    Status close() const;
    Status destroy() const;
    Status minimize() const;
    Status unminimize() const;
    Status set_focus() const;
    Result<bool> is_visible() const;
    Result<bool> is_minimized() const;

    // Takes the window off the screen (as hide does) and keeps it off: show
    // and focus requests made meanwhile, by a page or the native side, wait
    // for the release. For a screen grab that must not see the window.
    Status hold_off_screen() const;
    // Ends the hold: the window is shown again if it was shown before the
    // hold or asked to be meanwhile, and focused if that was asked for.
    Status release_off_screen() const;

    Result<PhysicalPosition> outer_position() const;
    Result<PhysicalPosition> inner_position() const;
    Result<PhysicalSize> outer_size() const;
    Result<PhysicalSize> inner_size() const;
    Result<double> scale_factor() const;

    Status set_size(PhysicalSize size) const;
    Status set_position(PhysicalPosition pos) const;
    Status set_always_on_top(bool on) const;
    Result<bool> is_always_on_top() const;
    Status set_resizable(bool on) const;
    Status set_visible_on_all_workspaces(bool on) const;
    // Starts a window-manager move driven by the pointer (a header drag).
    Status start_dragging() const;

    // The X window id of the top-level window (for platform flags).
    Result<uint64_t> native_id() const;

    // Events of this window; the handler runs on the main thread.
    Status on_event(WindowEventHandler handler) const;

    // Runs a script in the window's page, without waiting for its result.
    Status eval(const std::string& script) const;

    // Emits an event through this window: every listening page receives it.
    Status emit(std::string_view event, const Json& payload) const;

    // Whether this window's page has subscribed to `event` (an event sent
    // before that is not delivered to it).
    Result<bool> listens(std::string_view event) const;

private:
    std::string label_;
};

// Builds a window: the config's fields, set one by one.
class WindowBuilder {
public:
    WindowBuilder(std::string label, std::string url);
    explicit WindowBuilder(WindowConfig config) : config_(std::move(config)) {}

    WindowBuilder& title(std::string t) { config_.title = std::move(t); return *this; }
    WindowBuilder& inner_size(double w, double h) { config_.width = w; config_.height = h; return *this; }
    WindowBuilder& position(double x, double y) { config_.x = x; config_.y = y; return *this; }
    WindowBuilder& visible(bool v) { config_.visible = v; return *this; }
    WindowBuilder& decorations(bool v) { config_.decorations = v; return *this; }
    WindowBuilder& always_on_top(bool v) { config_.always_on_top = v; return *this; }
    WindowBuilder& resizable(bool v) { config_.resizable = v; return *this; }
    WindowBuilder& fullscreen(bool v) { config_.fullscreen = v; return *this; }
    WindowBuilder& focused(bool v) { config_.focused = v; return *this; }
    WindowBuilder& min_width(double w) { config_.min_width = w; return *this; }
    WindowBuilder& max_width(double w) { config_.max_width = w; return *this; }
    WindowBuilder& background(Rgba c) { config_.background = c; return *this; }
    WindowBuilder& escape_closes_when_page_hangs(bool v) { config_.escape_closes_when_page_hangs = v; return *this; }

    const WindowConfig& config() const { return config_; }

    // Creates the window (on the main thread; waits when called elsewhere).
    // Fails when the label is taken.
    Result<Window> build() const;

private:
    WindowConfig config_;
};

}  // namespace orvanta::framework
