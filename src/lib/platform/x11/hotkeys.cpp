// Passive key grabs on the root window of a connection of the grabber's own.
// Each hotkey is grabbed for every state of Caps Lock and Num Lock, so that
// those locks never stop it. Auto-repeat is folded away: with detectable
// auto-repeat the server sends repeated presses only, and a press of a key
// that is already down is dropped; servers without it send release/press
// pairs with one timestamp, and such a pair is dropped as a whole. A held
// key thus gives exactly one press and one release.
//
// The server sends a keyboard mapping notice not only when the map changes
// but also whenever another keyboard device starts typing (the first XTest
// key of a session, a second keyboard): the grabs follow the new map by
// grabbing what is new before letting go of what is gone, so a hotkey whose
// keys stay where they were is never released, not even for a moment.
#include "platform/hotkeys.hpp"

#include "platform/x11/xlib.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/x11/error_trap.hpp"
#include "platform/x11/key_codes.hpp"

namespace orvanta::platform {

namespace {

// A repeated press comes every few tens of milliseconds after the first
// delay (about 660 ms); a "repeat" much later than this is a new press whose
// release we missed (for instance while another client grabbed the keyboard).
constexpr Time kRepeatWindowMs = 2000;

// One passive grab as the server holds it: a keycode and a modifier mask.
using Wire = std::pair<KeyCode, unsigned>;

struct Grab {
    std::string code;
    uint8_t modifiers;
    std::vector<KeyCode> keycodes;
    std::vector<Wire> wires;  // every keycode with every lock variant
};

struct Held {
    std::string code;
    uint8_t modifiers;
    Time last;
};

}  // namespace

struct HotkeyGrabber::Impl {
    Display* display = nullptr;
    Window root = None;
    unsigned num_lock = 0;         // modifier mask of Num_Lock (0 when the keyboard has none)
    unsigned super = Mod4Mask;     // modifier mask of Super_L / Super_R
    bool detectable_repeat = false;
    std::vector<Grab> grabs;
    std::map<KeyCode, Held> held;

    unsigned modifier_of(KeySym a, KeySym b) const {
        unsigned mask = 0;
        XModifierKeymap* map = XGetModifierMapping(display);
        if (!map) return 0;
        for (int mod = Mod1MapIndex; mod <= Mod5MapIndex && !mask; ++mod)
            for (int k = 0; k < map->max_keypermod; ++k) {
                KeyCode kc = map->modifiermap[mod * map->max_keypermod + k];
                if (!kc) continue;
                KeySym sym = XkbKeycodeToKeysym(display, kc, 0, 0);
                if (sym == a || sym == b) {
                    mask = 1u << mod;
                    break;
                }
            }
        XFreeModifiermap(map);
        return mask;
    }

    void read_modifiers() {
        num_lock = modifier_of(XK_Num_Lock, XK_Num_Lock);
        unsigned s = modifier_of(XK_Super_L, XK_Super_R);
        super = s ? s : Mod4Mask;
    }

    // Every keycode whose unshifted symbol is `sym`; media keys often sit on
    // several. XKeysymToKeycode alone as the fallback.
    std::vector<KeyCode> keycodes_for(KeySym sym) const {
        std::vector<KeyCode> out;
        int min_kc = 0, max_kc = 0;
        XDisplayKeycodes(display, &min_kc, &max_kc);
        for (int kc = min_kc; kc <= max_kc; ++kc)
            if (XkbKeycodeToKeysym(display, KeyCode(kc), 0, 0) == sym) out.push_back(KeyCode(kc));
        if (out.empty())
            if (KeyCode kc = XKeysymToKeycode(display, sym)) out.push_back(kc);
        return out;
    }

    unsigned x_mods(uint8_t m) const {
        unsigned out = 0;
        if (m & kShift) out |= ShiftMask;
        if (m & kControl) out |= ControlMask;
        if (m & kAlt) out |= Mod1Mask;
        if (m & kSuper) out |= super;
        return out;
    }

    uint8_t our_mods(unsigned state) const {
        uint8_t out = 0;
        if (state & ShiftMask) out |= kShift;
        if (state & ControlMask) out |= kControl;
        if (state & Mod1Mask) out |= kAlt;
        if (state & super) out |= kSuper;
        return out;
    }

    std::vector<unsigned> lock_variants() const {
        std::vector<unsigned> v{0, LockMask};
        if (num_lock) {
            v.push_back(num_lock);
            v.push_back(num_lock | LockMask);
        }
        return v;
    }

    std::vector<Wire> wires_of(const std::vector<KeyCode>& keycodes, uint8_t modifiers) const {
        std::vector<Wire> out;
        for (KeyCode kc : keycodes)
            for (unsigned extra : lock_variants()) out.emplace_back(kc, x_mods(modifiers) | extra);
        return out;
    }

    void ungrab_wires(const std::vector<Wire>& wires) {
        x11::ErrorTrap trap(display);
        for (auto [kc, mask] : wires) XUngrabKey(display, kc, mask, root);
        trap.sync();
    }

    // 0 on success, else the X error code.
    int grab_wires(const std::vector<Wire>& wires) {
        x11::ErrorTrap trap(display);
        for (auto [kc, mask] : wires) XGrabKey(display, kc, mask, root, False, GrabModeAsync, GrabModeAsync);
        return trap.sync();
    }

    const Grab* find(KeyCode kc, uint8_t mods) const {
        for (const auto& g : grabs)
            if (g.modifiers == mods && std::find(g.keycodes.begin(), g.keycodes.end(), kc) != g.keycodes.end())
                return &g;
        return nullptr;
    }

    // After a mapping notice: the same hotkeys on the new keycodes and
    // modifier masks. New grabs first, then the ones no hotkey needs now.
    void follow_mapping() {
        std::set<Wire> before, after;
        read_modifiers();
        for (auto& g : grabs) {
            before.insert(g.wires.begin(), g.wires.end());
            if (auto sym = x11::keysym_for_code(g.code)) g.keycodes = keycodes_for(*sym);
            g.wires = wires_of(g.keycodes, g.modifiers);
            after.insert(g.wires.begin(), g.wires.end());
        }
        std::vector<Wire> added, gone;
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
        std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
        if (!added.empty()) grab_wires(added);
        if (!gone.empty()) ungrab_wires(gone);
    }
};

HotkeyGrabber::HotkeyGrabber() : impl_(new Impl) {
    impl_->display = XOpenDisplay(nullptr);
    if (!impl_->display) return;
    x11::adopt_display(impl_->display);
    impl_->root = DefaultRootWindow(impl_->display);
    Bool supported = False;
    impl_->detectable_repeat = XkbSetDetectableAutoRepeat(impl_->display, True, &supported) && supported;
    impl_->read_modifiers();
}

HotkeyGrabber::~HotkeyGrabber() {
    if (impl_->display) {
        for (auto& g : impl_->grabs) impl_->ungrab_wires(g.wires);
        x11::forget_display(impl_->display);
        XCloseDisplay(impl_->display);
    }
    delete impl_;
}

bool HotkeyGrabber::ok() const { return impl_->display != nullptr; }

bool HotkeyGrabber::knows_code(const std::string& code) const {
    if (!impl_->display) return false;
    auto sym = x11::keysym_for_code(code);
    return sym && !impl_->keycodes_for(*sym).empty();
}

Status HotkeyGrabber::grab(const std::string& code, uint8_t modifiers) {
    modifiers &= kShift | kControl | kAlt | kSuper;
    const std::string combo = x11::combo_text(code, modifiers);
    if (!impl_->display) return error(fmt::format("cannot grab {}: no X display", combo));
    auto sym = x11::keysym_for_code(code);
    if (!sym) return error(fmt::format("unknown key code '{}'", code));
    for (const auto& g : impl_->grabs)
        if (g.code == code && g.modifiers == modifiers) return {};
    Grab g{code, modifiers, impl_->keycodes_for(*sym), {}};
    if (g.keycodes.empty()) return error(fmt::format("no key for {} on this keyboard", code));
    g.wires = impl_->wires_of(g.keycodes, g.modifiers);

    int code_x = impl_->grab_wires(g.wires);
    if (code_x != 0) {
        // Release the variants we did get; XUngrabKey never touches other
        // clients' grabs.
        impl_->ungrab_wires(g.wires);
        if (code_x == BadAccess) return error(fmt::format("another client already grabs {}", combo));
        char text[256] = {};
        XGetErrorText(impl_->display, code_x, text, sizeof text);
        return error(fmt::format("cannot grab {}: {}", combo, text));
    }
    impl_->grabs.push_back(std::move(g));
    return {};
}

void HotkeyGrabber::ungrab(const std::string& code, uint8_t modifiers) {
    modifiers &= kShift | kControl | kAlt | kSuper;
    auto& grabs = impl_->grabs;
    auto it = std::find_if(grabs.begin(), grabs.end(),
                           [&](const Grab& g) { return g.code == code && g.modifiers == modifiers; });
    if (it == grabs.end() || !impl_->display) return;
    impl_->ungrab_wires(it->wires);
    grabs.erase(it);
}

int HotkeyGrabber::fd() const { return impl_->display ? ConnectionNumber(impl_->display) : -1; }

bool HotkeyGrabber::queued() const { return impl_->display && XEventsQueued(impl_->display, QueuedAlready) > 0; }

void HotkeyGrabber::dispatch(const std::function<void(const KeyEvent&)>& on_key) {
    Display* d = impl_->display;
    if (!d) return;
    while (XPending(d)) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == MappingNotify) {
            XRefreshKeyboardMapping(&ev.xmapping);
            if (ev.xmapping.request != MappingPointer) impl_->follow_mapping();
            continue;
        }
        if (ev.type != KeyPress && ev.type != KeyRelease) continue;
        const KeyCode kc = KeyCode(ev.xkey.keycode);
        const Time time = ev.xkey.time;

        if (ev.type == KeyPress) {
            if (auto h = impl_->held.find(kc); h != impl_->held.end()) {
                if (time - h->second.last <= kRepeatWindowMs) {
                    h->second.last = time;  // auto-repeat of a held key
                    continue;
                }
                impl_->held.erase(h);
            }
            const Grab* g = impl_->find(kc, impl_->our_mods(ev.xkey.state));
            if (!g) continue;
            KeyEvent out{g->code, g->modifiers, true};
            impl_->held[kc] = Held{g->code, g->modifiers, time};
            on_key(out);
            continue;
        }

        // A release directly followed by a press of the same key at the same
        // time is auto-repeat on a server without detectable auto-repeat.
        if (!impl_->detectable_repeat && XEventsQueued(d, QueuedAfterReading)) {
            XEvent next;
            XPeekEvent(d, &next);
            if (next.type == KeyPress && next.xkey.keycode == ev.xkey.keycode && next.xkey.time == time &&
                next.xkey.state == ev.xkey.state) {
                XNextEvent(d, &next);
                if (auto h = impl_->held.find(kc); h != impl_->held.end()) h->second.last = time;
                continue;
            }
        }
        auto h = impl_->held.find(kc);
        if (h == impl_->held.end()) continue;
        KeyEvent out{h->second.code, h->second.modifiers, false};
        impl_->held.erase(h);
        on_key(out);
    }
}

}  // namespace orvanta::platform
