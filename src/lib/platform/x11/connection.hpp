// A lazily opened X connection shared by the callers of one concern (capture,
// window list, ...): calls are serialised by its mutex, so it may be used from
// any thread. The connection is kept until the process ends.
#pragma once

#include "platform/x11/xlib.hpp"

#include <mutex>

#include "base/result.hpp"

namespace orvanta::platform::x11 {

class Connection {
public:
    // Holds the connection's lock; `display` is null when no X server could be reached.
    struct Guard {
        std::unique_lock<std::mutex> lock;
        Display* display;
        Window root() const { return DefaultRootWindow(display); }
    };

    Guard acquire();

private:
    std::mutex mutex_;
    Display* display_ = nullptr;
};

// The error text for a missing X server.
Error no_display_error();

}  // namespace orvanta::platform::x11
