#include "platform/x11/window_tree.hpp"

#include "platform/x11/xlib.hpp"

#include <fmt/format.h>

#include "platform/x11/error_trap.hpp"
#include "platform/x11/properties.hpp"

namespace orvanta::platform::x11 {

namespace {

struct Children {
    Window root = None, parent = None;
    Window* list = nullptr;
    unsigned int count = 0;
    ~Children() {
        if (list) XFree(list);
    }
};

bool query_tree(Display* d, Window w, Children& out) {
    ErrorTrap trap(d);
    return XQueryTree(d, w, &out.root, &out.parent, &out.list, &out.count) != 0;
}

Rect make_rect(long x, long y, long w, long h) {
    return Rect{int32_t(x), int32_t(y), uint32_t(w < 0 ? 0 : w), uint32_t(h < 0 ? 0 : h)};
}

bool has_wm_state(Display* d, Window w) {
    Atom wm_state = intern(d, "WM_STATE");
    return get_longs(d, w, wm_state, wm_state).has_value();
}

Window find_wm_state(Display* d, Window w, int depth) {
    if (has_wm_state(d, w)) return w;
    if (depth == 0) return None;
    Children c;
    if (!query_tree(d, w, c)) return None;
    for (unsigned i = 0; i < c.count; ++i)
        if (Window found = find_wm_state(d, c.list[i], depth - 1)) return found;
    return None;
}

}  // namespace

bool window_attributes(Display* d, Window w, XWindowAttributes& attrs) {
    ErrorTrap trap(d);
    return XGetWindowAttributes(d, w, &attrs) != 0;
}

Window top_level_of(Display* d, Window w) {
    Window root = DefaultRootWindow(d);
    if (w == root) return None;
    for (int guard = 0; guard < 64; ++guard) {
        Children c;
        if (!query_tree(d, w, c)) return None;
        if (c.parent == root || c.parent == None) return w;
        w = c.parent;
    }
    return None;
}

Window client_of(Display* d, Window top) {
    // Window managers nest clients a few levels deep at most.
    Window found = find_wm_state(d, top, 4);
    return found ? found : top;
}

Result<Rect> frame_rect(Display* d, Window w) {
    XWindowAttributes attrs;
    if (!window_attributes(d, w, attrs)) return error(fmt::format("no such window {:#x}", w));
    Window root = DefaultRootWindow(d);
    int rx = 0, ry = 0;
    Window child;
    {
        ErrorTrap trap(d);
        if (!XTranslateCoordinates(d, w, root, 0, 0, &rx, &ry, &child))
            return error(fmt::format("no such window {:#x}", w));
    }
    const long bw = attrs.border_width;
    long x = rx - bw, y = ry - bw;
    long width = attrs.width + 2 * bw, height = attrs.height + 2 * bw;

    auto extents = get_longs(d, w, intern(d, "_NET_FRAME_EXTENTS"), XA_CARDINAL);
    if (extents && extents->size() >= 4) {
        const long left = long((*extents)[0]), right = long((*extents)[1]);
        const long top = long((*extents)[2]), bottom = long((*extents)[3]);
        return make_rect(x - left, y - top, width + left + right, height + top + bottom);
    }
    // A reparenting window manager without extents: its frame is what shows.
    Window top = top_level_of(d, w);
    if (top != None && top != w) {
        XWindowAttributes fa;
        if (window_attributes(d, top, fa))
            return make_rect(fa.x, fa.y, fa.width + 2L * fa.border_width,
                             fa.height + 2L * fa.border_width);
    }
    return make_rect(x, y, width, height);
}

}  // namespace orvanta::platform::x11
