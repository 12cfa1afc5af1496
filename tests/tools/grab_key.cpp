// Another X client that owns one key combination: grabs it on the root
// window, prints "grabbed" and holds it until killed.
//   grab_key <keysym name> <modifier mask: c=control a=alt s=shift w=super>
#include <X11/Xlib.h>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace {
bool refused = false;
int on_error(Display*, XErrorEvent* e) {
    if (e->error_code == BadAccess) refused = true;
    return 0;
}
}  // namespace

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
    // A client that held the combination until a moment ago may not be gone
    // from the server yet: try again for a few seconds.
    XSetErrorHandler(on_error);
    for (int attempt = 0;; ++attempt) {
        refused = false;
        for (unsigned extra : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
            XGrabKey(display, code, mods | extra, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
        XSync(display, False);
        if (!refused) break;
        if (attempt == 50) {
            std::fprintf(stderr, "grab_key: the combination stays taken\n");
            return 1;
        }
        XUngrabKey(display, code, AnyModifier, DefaultRootWindow(display));
        usleep(100000);
    }
    std::printf("grabbed\n");
    std::fflush(stdout);
    for (;;) pause();
}
