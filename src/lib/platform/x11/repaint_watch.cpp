#include "platform/repaint_watch.hpp"

#include <poll.h>

#include <chrono>

#include <X11/extensions/Xdamage.h>

#include "platform/x11/error_trap.hpp"
#include "platform/x11/xlib.hpp"

namespace orvanta::platform {

namespace {

// On a connection of its own, so that the events come in the order the
// server made them: the covering window's UnmapNotify, then the damage of
// what is drawn after it (earlier damage, the covering window's own last
// drawing, does not count).
class X11RepaintWatch final : public RepaintWatch {
public:
    X11RepaintWatch(Display* d, Window covering, Rect area, int damage_event, Damage damage)
        : d_(d), covering_(covering), area_(area), damage_event_(damage_event), damage_(damage) {}

    ~X11RepaintWatch() override {
        {
            x11::ErrorTrap trap(d_);
            XDamageDestroy(d_, damage_);
            XSelectInput(d_, covering_, NoEventMask);
            trap.sync();
        }
        x11::forget_display(d_);
        XCloseDisplay(d_);
    }

    bool wait(int timeout_ms) override {
        using namespace std::chrono;
        const auto end = steady_clock::now() + milliseconds(timeout_ms);
        for (;;) {
            while (XPending(d_)) {
                XEvent ev;
                XNextEvent(d_, &ev);
                if (ev.type == UnmapNotify && ev.xunmap.window == covering_) {
                    unmapped_ = true;
                } else if (ev.type == damage_event_ + XDamageNotify && unmapped_) {
                    const auto& n = reinterpret_cast<const XDamageNotifyEvent&>(ev);
                    const Rect drawn{n.area.x, n.area.y, n.area.width, n.area.height};
                    if (drawn.intersects(area_)) return true;
                }
            }
            const auto left = duration_cast<milliseconds>(end - steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd p{ConnectionNumber(d_), POLLIN, 0};
            (void)poll(&p, 1, int(left));
        }
    }

private:
    Display* d_;
    Window covering_;
    Rect area_;
    int damage_event_;
    Damage damage_;
    bool unmapped_ = false;
};

}  // namespace

std::unique_ptr<RepaintWatch> RepaintWatch::start(uint64_t covering, Rect area) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return nullptr;
    x11::adopt_display(d);
    int event_base = 0, error_base = 0;
    if (!XDamageQueryExtension(d, &event_base, &error_base)) {
        x11::forget_display(d);
        XCloseDisplay(d);
        return nullptr;
    }
    const Window window = Window(covering);
    Damage damage = 0;
    bool shown = false;
    {
        x11::ErrorTrap trap(d);
        XSelectInput(d, window, StructureNotifyMask);
        // Raw rectangles: an event for every drawing, none held back until
        // the damage so far is taken away.
        damage = XDamageCreate(d, DefaultRootWindow(d), XDamageReportRawRectangles);
        XWindowAttributes a{};
        shown = XGetWindowAttributes(d, window, &a) && a.map_state != IsUnmapped;
        if (trap.sync() != Success) shown = false;
    }
    // A window already off the screen leaves nothing to wait for.
    if (!shown) {
        x11::forget_display(d);
        XCloseDisplay(d);
        return nullptr;
    }
    return std::make_unique<X11RepaintWatch>(d, window, area, event_base, damage);
}

}  // namespace orvanta::platform
