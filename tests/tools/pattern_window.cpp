// A test window with known content: 40 x 40 cells in six colours, the cell at
// column c and row r taking colour (c + 2 * r) % 6 (the capture window tests have the
// same table). No red in it, so marks drawn over it can be told apart.
//   pattern_window <x> <y> <width> <height>
// Prints "ready" once the window is shown and drawn.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kCell = 40;
constexpr uint32_t kColours[6] = {0x1e3a8a, 0x15803d, 0xfacc15, 0x7c3aed, 0x0f766e, 0xf5f5f5};

uint32_t pattern_rgb(int x, int y) { return kColours[(x / kCell + 2 * (y / kCell)) % 6]; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: pattern_window <x> <y> <width> <height>\n");
        return 2;
    }
    int x = std::atoi(argv[1]), y = std::atoi(argv[2]), w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    if (w <= 0 || h <= 0) return 2;

    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    int screen = DefaultScreen(d);
    Window win = XCreateSimpleWindow(d, RootWindow(d, screen), x, y, unsigned(w), unsigned(h), 0, 0, 0);
    XClassHint hint{const_cast<char*>("pattern_window"), const_cast<char*>("PatternWindow")};
    XSetClassHint(d, win, &hint);
    XStoreName(d, win, "Pattern window");
    XSizeHints size{};
    size.flags = PPosition | USPosition | PMinSize | PMaxSize;
    size.x = x;
    size.y = y;
    size.min_width = size.max_width = w;
    size.min_height = size.max_height = h;
    XSetWMNormalHints(d, win, &size);
    XSelectInput(d, win, ExposureMask | StructureNotifyMask);
    XMapRaised(d, win);

    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) pixels[size_t(row) * size_t(w) + size_t(col)] = pattern_rgb(col, row);
    XImage* image = XCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.data()), unsigned(w), unsigned(h), 32, w * 4);
    GC gc = XCreateGC(d, win, 0, nullptr);
    bool announced = false;
    for (;;) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type != Expose || ev.xexpose.count != 0) continue;
        XPutImage(d, win, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
        XSync(d, False);
        if (!announced) {
            announced = true;
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}
