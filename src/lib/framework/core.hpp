// The framework's process-wide state. Private to the framework: GTK and
// WebKit objects live here and are touched only on the main thread.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <typeindex>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <pango/pangocairo.h>
#include <webkit2/webkit2.h>

#include "framework/app.hpp"
#include "platform/screen_capture.hpp"

namespace orvanta::framework {

// The image of a window's native layer: its pixels in cairo's xRGB layout,
// either its own or a grabbed frame's (which the display server already
// shares: shown through the frame's surface, nothing is sent); a copy held
// by the display server of its own pixels (sent when they are first painted
// unscaled); and the pixels scaled to the size they were last shown at.
struct LayerImage {
    std::shared_ptr<const platform::Frame> frame;
    cairo_surface_t* frame_surface = nullptr;  // of the frame, made when first painted
    std::vector<uint32_t> pixels;               // without a frame
    int width = 0;
    int height = 0;
    cairo_surface_t* on_server = nullptr;
    int server_scale = 1;
    bool on_server_current = false;  // holds the current pixels
    std::vector<uint32_t> pixels_scaled;  // kept for the next scaling: fresh memory is slow to touch
    // Or, where the display server shares memory, scaled into memory it
    // reads (kept from capture to capture), drawn by the server from there.
    std::optional<platform::Canvas> canvas;
    cairo_surface_t* canvas_surface = nullptr;  // of the canvas, made when first painted
    // Threads scaling the pixels into scaled(), to this size (what it holds
    // once they are done; 0 for nothing).
    std::vector<std::thread> scaling;
    int scaling_width = 0, scaling_height = 0;
    // The pixels shown: the frame's or its own.
    const uint32_t* source() const { return frame ? frame->words : pixels.data(); }
    // The scaled pixels.
    uint32_t* scaled() { return canvas ? canvas->words : pixels_scaled.data(); }
    void finish_scaling() {
        for (auto& band : scaling) band.join();
        scaling.clear();
    }
    // Lets go of the canvas's surface (on the main thread), before the
    // canvas is filled again or goes.
    void release_canvas_surface() {
        platform::destroy_frame_surface(std::exchange(canvas_surface, nullptr));
    }
    // The server's copies are of older pixels now (on the main thread).
    void pixels_changed() {
        finish_scaling();
        scaling_width = scaling_height = 0;
        on_server_current = false;
    }
    // The memory of its pixel buffers.
    size_t buffer_bytes() const {
        return (pixels.capacity() + pixels_scaled.capacity()) * sizeof(uint32_t);
    }
    // Lets go of the frame and its surface (on the main thread).
    void release_frame() {
        if (!frame) return;
        finish_scaling();
        platform::destroy_frame_surface(std::exchange(frame_surface, nullptr));
        frame.reset();
        on_server_current = false;
    }
    LayerImage() = default;
    LayerImage(const LayerImage&) = delete;
    LayerImage& operator=(const LayerImage&) = delete;
    ~LayerImage() {
        finish_scaling();
        release_canvas_surface();
        release_frame();
        if (on_server) cairo_surface_destroy(on_server);
    }
};

// A layer operation as it is painted (colours and fonts parsed once).
struct PaintOp {
    LayerOp::Kind kind;
    LogicalRect rect;
    double line_width = 1;
    double rgba[4] = {0, 0, 0, 1};
    std::string text;
    PangoFontDescription* font = nullptr;  // owned
    PaintOp() = default;
    PaintOp(const PaintOp&) = delete;
    PaintOp& operator=(const PaintOp&) = delete;
    PaintOp(PaintOp&& o) noexcept;
    ~PaintOp();
};

struct WindowState {
    std::string label;
    WindowConfig config;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::vector<WindowEventHandler> handlers;
    std::map<std::string, std::set<uint32_t>, std::less<>> listeners;  // event -> ids
    std::atomic<bool> alive{true};
    bool keep_above = false;
    // Where the window was when it was hidden: shown again there, not where
    // the window manager would place a new window.
    bool has_hidden_position = false;
    // Focus asked for before the window was mapped: given once it is (a
    // request for an unmapped window is dropped by the window manager).
    bool focus_on_map = false;
    // Core::focus_count at the window's last show.
    uint64_t shown_serial = 0;
    // Mapped this once without the window manager focusing it (it normally
    // is): the focus stays with the window last asked for it.
    bool mapped_unfocused = false;
    // Keys pressed in the window and not yet released. A hide asked for while
    // one is down waits for its release: hidden with a key down, the page
    // never sees the release and drops that key's next press.
    std::set<guint16> held_keys;
    bool hide_pending = false;
    // Mapped when the page has loaded (WindowConfig::shown_once_loaded).
    bool show_on_load = false;
    int hidden_x = 0, hidden_y = 0;
    // Kept off the screen (for a screen grab): shows and focus requests that
    // come meanwhile are done when the hold ends.
    bool held_off_screen = false;
    bool show_after_hold = false;
    bool focus_after_hold = false;
    // An Escape whose page has not answered the probe sent with it yet.
    bool escape_probe_pending = false;
    // The native layer: its image and operations. The image buffer stays
    // between uses (fresh memory is slow to touch); only its use ends.
    std::shared_ptr<LayerImage> layer_image;
    bool layer_image_set = false;
    // The image set last has been drawn in the window (read off the main thread).
    std::atomic<bool> layer_image_drawn{false};
    std::vector<PaintOp> layer_ops;
    // Painted under the page, where the page's own pixel is this key colour
    // (opaque, in cairo's ARGB).
    std::vector<PaintOp> layer_ops_under;
    uint32_t layer_under_key = 0;
    std::map<std::string, std::vector<LayerOp>, std::less<>> kept_layers;
    // Shown by the page's next painting of the layer (or after a time limit).
    bool show_on_layer_paint = false;
    unsigned show_request = 0;
    // Counts the ends of the layer's use: its buffers go a while after the last.
    unsigned layer_ends = 0;
    // Entirely covered by other windows (as the page was last told).
    bool covered = false;
    // The last button press on the page, for a window-manager drag.
    int press_button = 0;
    int press_root_x = 0, press_root_y = 0;
    uint32_t press_time = 0;
};

struct Core {
    AppContext context;
    std::vector<std::unique_ptr<Plugin>> plugins;
    std::map<std::type_index, std::shared_ptr<void>> states;
    SetupHook setup;
    InvokeHandler invoke;
    std::unique_ptr<TaskRuntime> tasks;
    WebKitWebContext* web_context = nullptr;
    WebKitWebView* first_view = nullptr;
    bool automation = false;
    std::atomic<uint32_t> next_listener_id{1};
    int exit_code = 0;
    std::vector<App::EventObserver> event_observers;  // main thread only
    // The shows and focus requests of all windows, counted; the window the
    // focus was last asked for, and the count at that request (main thread
    // only).
    std::string focus_label;
    // Or the X window of another program the focus was last given to (with
    // `focus_label` empty).
    uint64_t focus_other = 0;
    uint64_t focus_serial = 0;
    uint64_t focus_count = 0;

    // Label -> window. The map is guarded by the mutex; the GTK members of
    // each state only ever change on the main thread.
    mutable std::mutex windows_mutex;
    std::map<std::string, std::shared_ptr<WindowState>, std::less<>> windows;

    std::shared_ptr<WindowState> find(std::string_view label) const;
    std::shared_ptr<WindowState> find_view(WebKitWebView* view) const;
};

// The one core of the process; null before AppBuilder::build.
Core* core();
void install_core(std::unique_ptr<Core> c);

// Internals shared by the framework's files.
Result<Window> create_window_on_main(const WindowConfig& config);
void register_app_scheme(WebKitWebContext* context);
void enable_automation(WebKitWebContext* context);
// The page's dispatch call of an event: written out where the event is
// emitted, so that a large payload is not serialised on the main thread.
std::string event_script(std::string_view event, const Json& payload);
void dispatch_event(const std::string& event, const Json& payload, const std::string& script,
                    const std::string* only_label);
bool valid_event_name(std::string_view name);
bool grant_allows(const CapabilityGrant& grant, std::string_view command, std::string_view label, bool local);
void run_window_handlers(WindowState& state, WindowEvent::Kind kind, bool* prevented = nullptr);
void focus_window_now(WindowState& state);
// For a window the window manager focuses as it maps: when another window
// was asked for the focus after this one was shown (a capture started while
// the panel was still appearing), the focus goes back to that one.
void keep_later_focus(WindowState& state);
// Once a window shown without taking the focus has mapped (or is shown
// anew): later mappings are focused by the window manager again.
void end_unfocused_mapping(WindowState& state);
void hide_window_now(WindowState& state);
void show_window_now(WindowState& state);
// Windows with a native layer: the painter over the page, and the end of
// what it shows.
void prepare_native_layer(WindowState& state);
// Its buffers stay a while for the next use, unless the window hides and
// they are large.
void drop_native_layer(WindowState& state, bool window_hides = false);
// Whether the operations hide all of a page of that size (CSS pixels): an
// opaque fill over it, or the image (when there is one) stretched over it.
bool layer_hides_page(const std::vector<PaintOp>& ops, bool has_image, double width, double height);
// A CSS colour ("#rgb", "#rrggbb", "rgb(…)", "rgba(…)") as red, green, blue and
// alpha from 0 to 1; false for anything else.
bool parse_css_colour(const std::string& text, double rgba[4]);

}  // namespace orvanta::framework
