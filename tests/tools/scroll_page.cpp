// A scrollable test page: an Xlib window showing part of a tall known image,
// moved by 50 rows per wheel click (button 5 down, button 4 up), or by the
// rows given with --click.
//   scroll_page <x> <y> <width> <height> <page height> [--dump <file>] [--click <rows>] [--late-expose <ms>]
// --dump writes the whole page as "P6" PPM and exits. The window prints
// "ready" once it is shown, and "offset <n>" after every scroll.
// --late-expose: the window has no background, and once shown it draws what
// was covered only <ms> after it is uncovered (a program that stopped drawing
// while it was covered), so the screen keeps what covered it until then.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "known_page.hpp"

namespace {

int rows_per_click = 50;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: scroll_page <x> <y> <width> <height> <page height> [--dump <file>]\n");
        return 2;
    }
    int x = std::atoi(argv[1]), y = std::atoi(argv[2]), w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    int page_h = std::atoi(argv[5]);
    int late_expose_ms = 0;
    for (int i = 6; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--click") == 0) rows_per_click = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--late-expose") == 0) late_expose_ms = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--dump") == 0) return known_page::dump_ppm(argv[i + 1], w, page_h) ? 0 : 1;
    }

    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    int screen = DefaultScreen(d);
    Window win = XCreateSimpleWindow(d, RootWindow(d, screen), x, y, unsigned(w), unsigned(h), 0, 0, 0);
    XClassHint hint{const_cast<char*>("scroll_page"), const_cast<char*>("ScrollPage")};
    XSetClassHint(d, win, &hint);
    XStoreName(d, win, "Scroll page");
    XSizeHints size{};
    size.flags = PPosition | USPosition | PMinSize | PMaxSize;
    size.x = x;
    size.y = y;
    size.min_width = size.max_width = w;
    size.min_height = size.max_height = h;
    XSetWMNormalHints(d, win, &size);
    if (late_expose_ms > 0) XSetWindowBackgroundPixmap(d, win, None);
    XSelectInput(d, win, ExposureMask | ButtonPressMask | StructureNotifyMask);
    XMapRaised(d, win);

    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    XImage* image = XCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.data()), unsigned(w), unsigned(h), 32, w * 4);
    GC gc = XCreateGC(d, win, 0, nullptr);
    int offset = 0;
    bool announced = false;
    auto draw = [&] {
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) pixels[size_t(row) * w + col] = known_page::rgb(col, row + offset);
        XPutImage(d, win, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
        XSync(d, False);
    };
    // When a late redraw is due (steady clock, ms), or -1.
    long long redraw_at = -1;
    auto now_ms = [] {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
    };
    for (;;) {
        if (redraw_at >= 0 && !XPending(d)) {
            const long long left = redraw_at - now_ms();
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            if (left <= 0 || poll(&p, 1, int(left)) == 0) {
                redraw_at = -1;
                draw();
                continue;
            }
        }
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == Expose && ev.xexpose.count == 0) {
            if (announced && late_expose_ms > 0) {
                if (redraw_at < 0) redraw_at = now_ms() + late_expose_ms;
                continue;
            }
            draw();
            if (!announced) {
                announced = true;
                std::printf("ready\n");
                std::fflush(stdout);
            }
        } else if (ev.type == ButtonPress && (ev.xbutton.button == 4 || ev.xbutton.button == 5)) {
            int step = ev.xbutton.button == 5 ? rows_per_click : -rows_per_click;
            offset = std::clamp(offset + step, 0, std::max(0, page_h - h));
            draw();
            std::printf("offset %d\n", offset);
            std::fflush(stdout);
        }
    }
}
