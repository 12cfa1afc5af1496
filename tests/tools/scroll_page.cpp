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

namespace {

int rows_per_click = 50;

uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Blocks of 3 x 3 pixels in colours that never repeat down the page, with a
// darker band every 40 rows so the page also has large-scale structure.
uint32_t page_rgb(int x, int y) {
    uint32_t h = mix(uint32_t(x / 3) * 2654435761u ^ uint32_t(y / 3) * 40503u);
    uint32_t r = h & 0xff, g = (h >> 8) & 0xff, b = (h >> 16) & 0xff;
    if (y % 40 < 4) r /= 3, g /= 3, b /= 3;
    return r << 16 | g << 8 | b;
}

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
        FILE* out = std::fopen(argv[7], "wb");
        if (!out) return 1;
        std::fprintf(out, "P6\n%d %d\n255\n", w, page_h);
        for (int row = 0; row < page_h; ++row)
            for (int col = 0; col < w; ++col) {
                uint32_t c = page_rgb(col, row);
                unsigned char px[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
                std::fwrite(px, 1, 3, out);
            }
        std::fclose(out);
        return 0;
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
            for (int col = 0; col < w; ++col) pixels[size_t(row) * w + col] = page_rgb(col, row + offset);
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
