/*
 * Opens the display on the first acquire and hands it out together with the held mutex; a failed
 * open leaves the pointer null, so the next acquire tries again.
 */
#include "platform/x11/connection.hpp"

#include <cstdlib>
#include <string>

#include "platform/x11/error_trap.hpp"

namespace orvanta::platform::x11 {

Connection::Guard Connection::acquire() {
    std::unique_lock lock(mutex_);
    if (!display_) {
        display_ = XOpenDisplay(nullptr);
        if (display_) adopt_display(display_);
    }
    return Guard{std::move(lock), display_};
}

Error no_display_error() {
    const char* name = std::getenv("DISPLAY");
    return error(std::string("cannot open X display ") + (name && *name ? name : "(DISPLAY is not set)"));
}

}  // namespace orvanta::platform::x11
