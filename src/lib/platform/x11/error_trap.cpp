#include "platform/x11/error_trap.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace orvanta::platform::x11 {

int record_error(Display* display, XErrorEvent* event);

namespace {

struct Adopted {
    Display* display;
    ErrorTrap* trap;  // innermost active trap, or null
};

std::mutex& registry_mutex() {
    static std::mutex m;
    return m;
}

std::vector<Adopted>& registry() {
    static std::vector<Adopted> r;
    return r;
}

// The handler that was current before ours; errors of connections that are
// not ours go there. Guarded by registry_mutex().
XErrorHandler previous_handler = nullptr;

Adopted* find(Display* display) {
    auto& r = registry();
    auto it = std::find_if(r.begin(), r.end(), [&](const Adopted& a) { return a.display == display; });
    return it == r.end() ? nullptr : &*it;
}

int handle_error(Display* display, XErrorEvent* event);

// GDK installs its own handler when it opens its display (and does not chain
// to ours), so we put ours back whenever a trap starts. Called with the
// registry mutex held.
void ensure_installed() {
    XErrorHandler current = XSetErrorHandler(handle_error);
    if (current != handle_error) previous_handler = current;
}

int handle_error(Display* display, XErrorEvent* event) { return record_error(display, event); }

}  // namespace

int record_error(Display* display, XErrorEvent* event) {
    XErrorHandler chain = nullptr;
    {
        std::lock_guard lock(registry_mutex());
        if (Adopted* a = find(display)) {
            ErrorTrap* trap = a->trap;
            if (trap && trap->code_ == 0 && event->serial >= trap->first_serial_)
                trap->code_ = event->error_code;
            return 0;
        }
        chain = previous_handler;
    }
    return chain ? chain(display, event) : 0;
}

void adopt_display(Display* display) {
    std::lock_guard lock(registry_mutex());
    if (!find(display)) registry().push_back({display, nullptr});
    ensure_installed();
}

void forget_display(Display* display) {
    std::lock_guard lock(registry_mutex());
    auto& r = registry();
    r.erase(std::remove_if(r.begin(), r.end(), [&](const Adopted& a) { return a.display == display; }),
            r.end());
}

ErrorTrap::ErrorTrap(Display* display)
    : display_(display), first_serial_(NextRequest(display)), outer_(nullptr) {
    std::lock_guard lock(registry_mutex());
    ensure_installed();
    if (Adopted* a = find(display)) {
        outer_ = a->trap;
        a->trap = this;
    }
}

ErrorTrap::~ErrorTrap() {
    // Errors of our requests may still be on their way; collect them here so
    // they are not taken for errors of the outer trap.
    if (NextRequest(display_) - 1 > LastKnownRequestProcessed(display_)) XSync(display_, False);
    std::lock_guard lock(registry_mutex());
    if (Adopted* a = find(display_)) a->trap = outer_;
}

int ErrorTrap::sync() {
    XSync(display_, False);
    return code_;
}

std::string ErrorTrap::text() const {
    if (code_ == 0) return "no error";
    char buf[256] = {};
    XGetErrorText(display_, code_, buf, sizeof buf);
    return buf;
}

}  // namespace orvanta::platform::x11
