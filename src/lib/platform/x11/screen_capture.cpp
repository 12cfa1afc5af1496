// Root-window grabs through a shared-memory image that is kept between
// captures (re-created only when a larger one is needed), with XGetImage as
// the fallback when the server cannot share memory with us.
#include "platform/screen_capture.hpp"

#include "platform/x11/xlib.hpp"
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "base/os_error.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/error_trap.hpp"
#include "platform/x11/pixel_convert.hpp"
#include "platform/x11/window_tree.hpp"

namespace orvanta::platform {

namespace {

struct SharedSegment {
    XShmSegmentInfo info{};
    size_t size = 0;
    bool attached = false;
    bool unusable = false;  // the server cannot attach our segments (remote display)

    void release(Display* d) {
        if (attached) {
            XShmDetach(d, &info);
            XSync(d, False);
            attached = false;
        }
        if (info.shmaddr && info.shmaddr != reinterpret_cast<char*>(-1)) shmdt(info.shmaddr);
        info = XShmSegmentInfo{};
        size = 0;
    }

    // A segment of at least `bytes`, attached to the server.
    Status ensure(Display* d, size_t bytes) {
        if (attached && size >= bytes) return {};
        release(d);
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t want = (bytes + page - 1) / page * page;
        int id = shmget(IPC_PRIVATE, want, IPC_CREAT | 0600);
        if (id < 0) return error(fmt::format("shmget: {}", last_os_error()));
        void* addr = shmat(id, nullptr, 0);
        if (addr == reinterpret_cast<void*>(-1)) {
            int e = errno;
            shmctl(id, IPC_RMID, nullptr);
            return error(fmt::format("shmat: {}", os_error_text(e)));
        }
        info.shmid = id;
        info.shmaddr = static_cast<char*>(addr);
        info.readOnly = False;
        int code = 0;
        {
            x11::ErrorTrap trap(d);
            XShmAttach(d, &info);
            code = trap.sync();
        }
        // Marked for removal now: it goes away once both sides detach, even
        // if the process dies.
        shmctl(id, IPC_RMID, nullptr);
        if (code != 0) {
            shmdt(info.shmaddr);
            info = XShmSegmentInfo{};
            unusable = true;
            return error("XShmAttach failed");
        }
        attached = true;
        size = want;
        return {};
    }
};

struct Grabber {
    x11::Connection connection;
    SharedSegment segment;
    bool shm_checked = false;
    bool shm_available = false;
};

Grabber& grabber() {
    static Grabber g;
    return g;
}

x11::PixelLayout layout_of(const XImage& img) {
    x11::PixelLayout l;
    l.bits_per_pixel = uint32_t(img.bits_per_pixel);
    l.msb_first = img.byte_order == MSBFirst;
    l.red_mask = uint32_t(img.red_mask);
    l.green_mask = uint32_t(img.green_mask);
    l.blue_mask = uint32_t(img.blue_mask);
    return l;
}

Status convert(const XImage& img, image::RgbaImage& out) {
    return x11::convert_to_rgba(reinterpret_cast<const uint8_t*>(img.data), size_t(img.bytes_per_line),
                                uint32_t(img.width), uint32_t(img.height), layout_of(img), out);
}

Result<Rect> screen_rect(Display* d) {
    Window root;
    int x, y;
    unsigned w, h, bw, depth;
    if (!XGetGeometry(d, DefaultRootWindow(d), &root, &x, &y, &w, &h, &bw, &depth))
        return error("cannot read the root window's size");
    return Rect{0, 0, w, h};
}

Rect clip(const Rect& a, const Rect& s) {
    int64_t x0 = std::max<int64_t>(a.x, s.x), y0 = std::max<int64_t>(a.y, s.y);
    int64_t x1 = std::min<int64_t>(int64_t(a.x) + a.width, int64_t(s.x) + s.width);
    int64_t y1 = std::min<int64_t>(int64_t(a.y) + a.height, int64_t(s.y) + s.height);
    if (x1 <= x0 || y1 <= y0) return Rect{};
    return Rect{int32_t(x0), int32_t(y0), uint32_t(x1 - x0), uint32_t(y1 - y0)};
}

// Grabs through shared memory; an error means "use the fallback".
Status grab_shm(Grabber& g, Display* d, const Rect& r, image::RgbaImage& out) {
    const int screen = DefaultScreen(d);
    XImage* img = XShmCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)),
                                  ZPixmap, nullptr, &g.segment.info, r.width, r.height);
    if (!img) return error("XShmCreateImage failed");
    Status st = g.segment.ensure(d, size_t(img->bytes_per_line) * size_t(img->height));
    if (st) {
        img->data = g.segment.info.shmaddr;
        img->obdata = reinterpret_cast<char*>(&g.segment.info);
        x11::ErrorTrap trap(d);
        if (!XShmGetImage(d, DefaultRootWindow(d), img, r.x, r.y, AllPlanes) || trap.sync() != 0)
            st = error(fmt::format("XShmGetImage failed: {}", trap.text()));
        else
            st = convert(*img, out);
    }
    img->data = nullptr;  // the segment is ours, not the image's
    XDestroyImage(img);
    return st;
}

Status grab_plain(Display* d, const Rect& r, image::RgbaImage& out) {
    x11::ErrorTrap trap(d);
    XImage* img = XGetImage(d, DefaultRootWindow(d), r.x, r.y, r.width, r.height, AllPlanes, ZPixmap);
    if (!img) return error(fmt::format("XGetImage failed: {}", trap.text()));
    Status st = convert(*img, out);
    XDestroyImage(img);
    return st;
}

Status capture_locked(Grabber& g, Display* d, const Rect& area, image::RgbaImage& out) {
    auto screen = screen_rect(d);
    if (!screen) return error(screen.error());
    Rect r = clip(area, *screen);
    if (r.width == 0 || r.height == 0)
        return error(fmt::format("capture area {}x{} at ({}, {}) lies outside the {}x{} screen",
                                 area.width, area.height, area.x, area.y, screen->width,
                                 screen->height));
    const Visual* visual = DefaultVisual(d, DefaultScreen(d));
    if (visual->c_class != TrueColor && visual->c_class != DirectColor)
        return error("the screen's visual is not TrueColor");

    if (!g.shm_checked) {
        g.shm_checked = true;
        g.shm_available = XShmQueryExtension(d);
    }
    if (g.shm_available && !g.segment.unusable) {
        if (grab_shm(g, d, r, out)) return {};
    }
    return grab_plain(d, r, out);
}

}  // namespace

Status capture_area(const Rect& area, image::RgbaImage& out) {
    Grabber& g = grabber();
    auto guard = g.connection.acquire();
    if (!guard.display) return x11::no_display_error();
    return capture_locked(g, guard.display, area, out);
}

Status capture_monitor(const Monitor& monitor, image::RgbaImage& out) {
    return capture_area(monitor.bounds, out);
}

Result<Rect> window_frame(uint64_t window_id) {
    auto guard = grabber().connection.acquire();
    if (!guard.display) return x11::no_display_error();
    return x11::frame_rect(guard.display, Window(window_id));
}

Status capture_window(uint64_t window_id, image::RgbaImage& out) {
    Grabber& g = grabber();
    auto guard = g.connection.acquire();
    Display* d = guard.display;
    if (!d) return x11::no_display_error();
    XWindowAttributes attrs;
    if (!x11::window_attributes(d, Window(window_id), attrs))
        return error(fmt::format("no such window {:#x}", window_id));
    if (attrs.map_state != IsViewable) return error(fmt::format("window {:#x} is not on screen", window_id));
    auto frame = x11::frame_rect(d, Window(window_id));
    if (!frame) return error(frame.error());
    return capture_locked(g, d, *frame, out);
}

}  // namespace orvanta::platform
