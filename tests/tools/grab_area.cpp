// Writes what the screen shows in a rectangle as "P6" PPM, straight from the
// X server: the tests' own screenshot, made without the program under test.
//   grab_area <x> <y> <width> <height> <file>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: grab_area <x> <y> <width> <height> <file>\n");
        return 2;
    }
    int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    unsigned w = unsigned(std::atoi(argv[3])), h = unsigned(std::atoi(argv[4]));
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, w, h, AllPlanes, ZPixmap);
    if (!img) return 1;
    FILE* out = std::fopen(argv[5], "wb");
    if (!out) return 1;
    std::fprintf(out, "P6\n%u %u\n255\n", w, h);
    for (unsigned r = 0; r < h; ++r)
        for (unsigned c = 0; c < w; ++c) {
            unsigned long p = XGetPixel(img, int(c), int(r));
            unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
            std::fwrite(rgb, 1, 3, out);
        }
    XDestroyImage(img);
    XCloseDisplay(d);
    return std::fclose(out) == 0 ? 0 : 1;
}
