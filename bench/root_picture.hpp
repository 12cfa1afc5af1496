// Paints the root window of an X display with a screenshot-like picture, as
// its background: it stays while the connection stays open.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

#include "synthetic_screen.hpp"

namespace orvanta::bench {

inline void paint_root_picture(Display* d) {
    int screen = DefaultScreen(d);
    uint32_t w = uint32_t(DisplayWidth(d, screen)), h = uint32_t(DisplayHeight(d, screen));
    auto picture = screenshot(w, h);
    std::vector<uint32_t> bgrx(size_t(w) * h);
    for (size_t i = 0; i < bgrx.size(); ++i) {
        const uint8_t* p = picture.pixels.data() + i * 4;
        bgrx[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    XImage* img = XCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, 0,
                               reinterpret_cast<char*>(bgrx.data()), w, h, 32, int(w * 4));
    Pixmap pixmap = XCreatePixmap(d, RootWindow(d, screen), w, h, unsigned(DefaultDepth(d, screen)));
    XPutImage(d, pixmap, DefaultGC(d, screen), img, 0, 0, 0, 0, w, h);
    XSetWindowBackgroundPixmap(d, RootWindow(d, screen), pixmap);
    XClearWindow(d, RootWindow(d, screen));
    XSync(d, False);
    img->data = nullptr;  // the pixels are the vector's
    XDestroyImage(img);
}

}  // namespace orvanta::bench
