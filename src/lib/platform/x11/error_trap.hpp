// X errors without ending the process. Every X connection the platform layer
// opens is adopted here; errors on it are caught by the innermost ErrorTrap
// (or dropped when none is active), and errors on other connections (GDK's)
// go on to the handler that was installed before ours.
#pragma once

#include "platform/x11/xlib.hpp"

#include <string>

namespace orvanta::platform::x11 {

// Marks the connection as ours and makes sure our handler is installed.
void adopt_display(Display* display);
// Before XCloseDisplay.
void forget_display(Display* display);

// Catches the errors of the requests made on `display` while it lives. Use it
// on the thread that holds the connection; traps may nest.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has handled every request made so far and
    // answers the first error code caught (Success, 0, when none).
    int sync();

    // The first error code caught so far, without a round trip.
    int code() const { return code_; }
    // The server's name for the first error, e.g. "BadWindow (invalid Window parameter)".
    std::string text() const;

private:
    friend int record_error(Display* display, XErrorEvent* event);

    Display* display_;
    unsigned long first_serial_;
    ErrorTrap* outer_;
    int code_ = 0;
};

}  // namespace orvanta::platform::x11
