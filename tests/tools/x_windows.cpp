// Lists the client windows of the X server in one walk of the window tree,
// one JSON object a line:
//   {"id":"4194311","instance":"orvanta","class":"Orvanta","title":"Orvanta",
//    "mapped":true,"x":1701,"y":40,"width":210,"height":998}
// A window that goes away while it is read is left out (its X errors are
// caught, not fatal), so the listing never fails because windows come and go.
//   x_windows
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool failed = false;

int on_error(Display*, XErrorEvent*) {
    failed = true;
    return 0;
}

std::string json_text(const std::string& in) {
    std::string out = "\"";
    for (unsigned char c : in) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// The title as window managers show it: _NET_WM_NAME (UTF-8), else WM_NAME.
std::string title_of(Display* d, Window w) {
    static const Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
    static const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    for (auto [property, type] : {std::pair{net_wm_name, utf8}, std::pair{Atom(XA_WM_NAME), Atom(AnyPropertyType)}}) {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actual, &format, &count, &after, &data) ==
                Success &&
            data && format == 8) {
            std::string text(reinterpret_cast<char*>(data), count);
            XFree(data);
            return text;
        }
        if (data) XFree(data);
    }
    return "";
}

void visit(Display* d, Window root, Window w) {
    failed = false;
    XClassHint hint{};
    if (XGetClassHint(d, w, &hint) && !failed) {
        XWindowAttributes a{};
        int x = 0, y = 0;
        Window child = None;
        std::string title = title_of(d, w);
        bool ok = XGetWindowAttributes(d, w, &a) && XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child);
        XSync(d, False);
        if (ok && !failed)
            std::printf("{\"id\":\"%lu\",\"instance\":%s,\"class\":%s,\"title\":%s,\"mapped\":%s,\"x\":%d,\"y\":%d,"
                        "\"width\":%d,\"height\":%d}\n",
                        w, json_text(hint.res_name ? hint.res_name : "").c_str(),
                        json_text(hint.res_class ? hint.res_class : "").c_str(), json_text(title).c_str(),
                        a.map_state == IsViewable ? "true" : "false", x, y, a.width, a.height);
    }
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);

    Window parent_root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    failed = false;
    if (!XQueryTree(d, w, &parent_root, &parent, &children, &count) || failed) return;
    std::vector<Window> kids(children, children + count);
    if (children) XFree(children);
    for (Window kid : kids) visit(d, root, kid);
}

}  // namespace

int main() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "x_windows: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(on_error);
    // The tree stays still while it is walked only under a server grab; a
    // grab would stop the programs under test, so vanished windows are
    // skipped instead.
    Window root = DefaultRootWindow(d);
    visit(d, root, root);
    XCloseDisplay(d);
    return 0;
}
