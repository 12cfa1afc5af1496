// The one capture record of the running program, the four capture flags, and
// the events through which native code tells the pages about captures.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "framework/app.hpp"
#include "image/rgba_image.hpp"

namespace orvanta::capture {

struct CaptureState {
    std::string scroll_stop_label;
    std::optional<image::RgbaImage> raw_image;
    std::optional<std::string> screenshot_data;
    std::optional<std::vector<uint8_t>> capture_bytes;
    std::optional<std::string> capture_mode;
    double scale_factor = 1.0;
    bool shortcuts_enabled = true;
};

// The record behind its mutex, as the framework manages it. The lock is held
// only while fields are copied or replaced.
struct SharedCaptureState {
    std::mutex mutex;
    CaptureState state;
    // The PNG of the newest capture is still being encoded (it follows the
    // capture window's events): `capture_bytes` is absent until it is
    // stored, and its readers wait for it.
    bool capture_bytes_pending = false;
    // Counts the writes of `capture_bytes`: a PNG that comes late never
    // replaces bytes stored after its capture.
    uint64_t capture_bytes_writes = 0;
    std::condition_variable capture_bytes_stored;
};

using CaptureLock = std::unique_lock<std::mutex>;

inline CaptureLock lock_capture_state(SharedCaptureState& shared) { return CaptureLock(shared.mutex); }

// With the lock held: `capture_bytes` is cleared and its PNG announced; the
// answer is the ticket to store it with.
uint64_t expect_capture_bytes(SharedCaptureState& shared);
// Stores the announced PNG (nothing when encoding failed) unless newer bytes
// were stored meanwhile, and wakes the waiting readers. Takes the lock.
void store_expected_capture_bytes(SharedCaptureState& shared, uint64_t ticket,
                                  std::optional<std::vector<uint8_t>> png);
// With the lock held: replaces the bytes at once.
void store_capture_bytes(SharedCaptureState& shared, std::vector<uint8_t> bytes);
// With the lock held: waits until no PNG is announced (at most a few seconds).
void wait_for_capture_bytes(SharedCaptureState& shared, CaptureLock& lock);

// Process-wide flags: plain relaxed loads and stores, no read-modify-write.
extern std::atomic<bool> CAPTURE_ACTIVE;
extern std::atomic<bool> SCROLL_ACTIVE;
extern std::atomic<bool> SCROLL_STOP_REQUESTED;
extern std::atomic<bool> SCROLL_CANCEL_REQUESTED;
// Set when an instant capture's image went to the panel, whose naming dialog
// may then be on screen; cleared when the panel hands the focus back
// ("restore_previous_window"). A capture grabbed meanwhile keeps the panel
// out of the shot.
extern std::atomic<bool> PANEL_SHOWS_INSTANT_FILE;

inline bool flag(const std::atomic<bool>& f) { return f.load(std::memory_order_relaxed); }
inline void set_flag(std::atomic<bool>& f, bool value) { f.store(value, std::memory_order_relaxed); }

// The build tag printed by the start-up banner and the capture timing lines.
inline constexpr const char* kBuildTag = "ov-capture v11 (pre-decode + DWM + stitch-full-range)";

// Event names.
inline constexpr const char* kCaptureShow = "capture-show";
inline constexpr const char* kCaptureReady = "capture-ready";
inline constexpr const char* kCaptureError = "capture-error";
inline constexpr const char* kInstantFileCapture = "instant-file-capture";
inline constexpr const char* kTogglePanel = "toggle-panel";

// "capture-show" with the kind as a JSON string, through the given window.
Status emit_capture_show(const framework::Window& window, const std::string& kind);
// Any JSON payload through a window; every listening page receives it.
Status emit_json_event(const framework::Window& window, const char* event, framework::Json payload);
// Through the application handle.
Status emit_json_event(const framework::App& app, const char* event, framework::Json payload);
// "capture-error" with the message as a JSON string.
Status emit_capture_error_event(const framework::Window& window, const std::string& message);

// The payload of "capture-ready"; keys in ascending order. `stop` is the label
// of the key that started a scroll capture, which the capture view shows.
framework::Json capture_ready_payload(const std::string& mode, std::optional<std::string> mime,
                                      std::optional<bool> instant, std::optional<std::string> stop = std::nullopt);
// The payload of "instant-file-capture".
framework::Json instant_file_payload(const std::string& mode, std::string png_base64);

// Close requests of "capture" hide it (it is reused), clear CAPTURE_ACTIVE
// and hand the focus back.
void on_capture_window_event(const framework::App& app, const framework::Window& window,
                             const framework::WindowEvent& event);

}  // namespace orvanta::capture
