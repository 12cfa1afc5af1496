// Window commands: pinning, minimising and closing the calling window, hiding
// and showing the panel, and measuring the main screen and the pointer.
#include <cmath>
#include <limits>

#include "app/command_handlers.hpp"
#include "base/numbers.hpp"
#include "app/window_commands.hpp"
#include "capture/capture_state.hpp"
#include "capture/focus_return.hpp"
#include "platform/displays.hpp"
#include "platform/pointer.hpp"

namespace orvanta::app {

namespace {

framework::Json rect_json(const platform::Rect& r) {
    return framework::Json::array({double(r.x), double(r.y), double(r.width), double(r.height)});
}

}  // namespace

bool cursor_in_rect(int32_t x, int32_t y, uint32_t w, uint32_t h, int32_t cx, int32_t cy) {
    // Inclusive on every edge, the sums taken in 32 bits as the window
    // server reports them.
    int32_t right = int32_t(uint32_t(x) + w);
    int32_t bottom = int32_t(uint32_t(y) + h);
    return x <= cx && cx <= right && y <= cy && cy <= bottom;
}

CommandReply cmd_set_always_on_top(CommandContext& c, const Args& a) {
    (void)c.window().set_always_on_top(a.flag(0));
    return framework::null_reply();
}

CommandReply cmd_minimize_window(CommandContext& c, const Args&) {
    return framework::status_reply(c.window().minimize());
}

CommandReply cmd_close_window(CommandContext& c, const Args&) { return framework::status_reply(c.window().close()); }

CommandReply cmd_get_work_area(CommandContext&, const Args&) {
    // [x, y, width, height, inset] of the main screen's work area in physical
    // pixels; the panel docks with it on this system.
    auto screen = platform::main_screen();
    if (!screen) return framework::null_reply();
    auto& v = screen->visible;
    return framework::json_reply(
        framework::Json::array({double(v.x), double(v.y), double(v.width), double(v.height), 0.0}));
}

CommandReply cmd_get_visible_frame(CommandContext&, const Args&) {
    auto screen = platform::main_screen();
    if (!screen) return framework::null_reply();
    return framework::json_reply(rect_json(screen->visible));
}

CommandReply cmd_is_cursor_in_window(CommandContext& c, const Args&) {
    auto main = c.app.window("main");
    if (!main) return framework::json_reply(true);
    auto pos = main->outer_position();
    auto size = main->outer_size();
    if (!pos || !size) return framework::json_reply(true);
    auto pointer = platform::pointer_position();
    if (!pointer) return framework::json_reply(true);
    int32_t cx = saturate_i32(std::round(pointer->x));
    int32_t cy = saturate_i32(std::round(pointer->y));
    return framework::json_reply(cursor_in_rect(pos->x, pos->y, size->width, size->height, cx, cy));
}

CommandReply cmd_hide_main_window(CommandContext& c, const Args&) {
    if (auto main = c.app.window("main")) (void)main->hide();
    return framework::null_reply();
}

CommandReply cmd_show_main_window(CommandContext& c, const Args&) {
    if (auto main = c.app.window("main")) {
        (void)main->show();
        (void)main->set_focus();
    }
    return framework::null_reply();
}

CommandReply cmd_set_capture_window_screenshottable(CommandContext&, const Args&) { return framework::null_reply(); }

// The panel is done with an instant capture's image (its dialog closed, or it
// had no pouchel to ask for): later grabs may show the panel again, and the
// window the capture took the focus from gets it back.
CommandReply cmd_restore_previous_window(CommandContext& c, const Args&) {
    capture::set_flag(capture::PANEL_SHOWS_INSTANT_FILE, false);
    capture::hand_focus_back(c.app);
    return framework::null_reply();
}

}  // namespace orvanta::app
