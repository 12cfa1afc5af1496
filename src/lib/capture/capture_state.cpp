/*
 * Passes the bytes of a capture from their encoder to their readers, and sends the pages their
 * capture events. An encoder that finishes later announces its PNG with expect_capture_bytes,
 * keeps the ticket and stores under it, while readers sleep in wait_for_capture_bytes.
 * store_capture_bytes skips the announcement and makes outstanding tickets stale. The flags are
 * relaxed atomics outside the mutex, so they give no ordering for the fields of the record.
 */
#include "capture/capture_state.hpp"

#include <chrono>
#include <utility>

#include "capture/focus_return.hpp"

namespace orvanta::capture {

std::atomic<bool> CAPTURE_ACTIVE{false};
std::atomic<bool> SCROLL_ACTIVE{false};
std::atomic<bool> SCROLL_STOP_REQUESTED{false};
std::atomic<bool> SCROLL_CANCEL_REQUESTED{false};
std::atomic<bool> PANEL_SHOWS_INSTANT_FILE{false};

uint64_t expect_capture_bytes(SharedCaptureState& shared) {
    shared.state.capture_bytes.reset();
    shared.capture_bytes_pending = true;
    // The ticket is the count after this write. From 4 it becomes 5; a store_capture_bytes
    // afterwards makes it 6, and the PNG that comes with ticket 5 is refused.
    return ++shared.capture_bytes_writes;
}

void store_expected_capture_bytes(SharedCaptureState& shared, uint64_t ticket,
                                  std::optional<std::vector<uint8_t>> png) {
    {
        auto lock = lock_capture_state(shared);
        // A stale ticket leaves the pending mark alone, as it may belong to a newer announcement
        // whose readers must keep waiting.
        if (shared.capture_bytes_writes != ticket) return;
        shared.state.capture_bytes = std::move(png);
        shared.capture_bytes_pending = false;
    }
    shared.capture_bytes_stored.notify_all();
}

void store_capture_bytes(SharedCaptureState& shared, std::vector<uint8_t> bytes) {
    shared.state.capture_bytes = std::move(bytes);
    ++shared.capture_bytes_writes;
    if (std::exchange(shared.capture_bytes_pending, false)) shared.capture_bytes_stored.notify_all();
}

void wait_for_capture_bytes(SharedCaptureState& shared, CaptureLock& lock) {
    // Returns at once when nothing is announced, and the condition guards against spurious
    // wake-ups. A timeout is not reported: the caller has to check `capture_bytes` itself.
    shared.capture_bytes_stored.wait_for(lock, std::chrono::seconds(10), [&] { return !shared.capture_bytes_pending; });
}

Status emit_capture_show(const framework::Window& window, const std::string& kind) {
    return window.emit(kCaptureShow, framework::Json(kind));
}

Status emit_json_event(const framework::Window& window, const char* event, framework::Json payload) {
    return window.emit(event, std::move(payload));
}

Status emit_json_event(const framework::App& app, const char* event, framework::Json payload) {
    return app.emit(event, std::move(payload));
}

Status emit_capture_error_event(const framework::Window& window, const std::string& message) {
    return window.emit(kCaptureError, framework::Json(message));
}

framework::Json capture_ready_payload(const std::string& mode, std::optional<std::string> mime,
                                      std::optional<bool> instant, std::optional<std::string> stop) {
    framework::Json payload = framework::Json::object();
    if (instant) payload["instant"] = *instant;
    if (mime) payload["mime"] = *mime;
    payload["mode"] = mode;
    // An empty label is left out like an absent one.
    if (stop && !stop->empty()) payload["stop"] = *stop;
    return payload;
}

framework::Json instant_file_payload(const std::string& mode, std::string png_base64) {
    framework::Json payload = framework::Json::object();
    payload["mode"] = mode;
    payload["pngBase64"] = std::move(png_base64);
    return payload;
}

void on_capture_window_event(const framework::App& app, const framework::Window& window,
                             const framework::WindowEvent& event) {
    if (event.kind != framework::WindowEvent::Kind::CloseRequested) return;
    event.prevent_close();
    set_flag(CAPTURE_ACTIVE, false);
    (void)window.hide();
    hand_focus_back(app);
}

}  // namespace orvanta::capture
