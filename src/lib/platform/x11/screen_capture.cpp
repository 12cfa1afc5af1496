// Root-window grabs through a shared-memory image that is kept between
// captures (re-created only when a larger one is needed), with XGetImage as
// the fallback when the server cannot share memory with us. A frame keeps
// its grab in that memory, and the server draws it from there through a
// pixmap over it.
#include "platform/screen_capture.hpp"

#include "platform/x11/xlib.hpp"
#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "base/huge_pages.hpp"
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

    // A segment of at least `bytes`, attached to the server. `refused` tells
    // a server that cannot attach our segments (a remote display).
    Status ensure(Display* d, size_t bytes, bool& refused) {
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
            refused = true;
            return error("XShmAttach failed");
        }
        attached = true;
        size = want;
        return {};
    }
};

struct Grabber {
    x11::Connection connection;
    // The segment kept from grab to grab; a frame that holds it takes it
    // away until the frame goes, and grabs meanwhile use segments of their
    // own.
    std::unique_ptr<SharedSegment> segment;
    // The same for canvases.
    std::unique_ptr<SharedSegment> canvas_segment;
    bool shm_checked = false;
    bool shm_available = false;
    bool shm_pixmaps = false;  // the server makes pixmaps over our segments
    bool shm_refused = false;
};

Grabber& grabber() {
    static Grabber g;
    return g;
}

// Checks once what the server shares (under the connection's lock).
void check_shm(Grabber& g, Display* d) {
    if (g.shm_checked) return;
    g.shm_checked = true;
    g.shm_available = XShmQueryExtension(d);
    int major = 0, minor = 0;
    Bool pixmaps = False;
    if (g.shm_available && XShmQueryVersion(d, &major, &minor, &pixmaps))
        g.shm_pixmaps = pixmaps && XShmPixmapFormat(d) == ZPixmap;
}

// The kept segment (`slot`), or one of its own while a frame holds the kept one.
std::unique_ptr<SharedSegment> take_segment(std::unique_ptr<SharedSegment>& slot) {
    return slot ? std::move(slot) : std::make_unique<SharedSegment>();
}
std::unique_ptr<SharedSegment> take_segment(Grabber& g) { return take_segment(g.segment); }

// Back where it came from: kept when no segment is kept, else let go.
void put_segment(std::unique_ptr<SharedSegment>& slot, Display* d, std::unique_ptr<SharedSegment> segment) {
    if (!slot && segment->attached) slot = std::move(segment);
    else segment->release(d);
}
void put_segment(Grabber& g, Display* d, std::unique_ptr<SharedSegment> segment) {
    put_segment(g.segment, d, std::move(segment));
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

// Blue, green, red, unused bytes, rows without padding: the layout of a frame.
bool frame_layout(const XImage& img) {
    return img.bits_per_pixel == 32 && img.byte_order == LSBFirst && std::endian::native == std::endian::little &&
           img.red_mask == 0xFF0000 && img.green_mask == 0xFF00 && img.blue_mask == 0xFF &&
           img.bytes_per_line == img.width * 4;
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

// The area clipped to the screen, on a visual whose pixels can be read.
Result<Rect> grab_rect(Display* d, const Rect& area) {
    auto screen = screen_rect(d);
    if (!screen) return Error{screen.error()};
    Rect r = clip(area, *screen);
    if (r.width == 0 || r.height == 0)
        return error(fmt::format("capture area {}x{} at ({}, {}) lies outside the {}x{} screen", area.width,
                                 area.height, area.x, area.y, screen->width, screen->height));
    const Visual* visual = DefaultVisual(d, DefaultScreen(d));
    if (visual->c_class != TrueColor && visual->c_class != DirectColor)
        return error("the screen's visual is not TrueColor");
    return r;
}

// Grabs `r` into the segment through shared memory and hands the image to
// `use`; an error means "use the fallback".
template <class Use>
Status grab_shm(Grabber& g, Display* d, SharedSegment& segment, const Rect& r, Use&& use) {
    const int screen = DefaultScreen(d);
    XImage* img = XShmCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, nullptr,
                                  &segment.info, r.width, r.height);
    if (!img) return error("XShmCreateImage failed");
    Status st = segment.ensure(d, size_t(img->bytes_per_line) * size_t(img->height), g.shm_refused);
    if (st) {
        img->data = segment.info.shmaddr;
        img->obdata = reinterpret_cast<char*>(&segment.info);
        x11::ErrorTrap trap(d);
        if (!XShmGetImage(d, DefaultRootWindow(d), img, r.x, r.y, AllPlanes) || trap.sync() != 0)
            st = error(fmt::format("XShmGetImage failed: {}", trap.text()));
        else
            st = use(*img);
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

bool shm_usable(const Grabber& g) { return g.shm_available && !g.shm_refused; }

Status capture_locked(Grabber& g, Display* d, const Rect& area, image::RgbaImage& out) {
    auto r = grab_rect(d, area);
    if (!r) return Error{r.error()};
    check_shm(g, d);
    if (shm_usable(g)) {
        auto segment = take_segment(g);
        Status st = grab_shm(g, d, *segment, *r, [&](const XImage& img) { return convert(img, out); });
        put_segment(g, d, std::move(segment));
        if (st) return {};
    }
    return grab_plain(d, *r, out);
}

// A frame in a segment the server shares; the segment goes back to the
// grabber with it.
class SharedFrame final : public Frame {
public:
    SharedFrame(std::unique_ptr<SharedSegment> segment, uint32_t w, uint32_t h, bool canvas = false)
        : segment_(std::move(segment)), canvas_(canvas) {
        width = w;
        height = h;
        words = reinterpret_cast<const uint32_t*>(segment_->info.shmaddr);
    }
    ~SharedFrame() override {
        Grabber& g = grabber();
        auto guard = g.connection.acquire();
        if (guard.display) put_segment(canvas_ ? g.canvas_segment : g.segment, guard.display, std::move(segment_));
    }
    const XShmSegmentInfo& info() const { return segment_->info; }
    uint32_t* writable() const { return reinterpret_cast<uint32_t*>(segment_->info.shmaddr); }

private:
    std::unique_ptr<SharedSegment> segment_;
    bool canvas_;
};

// Whether the server's pixmaps of the default depth hold frames as they are:
// 32-bit xRGB words, low byte first, rows without padding.
bool pixmaps_hold_frames(Display* d) {
    const int screen = DefaultScreen(d);
    XImage* img = XCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, 0, nullptr,
                               16, 1, 32, 0);
    if (!img) return false;
    bool fits = frame_layout(*img);
    XDestroyImage(img);
    return fits;
}

// A frame in memory of its own, where the server shares none.
class OwnFrame final : public Frame {
public:
    explicit OwnFrame(const image::RgbaImage& rgba) : own_(size_t(rgba.width) * rgba.height) {
        width = rgba.width;
        height = rgba.height;
        const uint8_t* p = rgba.pixels.data();
        for (auto& w : own_) {
            w = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            p += 4;
        }
        words = own_.data();
    }

private:
    std::vector<uint32_t> own_;
};

Result<std::shared_ptr<const Frame>> grab_frame_locked(Grabber& g, Display* d, const Rect& area) {
    auto r = grab_rect(d, area);
    if (!r) return Error{r.error()};
    check_shm(g, d);
    image::RgbaImage rgba;
    if (shm_usable(g) && g.shm_pixmaps) {
        auto segment = take_segment(g);
        bool fits = false;
        // A grab in another layout is converted from the same image.
        Status st = grab_shm(g, d, *segment, *r, [&](const XImage& img) -> Status {
            fits = frame_layout(img);
            return fits ? Status{} : convert(img, rgba);
        });
        if (st && fits)
            return std::shared_ptr<const Frame>(std::make_shared<SharedFrame>(std::move(segment), r->width, r->height));
        put_segment(g, d, std::move(segment));
        if (st) return std::shared_ptr<const Frame>(std::make_shared<OwnFrame>(rgba));
    }
    if (auto st = capture_locked(g, d, *r, rgba); !st) return Error{st.error()};
    return std::shared_ptr<const Frame>(std::make_shared<OwnFrame>(rgba));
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

namespace {

// The frame rectangle of a window on screen.
Result<Rect> shown_window_rect(Display* d, uint64_t window_id) {
    XWindowAttributes attrs;
    if (!x11::window_attributes(d, Window(window_id), attrs))
        return error(fmt::format("no such window {:#x}", window_id));
    if (attrs.map_state != IsViewable) return error(fmt::format("window {:#x} is not on screen", window_id));
    auto frame = x11::frame_rect(d, Window(window_id));
    if (!frame) return error(frame.error());
    return *frame;
}

// Runs grab(grabber, display, rect) over a shown window's frame rectangle.
template <class Grab>
auto grab_shown_window(uint64_t window_id, Grab grab) -> decltype(grab(grabber(), nullptr, Rect{})) {
    Grabber& g = grabber();
    auto guard = g.connection.acquire();
    Display* d = guard.display;
    if (!d) return x11::no_display_error();
    auto rect = shown_window_rect(d, window_id);
    if (!rect) return Error{rect.error()};
    return grab(g, d, *rect);
}

}  // namespace

Status capture_window(uint64_t window_id, image::RgbaImage& out) {
    return grab_shown_window(window_id, [&](Grabber& g, Display* d, const Rect& rect) -> Status {
        return capture_locked(g, d, rect, out);
    });
}

Result<std::shared_ptr<const Frame>> grab_frame(const Rect& area) {
    Grabber& g = grabber();
    auto guard = g.connection.acquire();
    if (!guard.display) return x11::no_display_error();
    return grab_frame_locked(g, guard.display, area);
}

Result<std::shared_ptr<const Frame>> grab_monitor_frame(const Monitor& monitor) { return grab_frame(monitor.bounds); }

Result<std::shared_ptr<const Frame>> grab_window_frame(uint64_t window_id) {
    using FrameResult = Result<std::shared_ptr<const Frame>>;
    return grab_shown_window(window_id, [](Grabber& g, Display* d, const Rect& rect) -> FrameResult {
        return grab_frame_locked(g, d, rect);
    });
}

std::optional<Canvas> make_canvas(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return std::nullopt;
    Grabber& g = grabber();
    auto guard = g.connection.acquire();
    Display* d = guard.display;
    if (!d) return std::nullopt;
    check_shm(g, d);
    if (!shm_usable(g) || !g.shm_pixmaps || !pixmaps_hold_frames(d)) return std::nullopt;
    auto segment = take_segment(g.canvas_segment);
    if (!segment->ensure(d, size_t(width) * height * 4, g.shm_refused)) {
        segment->release(d);
        return std::nullopt;
    }
    auto frame = std::make_shared<SharedFrame>(std::move(segment), width, height, true);
    uint32_t* words = frame->writable();
    return Canvas{std::move(frame), words};
}

void release_kept_canvas() {
    Grabber& g = grabber();
    auto guard = g.connection.acquire();
    if (!g.canvas_segment) return;
    if (guard.display) g.canvas_segment->release(guard.display);
    g.canvas_segment.reset();
}

void frame_to_rgba(const Frame& frame, image::RgbaImage& out) {
    const size_t n = size_t(frame.width) * frame.height;
    out.width = frame.width;
    out.height = frame.height;
    reserve_in_huge_pages(out.pixels, n * 4);
    out.pixels.resize(n * 4);
    // xRGB words in memory are blue, green, red, unused bytes.
    x11::bgrx_to_rgba(reinterpret_cast<const uint8_t*>(frame.words), out.pixels.data(), n, x11::best_bgrx_kernel());
}

namespace {

void frame_row_to_rgba(const uint8_t* src, uint8_t* dst, size_t pixels) {
    x11::bgrx_to_rgba(src, dst, pixels, x11::best_bgrx_kernel());
}

}  // namespace

image::ConvertedRows frame_rows(const Frame& frame) {
    return image::ConvertedRows{frame.width, frame.height, reinterpret_cast<const uint8_t*>(frame.words),
                            size_t(frame.width) * 4, frame_row_to_rgba};
}

namespace {

// What a frame's surface holds on the toolkit's connection: the segment
// attached there too, and the pixmap over it.
struct FrameSurfaceParts {
    XShmSegmentInfo info{};
    Pixmap pixmap = 0;
};
cairo_user_data_key_t kFrameSurfaceParts;

}  // namespace

cairo_surface_t* frame_surface(const Frame& frame) {
    auto* shared = dynamic_cast<const SharedFrame*>(&frame);
    GdkDisplay* gdk = gdk_display_get_default();
    if (!shared || !gdk || !GDK_IS_X11_DISPLAY(gdk)) return nullptr;
    Display* d = gdk_x11_display_get_xdisplay(gdk);
    auto parts = std::make_unique<FrameSurfaceParts>();
    parts->info = shared->info();
    parts->info.shmseg = 0;
    const int screen = DefaultScreen(d);
    gdk_x11_display_error_trap_push(gdk);
    bool attached = XShmAttach(d, &parts->info);
    if (attached)
        parts->pixmap = XShmCreatePixmap(d, DefaultRootWindow(d), parts->info.shmaddr, &parts->info, frame.width,
                                         frame.height, unsigned(DefaultDepth(d, screen)));
    if (gdk_x11_display_error_trap_pop(gdk) != 0 || !attached || !parts->pixmap) {
        gdk_x11_display_error_trap_push(gdk);
        if (parts->pixmap) XFreePixmap(d, parts->pixmap);
        if (attached) XShmDetach(d, &parts->info);
        gdk_x11_display_error_trap_pop_ignored(gdk);
        return nullptr;
    }
    auto* surface = cairo_xlib_surface_create(d, parts->pixmap, DefaultVisual(d, screen), int(frame.width),
                                              int(frame.height));
    cairo_surface_set_user_data(surface, &kFrameSurfaceParts, parts.release(), nullptr);
    return surface;
}

void destroy_frame_surface(cairo_surface_t* surface) {
    if (!surface) return;
    auto* parts = static_cast<FrameSurfaceParts*>(cairo_surface_get_user_data(surface, &kFrameSurfaceParts));
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    GdkDisplay* gdk = gdk_display_get_default();
    if (!parts || !gdk) return delete parts;
    Display* d = gdk_x11_display_get_xdisplay(gdk);
    XFreePixmap(d, parts->pixmap);
    XShmDetach(d, &parts->info);
    // Done on the server before the frame's memory can take another grab.
    XSync(d, False);
    delete parts;
}

}  // namespace orvanta::platform
