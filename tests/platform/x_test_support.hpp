// Test helpers for the X11 tests: a test client's own connection and plain
// Xlib windows with known content and properties.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/wait.hpp"

namespace orvanta::test {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The known content of test windows: every pixel differs from its
// neighbours in each channel.
inline Rgb pattern(uint32_t x, uint32_t y, uint8_t seed = 0) {
    return Rgb{uint8_t(x * 7 + y * 3 + seed), uint8_t(y * 5 + 11 + seed), uint8_t((x ^ y) * 3 + seed * 2)};
}

// A channel value as a visual with `mask` stores it, and back as 8 bits (the
// nearest 8-bit value to the stored level).
inline uint32_t mask_bits(unsigned long mask) {
    uint32_t n = 0;
    for (unsigned long m = mask; m; m &= m - 1) ++n;
    return n;
}
inline int mask_shift(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
}
inline unsigned long store_channel(uint8_t v, unsigned long mask) {
    uint32_t max = (1u << mask_bits(mask)) - 1;
    uint32_t level = (uint32_t(v) * max + 127) / 255;
    return (unsigned long)level << mask_shift(mask);
}
inline uint8_t shown_channel(uint8_t v, unsigned long mask) {
    uint32_t max = (1u << mask_bits(mask)) - 1;
    uint32_t level = (uint32_t(v) * max + 127) / 255;
    return uint8_t((level * 255 + max / 2) / max);
}

class XClient {
public:
    XClient() : d_(XOpenDisplay(nullptr)) {
        // Every check below needs the server; say so instead of crashing on a null display.
        if (!d_) {
            std::fprintf(stderr, "cannot open the X display %s\n", std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(unset)");
            std::abort();
        }
    }
    // The server gives the next client this one's window ids again, while the
    // window manager may still be letting go of our managed windows by id:
    // its late requests would then land on the next test's windows. So the
    // windows go first, and the connection only once their frames are gone.
    ~XClient() {
        if (!d_) return;
        auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        for (Window w : created_) XDestroyWindow(d_, w);
        XSync(d_, False);
        XSetErrorHandler(previous);
        if (!frames_.empty()) wait_until([&] { return !any_child_of_root(frames_); });
        XCloseDisplay(d_);
    }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    Display* d() const { return d_; }
    Window root() const { return DefaultRootWindow(d_); }
    Atom atom(const char* name) const { return XInternAtom(d_, name, False); }
    Visual* visual() const { return DefaultVisual(d_, DefaultScreen(d_)); }

    // What the screen shows for a pattern pixel (exact at depth 24).
    Rgb shown(Rgb c) const {
        Visual* v = visual();
        return Rgb{shown_channel(c.r, v->red_mask), shown_channel(c.g, v->green_mask),
                   shown_channel(c.b, v->blue_mask)};
    }

    struct Options {
        bool override_redirect = false;
        unsigned border = 0;
        std::string instance = "orvtest";
        std::string klass;              // WM_CLASS class; none when empty
        std::optional<uint32_t> pid;    // _NET_WM_PID
        std::string net_wm_name;        // UTF-8, none when empty
        std::string wm_name;            // Latin-1 WM_NAME, none when empty
        bool user_position = true;      // ask the window manager to keep x, y
        uint8_t seed = 0;               // pattern variant
        long event_mask = StructureNotifyMask | ExposureMask;
    };

    // An unmapped window whose background is the pattern (so the server
    // repaints it by itself whenever it is exposed).
    Window create(int x, int y, unsigned w, unsigned h, const Options& o) {
        XSetWindowAttributes a{};
        a.override_redirect = o.override_redirect;
        a.event_mask = o.event_mask;
        a.border_pixel = 0x808080 & (visual()->red_mask | visual()->green_mask | visual()->blue_mask);
        Window win = XCreateWindow(d_, root(), x, y, w, h, o.border, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect | CWEventMask | CWBorderPixel, &a);
        paint(win, w, h, o.seed);
        if (!o.klass.empty()) {
            XClassHint hint{const_cast<char*>(o.instance.c_str()), const_cast<char*>(o.klass.c_str())};
            XSetClassHint(d_, win, &hint);
        }
        if (o.pid) {
            long pid = long(*o.pid);
            XChangeProperty(d_, win, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&pid), 1);
        }
        if (!o.net_wm_name.empty())
            XChangeProperty(d_, win, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(o.net_wm_name.data()),
                            int(o.net_wm_name.size()));
        if (!o.wm_name.empty())
            XChangeProperty(d_, win, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(o.wm_name.data()), int(o.wm_name.size()));
        if (o.user_position) {
            XSizeHints hints{};
            hints.flags = USPosition | PPosition | USSize;
            hints.x = x;
            hints.y = y;
            hints.width = int(w);
            hints.height = int(h);
            XSetWMNormalHints(d_, win, &hints);
        }
        XSync(d_, False);
        created_.push_back(win);
        return win;
    }

    void paint(Window win, unsigned w, unsigned h, uint8_t seed) {
        Visual* v = visual();
        const int depth = DefaultDepth(d_, DefaultScreen(d_));
        XImage* img = XCreateImage(d_, v, unsigned(depth), ZPixmap, 0, nullptr, w, h, 32, 0);
        img->data = static_cast<char*>(std::malloc(size_t(img->bytes_per_line) * h));
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                Rgb c = pattern(x, y, seed);
                XPutPixel(img, int(x), int(y),
                          store_channel(c.r, v->red_mask) | store_channel(c.g, v->green_mask) |
                              store_channel(c.b, v->blue_mask));
            }
        Pixmap pm = XCreatePixmap(d_, win, w, h, unsigned(depth));
        GC gc = XCreateGC(d_, pm, 0, nullptr);
        XPutImage(d_, pm, gc, img, 0, 0, 0, 0, w, h);
        XFreeGC(d_, gc);
        XDestroyImage(img);
        XSetWindowBackgroundPixmap(d_, win, pm);
        XFreePixmap(d_, pm);
        XClearWindow(d_, win);
        XSync(d_, False);
    }

    XWindowAttributes attributes(Window w) const {
        XWindowAttributes a{};
        XGetWindowAttributes(d_, w, &a);
        return a;
    }
    bool viewable(Window w) const { return attributes(w).map_state == IsViewable; }

    // The child of the root that holds `w` (its window-manager frame).
    Window top_level(Window w) const {
        while (true) {
            Window r, parent;
            Window* kids = nullptr;
            unsigned n = 0;
            if (!XQueryTree(d_, w, &r, &parent, &kids, &n)) return None;
            if (kids) XFree(kids);
            if (parent == r) return w;
            w = parent;
        }
    }

    // The top-left corner of the window's inside, in root coordinates.
    std::pair<int, int> origin(Window w) const {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(d_, w, root(), 0, 0, &x, &y, &child);
        return {x, y};
    }

    std::vector<unsigned long> longs(Window w, Atom prop, Atom type) const {
        Atom actual;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        std::vector<unsigned long> out;
        if (XGetWindowProperty(d_, w, prop, 0, 1 << 16, False, type, &actual, &format, &n, &after, &data) ==
                Success &&
            data && format == 32) {
            const long* items = reinterpret_cast<const long*>(data);
            for (unsigned long i = 0; i < n; ++i) out.push_back(static_cast<unsigned long>(items[i]) & 0xFFFFFFFFul);
        }
        if (data) XFree(data);
        return out;
    }

    bool has_wm() const {
        return !longs(root(), atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW).empty();
    }

    bool in_client_list(Window w) const {
        for (unsigned long c : longs(root(), atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW))
            if (c == w) return true;
        return false;
    }

    // Maps the window and waits until it shows (managed by the window
    // manager when one runs, unless it is override-redirect).
    bool map_and_wait(Window w) {
        XMapRaised(d_, w);
        XSync(d_, False);
        const bool managed = has_wm() && !attributes(w).override_redirect;
        const bool shown = wait_until([&] {
            if (!viewable(w)) return false;
            if (managed && !in_client_list(w)) return false;
            if (managed && longs(w, atom("_NET_FRAME_EXTENTS"), XA_CARDINAL).size() != 4) return false;
            return true;
        });
        if (shown && managed) {
            Window frame = top_level(w);
            if (frame != w && frame != None) frames_.push_back(frame);
        }
        return shown;
    }

    // Whether any of `windows` is still a child of the root.
    bool any_child_of_root(const std::vector<Window>& windows) const {
        Window r, parent;
        Window* kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d_, root(), &r, &parent, &kids, &n)) return false;
        bool found = false;
        for (unsigned i = 0; i < n && !found; ++i)
            for (Window w : windows) found = found || kids[i] == w;
        if (kids) XFree(kids);
        return found;
    }

    void key(KeySym sym, bool press) {
        XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, sym), press, CurrentTime);
        XSync(d_, False);
    }
    void tap(KeySym sym) {
        key(sym, true);
        key(sym, false);
    }
    void click(int x, int y, unsigned button = 1) {
        XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(d_, button, True, CurrentTime);
        XTestFakeButtonEvent(d_, button, False, CurrentTime);
        XSync(d_, False);
    }

private:
    Display* d_;
    std::vector<Window> created_;  // by create(), destroyed before the connection closes
    std::vector<Window> frames_;   // the window manager's frames around them
};

}  // namespace orvanta::test
