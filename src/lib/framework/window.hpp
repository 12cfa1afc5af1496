// Windows by label. Each window holds one web view showing an app page. Every
// operation may be called from any thread; the work runs on the main thread.
// Positions and sizes are physical pixels unless a name says logical.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "framework/context.hpp"
#include "framework/ipc.hpp"
#include "image/rgba_image.hpp"
#include "platform/screen_capture.hpp"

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

// A rectangle of the page in CSS pixels (the window's logical points).
struct LogicalRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool empty() const { return !(width > 0) || !(height > 0); }
};

// What a window's native layer paints, in order, in CSS pixels: its image
// stretched over a rectangle, a filled or stroked rectangle, or one line of
// text (left edge and alphabetic baseline at x, y).
struct LayerOp {
    enum class Kind { Image, Fill, Stroke, Text };
    Kind kind = Kind::Fill;
    LogicalRect rect;
    double line_width = 1;
    std::string colour;  // CSS: "#rgb", "#rrggbb", "rgb(...)", "rgba(...)"
    std::string text;
    std::string font;  // CSS shorthand, such as "bold 13px monospace"
};

struct WindowEvent {
    enum class Kind { CloseRequested, Destroyed, Moved, Resized, Focused, Blurred, Shown };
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

    // The native layer of a window built with `native_layer`: painted by
    // the native side over the page, so what it shows needs no page frame.
    // Its image is copied (on the calling thread) and shows only where an
    // Image operation puts it. Painting replaces the operations and redraws
    // the damaged rectangle (the whole window without one). Hiding the
    // window clears the layer and drops its image.
    Status set_layer_image(const image::RgbaImage& image) const;
    // The same for a grabbed frame, held (not copied) until the layer lets
    // go of its image: a frame the display server shares is drawn straight
    // from its memory.
    Status set_layer_frame(std::shared_ptr<const platform::Frame> frame) const;
    // The size of the layer's image, or nothing when it has none.
    Result<std::optional<PhysicalSize>> layer_image_size() const;
    // With `keep`, the operations are also kept under that name, for
    // paint_kept_layer to show them again later (say, the resting look of a
    // view, before its page has drawn it anew).
    // With `under` (an opaque CSS colour), they replace the operations
    // painted under the page instead: they show where the page's own pixel
    // is exactly that colour, which the page paints there, beneath its marks.
    // The two sets are independent; kept operations are painted over.
    Status paint_layer(std::vector<LayerOp> ops, std::optional<LogicalRect> damage = std::nullopt,
                       const std::string& keep = {}, const std::string& under = {}) const;
    // The layer's image as `size` device pixels, four bytes per pixel (red,
    // green, blue, opaque alpha): exactly what an Image operation of that
    // many device pixels paints, so a page can show the same picture itself.
    Result<std::vector<uint8_t>> layer_image_pixels(PhysicalSize size) const;
    // Paints the operations kept under `name`; false when there are none.
    Result<bool> paint_kept_layer(const std::string& name) const;
    Status clear_layer() const;
    // Shows a hidden window once its page has next painted the layer, or
    // after `limit` at the latest: it appears with what the page makes of the
    // layer in place, and the page paints no frame while it is hidden. A
    // window without a native layer is shown at once.
    Status show_with_layer(std::chrono::milliseconds limit) const;
    // Waits until the window has drawn the layer's image set last, or
    // `limit` has passed (off the main thread: work that can wait, waits for
    // the first frame). False when it was not drawn in time.
    bool wait_layer_image_drawn(std::chrono::milliseconds limit) const;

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

// Gives the focus to a window of another program, by its X window id (the
// window a capture took the focus from). Focus requests of the program's own
// windows made before it are dropped, and a window of its own that the window
// manager focuses as it maps afterwards hands the focus back to that window.
Status focus_other_window(uint64_t native_id);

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
    WindowBuilder& native_layer(bool v) { config_.native_layer = v; return *this; }
    WindowBuilder& shown_once_loaded(bool v) { config_.shown_once_loaded = v; return *this; }

    const WindowConfig& config() const { return config_; }

    // Creates the window (on the main thread; waits when called elsewhere).
    // Fails when the label is taken.
    Result<Window> build() const;

private:
    WindowConfig config_;
};

}  // namespace orvanta::framework
