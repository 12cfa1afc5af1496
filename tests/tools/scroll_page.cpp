// A scrollable test page: an Xlib window showing part of a tall known image,
// moved by 50 rows per wheel click (button 5 down, button 4 up), or by the
// rows given with --click.
//   scroll_page <x> <y> <width> <height> <page height> [--dump <file>] [--click <rows>]
// --dump writes the whole page as "P6" PPM and exits. The window prints
// "ready" once it is shown, and "offset <n>" after every scroll.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
    if (argc == 8 && std::strcmp(argv[6], "--click") == 0) rows_per_click = std::atoi(argv[7]);
    if (argc == 8 && std::strcmp(argv[6], "--dump") == 0) {
        return known_page::dump_ppm(argv[7], w, page_h) ? 0 : 1;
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
    for (;;) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == Expose && ev.xexpose.count == 0) {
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
