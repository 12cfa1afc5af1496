// Opening the capture window with a fresh screenshot, and closing it, which
// ends every capture the capture window shows.
#include <chrono>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/numbers.hpp"
#include "capture/capture_buffers.hpp"
#include "capture/capture_commands.hpp"
#include "capture/capture_data.hpp"
#include "capture/capture_state.hpp"
#include "capture/focus_return.hpp"

namespace orvanta::capture {

namespace {

using Clock = std::chrono::steady_clock;

// The capture window made on demand: full screen, hidden, no close handler
// (a close request destroys it).
Result<framework::Window> find_or_create_capture_window(const framework::App& app) {
    // An existing window is taken as it is; the settings below apply only to a new one.
    if (auto window = app.window("capture")) return *window;
    return framework::WindowBuilder("capture", "index.html?capture=1")
        .title("Orvanta Capture")
        .fullscreen(true)
        .visible(false)
        .decorations(false)
        .always_on_top(true)
        .escape_closes_when_page_hangs(true)
        .native_layer(true)
        .build();
}

}  // namespace

CommandReply cmd_open_capture_window(CommandContext& c, const Args& a) {
    const std::string& mode = a.text(0);
    if (auto shared = c.app.state<SharedCaptureState>()) {
        auto lock = lock_capture_state(*shared);
        // Recorded before the page hears of the capture, so a page that asks for the mode on
        // "capture-show" gets this one.
        shared->state.capture_mode = mode;
    }
    auto window = find_or_create_capture_window(c.app);
    if (!window) return Error{window.error()};

    // Has to run before the window is shown and focused; after that the active window would be the
    // capture window itself.
    remember_focus_before_capture();
    auto total = Clock::now();
    write_stderr(fmt::format("[capture] ▶ START mode={} | {}\n", mode, kBuildTag));
    // This capture reaches the page as JPEG bytes: no earlier frozen screen
    // may stand in for it.
    (void)window->clear_layer();
    if (auto sent = emit_capture_show(*window, mode); !sent) return Error{sent.error()};
    if (auto shown = window->show(); !shown) return Error{shown.error()};
    (void)window->set_focus();
    write_stderr(fmt::format("[capture] phase1 show+focus+emit: {}ms\n", ms_since(total)));

    // Passing "region" on would make take_screenshot crop the image held from before instead of
    // grabbing the screen. The user picks the region later, on the full picture, so the page is
    // still told the original mode below.
    auto shot_mode = mode == "region" || mode == "scroll" ? std::string("fullscreen") : mode;
    auto shot_start = Clock::now();
    auto shot = take_screenshot(c.app, shot_mode, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    if (!shot) return Error{shot.error()};
    write_stderr(fmt::format("[capture] phase2 take_screenshot: {}ms\n", ms_since(shot_start)));

    auto notify = Clock::now();
    // Sent only after take_screenshot has stored the JPEG, so a page that fetches the bytes on
    // this event finds them. The two absent values leave "mime" and "instant" out of the payload.
    if (auto sent = emit_json_event(*window, kCaptureReady, capture_ready_payload(mode, std::nullopt, std::nullopt));
        !sent)
        return Error{sent.error()};
    write_stderr(
        fmt::format("[capture] phase3 emit notify: {}ms | TOTAL: {}ms\n", ms_since(notify), ms_since(total)));
    return framework::null_reply();
}

CommandReply cmd_close_capture_window(CommandContext& c, const Args&) {
    if (auto window = c.app.window("capture")) {
        if (auto hidden = window->hide(); !hidden) return Error{hidden.error()};
    }
    // Only a request, which the running scroll capture has to notice itself; without one running,
    // no cancel request is left behind.
    if (flag(SCROLL_ACTIVE)) set_flag(SCROLL_CANCEL_REQUESTED, true);
    set_flag(CAPTURE_ACTIVE, false);
    // Does nothing while the panel is still showing an instant capture; the remembered window is
    // then kept for later.
    hand_focus_back(c.app);
    release_free_memory();
    release_capture_buffers_later();
    return framework::null_reply();
}

}  // namespace orvanta::capture
