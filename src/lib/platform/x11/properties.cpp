/*
 * Reads window properties through Xlib and builds the window-manager queries, window details and
 * client messages on top of that. Reads pass through read_property, which fills a Property that
 * frees its buffer itself; get_longs and get_bytes then check the item format and copy the data
 * out. Failed reads come back as empty optionals, which window_class and window_title turn into an
 * empty string. Nothing is cached between calls, so answers follow the current state of the
 * server.
 */
#include "platform/x11/properties.hpp"

#include "platform/x11/xlib.hpp"

#include <cstring>

#include "platform/x11/error_trap.hpp"

namespace orvanta::platform::x11 {

namespace {

// Longest property read, in 32-bit units (16 MiB): far above any list or name.
constexpr long kMaxPropertyLength = 1L << 22;

// Owns the buffer Xlib allocates for a property. Hand it on by reference: a copy would free the
// same buffer twice.
struct Property {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned char* data = nullptr;
    ~Property() {
        if (data) XFree(data);
    }
};

bool read_property(Display* d, Window w, Atom property, Atom type, Property& out) {
    unsigned long after = 0;
    // The window can vanish at any moment, and Xlib's default handler ends the process on the
    // resulting BadWindow.
    ErrorTrap trap(d);
    int status = XGetWindowProperty(d, w, property, 0, kMaxPropertyLength, False, type, &out.type,
                                    &out.format, &out.items, &after, &out.data);
    // A missing property still reports Success, with type None. One of another type also reports
    // Success, but with its real type and no data, hence the comparison.
    return status == Success && out.type != None && (type == AnyPropertyType || out.type == type);
}

std::string latin1_to_utf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    // The unsigned type matters: as a negative char, 0xE9 would pass the ASCII test. Here it
    // becomes the two bytes C3 A9.
    for (unsigned char c : s) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace

Atom intern(Display* d, const char* name) { return XInternAtom(d, name, False); }

// A property that exists but has no items gives an empty vector, not nullopt; get_long treats both
// as no value.
std::optional<std::vector<unsigned long>> get_longs(Display* d, Window w, Atom property, Atom type) {
    Property p;
    if (!read_property(d, w, property, type, p) || p.format != 32) return std::nullopt;
    // Format-32 data comes as an array of C longs, whatever their size.
    const long* items = reinterpret_cast<const long*>(p.data);
    std::vector<unsigned long> out(p.items);
    // The mask removes sign extension where long has 64 bits: an item 0xFFFFFFFF that arrives as
    // -1 becomes 0xFFFFFFFF again.
    for (unsigned long i = 0; i < p.items; ++i) out[i] = static_cast<unsigned long>(items[i]) & 0xFFFFFFFFul;
    return out;
}

std::optional<unsigned long> get_long(Display* d, Window w, Atom property, Atom type) {
    auto items = get_longs(d, w, property, type);
    if (!items || items->empty()) return std::nullopt;
    return items->front();
}

std::optional<std::string> get_bytes(Display* d, Window w, Atom property, Atom type, Atom* actual_type) {
    Property p;
    if (!read_property(d, w, property, type, p) || p.format != 8) return std::nullopt;
    if (actual_type) *actual_type = p.type;
    // Built with an explicit length, so embedded NUL bytes survive; window_class relies on them.
    return std::string(reinterpret_cast<const char*>(p.data), p.items);
}

std::optional<Window> wm_check_window(Display* d) {
    Atom check = intern(d, "_NET_SUPPORTING_WM_CHECK");
    auto w = get_long(d, DefaultRootWindow(d), check, XA_WINDOW);
    if (!w || *w == 0) return std::nullopt;
    // A window manager that died leaves the root property behind; its check
    // window is then gone (or no longer points to itself).
    auto self = get_long(d, *w, check, XA_WINDOW);
    if (!self || *self != *w) return std::nullopt;
    return Window(*w);
}

bool wm_supports(Display* d, const char* atom_name) {
    // _NET_SUPPORTED can outlive the window manager that set it, so the list counts only while the
    // check window is alive.
    if (!wm_check_window(d)) return false;
    auto supported = get_longs(d, DefaultRootWindow(d), intern(d, "_NET_SUPPORTED"), XA_ATOM);
    if (!supported) return false;
    Atom wanted = intern(d, atom_name);
    for (unsigned long a : *supported)
        if (a == wanted) return true;
    return false;
}

void send_wm_message(Display* d, Window w, Atom type, const std::array<long, 5>& data) {
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    for (size_t i = 0; i < data.size(); ++i) ev.xclient.data.l[i] = data[i];
    // Only queues the request in Xlib's output buffer; it leaves once the caller or a later call
    // flushes the connection.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

std::optional<int32_t> window_pid(Display* d, Window w) {
    auto pid = get_long(d, w, intern(d, "_NET_WM_PID"), XA_CARDINAL);
    // Values above the int32_t range would turn negative in the cast below.
    if (!pid || *pid == 0 || *pid > 0x7FFFFFFFul) return std::nullopt;
    return int32_t(*pid);
}

std::string window_class(Display* d, Window w) {
    // WM_CLASS is "instance\0class\0".
    auto bytes = get_bytes(d, w, XA_WM_CLASS, XA_STRING);
    if (!bytes) return "";
    // "xterm\0XTerm\0" has its first NUL at 5; the rest, "XTerm\0", is then cut at its own NUL. A
    // missing final NUL is tolerated.
    size_t nul = bytes->find('\0');
    if (nul == std::string::npos) return "";
    std::string cls = bytes->substr(nul + 1);
    if (size_t end = cls.find('\0'); end != std::string::npos) cls.resize(end);
    return latin1_to_utf8(cls);
}

std::string window_title(Display* d, Window w) {
    // A _NET_WM_NAME that is present but empty is returned as it is, without falling back to
    // WM_NAME.
    if (auto name = get_bytes(d, w, intern(d, "_NET_WM_NAME"), intern(d, "UTF8_STRING")))
        return *name;
    Atom type = None;
    auto name = get_bytes(d, w, XA_WM_NAME, AnyPropertyType, &type);
    if (!name) return "";
    if (type == XA_STRING) return latin1_to_utf8(*name);
    if (type == intern(d, "UTF8_STRING")) return *name;
    // COMPOUND_TEXT and other encodings: let Xlib convert.
    XTextProperty text{reinterpret_cast<unsigned char*>(name->data()), type, 8, name->size()};
    char** list = nullptr;
    int count = 0;
    std::string out;
    // A positive result counts characters that could not be converted, and the text is still used;
    // errors are negative. `text` points into `name`, which must stay unchanged until this call is
    // done.
    if (Xutf8TextPropertyToTextList(d, &text, &list, &count) >= Success && list) {
        for (int i = 0; i < count; ++i) out += list[i];
        XFreeStringList(list);
    }
    return out;
}

}  // namespace orvanta::platform::x11
