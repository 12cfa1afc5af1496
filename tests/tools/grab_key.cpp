// Another X client that owns one key combination: grabs it on the root
// window, prints "grabbed" and holds it until killed.
//   grab_key <keysym name> <modifier mask: c=control a=alt s=shift w=super>
#include <X11/Xlib.h>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: grab_key <keysym> <modifiers>\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    unsigned mods = 0;
    for (const char* m = argv[2]; *m; ++m) {
        if (*m == 'c') mods |= ControlMask;
        if (*m == 'a') mods |= Mod1Mask;
        if (*m == 's') mods |= ShiftMask;
        if (*m == 'w') mods |= Mod4Mask;
    }
    KeyCode code = XKeysymToKeycode(display, XStringToKeysym(argv[1]));
    for (unsigned extra : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
        XGrabKey(display, code, mods | extra, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    std::printf("grabbed\n");
    std::fflush(stdout);
    for (;;) pause();
}
