// Monitors from RandR 1.5 and the main screen's frames from the root window's
// EWMH properties.
#include "platform/displays.hpp"

#include "platform/x11/xlib.hpp"

#include <algorithm>
#include <cstdlib>

#include "platform/x11/connection.hpp"
#include "platform/x11/error_trap.hpp"
#include "platform/x11/properties.hpp"

namespace orvanta::platform {

namespace {

// One connection serves all the queries below. Its mutex is not recursive, so a function that
// holds the guard must not call another one that acquires.
x11::Connection& connection() {
    static x11::Connection c;
    return c;
}

bool has_monitors(Display* d) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(d, &event_base, &error_base)) return false;
    if (!XRRQueryVersion(d, &major, &minor)) return false;
    // The major number decides first: 2.0 passes although its minor is below 5, while 1.4 fails
    // and read_monitors falls back to the root window.
    return major > 1 || (major == 1 && minor >= 5);
}

Monitor whole_root(Display* d) {
    Monitor m;
    m.id = 1;
    m.name = "screen";
    // Xlib's cached size stays as the answer if the geometry request below fails.
    m.bounds = Rect{0, 0, uint32_t(DisplayWidth(d, DefaultScreen(d))),
                    uint32_t(DisplayHeight(d, DefaultScreen(d)))};
    // The root's size can change under RandR; ask the server.
    Window root;
    int x, y;
    unsigned w, h, bw, depth;
    if (XGetGeometry(d, DefaultRootWindow(d), &root, &x, &y, &w, &h, &bw, &depth))
        m.bounds = Rect{0, 0, w, h};
    m.primary = true;
    return m;
}

std::vector<Monitor> read_monitors(Display* d) {
    std::vector<Monitor> out;
    x11::ErrorTrap trap(d);
    if (has_monitors(d)) {
        int n = 0;
        XRRMonitorInfo* info = XRRGetMonitors(d, DefaultRootWindow(d), True, &n);
        for (int i = 0; info && i < n; ++i) {
            Monitor m;
            // Ids are list positions counted from 1, so they can shift when a monitor is added or
            // removed.
            m.id = uint32_t(i + 1);
            if (char* name = info[i].name ? XGetAtomName(d, info[i].name) : nullptr) {
                m.name = name;
                XFree(name);
            }
            // Clamp before the cast: a width of -1 would otherwise wrap to 4294967295.
            m.bounds = Rect{info[i].x, info[i].y, uint32_t(std::max(info[i].width, 0)),
                            uint32_t(std::max(info[i].height, 0))};
            m.primary = info[i].primary != 0;
            m.active = true;
            out.push_back(std::move(m));
        }
        if (info) XRRFreeMonitors(info);
    }
    // Covers an old RandR, a null answer and an empty list alike. Callers dereference
    // primary_or_first without a check and rely on this.
    if (out.empty()) out.push_back(whole_root(d));
    return out;
}

// Edges are computed in 64 bits because x plus width can pass the int32 range, as with 2000000000
// + 1000000000. Rectangles that merely touch count as disjoint and give an empty Rect.
Rect intersect(const Rect& a, const Rect& b) {
    int64_t x0 = std::max<int64_t>(a.x, b.x), y0 = std::max<int64_t>(a.y, b.y);
    int64_t x1 = std::min<int64_t>(int64_t(a.x) + a.width, int64_t(b.x) + b.width);
    int64_t y1 = std::min<int64_t>(int64_t(a.y) + a.height, int64_t(b.y) + b.height);
    if (x1 <= x0 || y1 <= y0) return Rect{};
    return Rect{int32_t(x0), int32_t(y0), uint32_t(x1 - x0), uint32_t(y1 - y0)};
}

// _NET_WORKAREA of the current desktop, when a window manager keeps one.
std::optional<Rect> work_area(Display* d) {
    if (!x11::wm_check_window(d)) return std::nullopt;
    Window root = DefaultRootWindow(d);
    auto areas = x11::get_longs(d, root, x11::intern(d, "_NET_WORKAREA"), XA_CARDINAL);
    if (!areas || areas->size() < 4) return std::nullopt;
    size_t desktop = 0;
    if (auto current = x11::get_long(d, root, x11::intern(d, "_NET_CURRENT_DESKTOP"), XA_CARDINAL))
        desktop = *current;
    // The property holds four values per desktop. With 8 values, desktop 1 needs (1 + 1) * 4 = 8
    // and fits; desktop 2 would need 12, so the first desktop's area is used instead.
    if ((desktop + 1) * 4 > areas->size()) desktop = 0;
    const auto* a = areas->data() + desktop * 4;
    return Rect{int32_t(a[0]), int32_t(a[1]), uint32_t(a[2]), uint32_t(a[3])};
}

double scale_from_env() {
    const char* s = std::getenv("GDK_SCALE");
    if (!s || !*s) return 1.0;
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    // The whole string must be a number from 1 to 16: "2" gives 2.0, while "1.5" stops at the dot
    // and gives 1.0, as do "0" and "17".
    return (*end == '\0' && v >= 1 && v <= 16) ? double(v) : 1.0;
}

}  // namespace

Result<std::vector<Monitor>> list_monitors() {
    auto g = connection().acquire();
    if (!g.display) return x11::no_display_error();
    return read_monitors(g.display);
}

// The result points into the caller's vector and is valid only as long as that vector is alive and
// unchanged; null means it was empty.
const Monitor* primary_or_first(const std::vector<Monitor>& monitors) {
    auto it = std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
    if (it != monitors.end()) return &*it;
    return monitors.empty() ? nullptr : &monitors.front();
}

Result<Monitor> main_monitor() {
    auto g = connection().acquire();
    if (!g.display) return x11::no_display_error();
    auto monitors = read_monitors(g.display);  // never empty: the root stands in
    return *primary_or_first(monitors);
}

Result<std::vector<Monitor>> monitors_at(int32_t x, int32_t y) {
    auto g = connection().acquire();
    if (!g.display) return x11::no_display_error();
    std::vector<Monitor> out;
    // Overlapping monitors can all match; a point outside every monitor gives an empty list, not
    // an error.
    for (auto& m : read_monitors(g.display))
        if (m.bounds.contains(x, y)) out.push_back(std::move(m));
    return out;
}

std::optional<ScreenFrames> main_screen() {
    auto g = connection().acquire();
    if (!g.display) return std::nullopt;
    ScreenFrames f;
    auto monitors = read_monitors(g.display);
    f.frame = primary_or_first(monitors)->bounds;
    f.visible = f.frame;
    if (auto area = work_area(g.display)) {
        // The work area can span several monitors, so it is cut to the main one: 3840x1053 at (0,
        // 27) against 1920x1080 at (0, 0) leaves 1920x1053 at (0, 27). Without overlap the full
        // frame stays.
        Rect v = intersect(*area, f.frame);
        if (v.width > 0 && v.height > 0) f.visible = v;
    }
    f.scale = scale_from_env();
    return f;
}

}  // namespace orvanta::platform
