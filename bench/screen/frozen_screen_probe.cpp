// Measures what the user sees of a capture shortcut, from outside the
// program, as another X client: a key pressed with XTest, then screen rows
// read back as fast as the X server answers until the picture settles.
//
//   frozen_screen_probe latency <keys> <runs>
//       Key press → the first frame from which the sampled rows (at 40, 50
//       and 60 % of the screen height) look as they finally settle (at most
//       2 % of their pixels off by more than 8 levels): the frozen screen as
//       the capture window shows it; and → the frame from which they are
//       exactly the settled ones. Escape between runs, then PROBE_GAP_MS
//       (default 700) before the next. PROBE_TRACE=1 lists
//       every picture on the way.
//   frozen_screen_probe reference <runs> <command...>
//       Whole-process time of another program (scrot), the same number of runs.
//   frozen_screen_probe paint
//       Paints the root window with a screenshot-like picture until killed.
//   frozen_screen_probe shot <file.png> [x y w h]
//       Writes the screen (or a rectangle of it) as a PNG file.
//   frozen_screen_probe clipboard <keys> <runs>
//       Key press (an instant capture) → the whole PNG read back from the
//       CLIPBOARD selection as another client pastes it (image/png, INCR
//       transfers followed to their end). The probe takes the clipboard
//       before each run, so only an owner that came after the key counts;
//       each PNG read must decode (to the screen's size unless the keys are
//       a window capture's).
//   frozen_screen_probe drag <keys> <seconds>
//       Opens the region selector with <keys>, drags across the screen with
//       the pointer moving every 2 ms, and counts the frames in which a row
//       through the selection changed: the selector's updates per second.
//       Then 60 single moves, each timed until the row shows it.
//
// Every figure is printed as one line "name value unit"; medians for runs.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#undef Status
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "image/decode.hpp"
#include "image/png.hpp"
#include "root_picture.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A strip of whole screen rows read through shared memory.
class RowReader {
public:
    RowReader(Display* d, std::vector<int> rows) : d_(d), rows_(std::move(rows)) {
        int screen = DefaultScreen(d);
        root_ = RootWindow(d, screen);
        width_ = DisplayWidth(d, screen);
        image_ = XShmCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, nullptr,
                                 &shm_, unsigned(width_), 1);
        shm_.shmid = shmget(IPC_PRIVATE, size_t(image_->bytes_per_line), IPC_CREAT | 0600);
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        XShmAttach(d, &shm_);
        XSync(d, False);
        shmctl(shm_.shmid, IPC_RMID, nullptr);
    }
    ~RowReader() {
        XShmDetach(d_, &shm_);
        XDestroyImage(image_);
        shmdt(shm_.shmaddr);
    }

    // The rows, one after another.
    std::vector<uint32_t> read() {
        std::vector<uint32_t> out;
        out.reserve(size_t(width_) * rows_.size());
        for (int y : rows_) {
            XShmGetImage(d_, root_, image_, 0, y, AllPlanes);
            auto* p = reinterpret_cast<const uint32_t*>(image_->data);
            out.insert(out.end(), p, p + width_);
        }
        return out;
    }

private:
    Display* d_;
    std::vector<int> rows_;
    Window root_;
    int width_;
    XImage* image_;
    XShmSegmentInfo shm_{};
};

// Presses and releases a combination such as "shift+F3" with XTest.
void press(Display* d, const std::string& combo) {
    std::vector<KeyCode> codes;
    size_t start = 0;
    for (;;) {
        size_t plus = combo.find('+', start);
        std::string name = combo.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        if (name == "shift") name = "Shift_L";
        else if (name == "ctrl") name = "Control_L";
        else if (name == "alt") name = "Alt_L";
        KeySym sym = XStringToKeysym(name.c_str());
        if (sym == NoSymbol) {
            std::fprintf(stderr, "unknown key %s\n", name.c_str());
            std::exit(2);
        }
        codes.push_back(XKeysymToKeycode(d, sym));
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    for (auto c : codes) XTestFakeKeyEvent(d, c, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(d, *it, False, CurrentTime);
    XFlush(d);
}

// Equal but for a few pixels (a blinking caret in the panel).
bool nearly_equal(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return false;
    size_t differ = 0;
    for (size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
    return differ * 200 <= a.size();
}

struct Frame {
    Clock::time_point at;
    std::vector<uint32_t> rows;
};

struct Settled {
    bool ok = false;
    // When the rows last changed: the first frame of the settled picture.
    Clock::time_point last_change;
    std::vector<uint32_t> rows;
    // Every distinct picture on the way, oldest first.
    std::vector<Frame> frames;
};

// How far a picture is from another: the share of pixels whose channels
// differ by more than `tolerance` anywhere.
double share_differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance) {
    size_t differ = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        uint32_t x = a[i], y = b[i];
        for (int shift = 0; shift < 24; shift += 8) {
            int d = int((x >> shift) & 255) - int((y >> shift) & 255);
            if (d > tolerance || d < -tolerance) {
                ++differ;
                break;
            }
        }
    }
    return a.empty() ? 0 : double(differ) / double(a.size());
}

// Reads until the rows differ from `before` and then stay the same for
// `quiet_ms`; gives up after `limit_ms`.
Settled wait_settled(RowReader& reader, const std::vector<uint32_t>& before, int quiet_ms, int limit_ms) {
    Settled s;
    auto start = Clock::now();
    std::vector<uint32_t> previous = before;
    bool changed = false;
    for (;;) {
        auto rows = reader.read();
        auto now = Clock::now();
        if (rows != previous) {
            previous = std::move(rows);
            s.last_change = now;
            s.frames.push_back({now, previous});
            changed = !nearly_equal(previous, before);
        } else if (changed && ms_between(s.last_change, now) >= quiet_ms) {
            s.ok = true;
            s.rows = previous;
            return s;
        }
        if (ms_between(start, now) > limit_ms) return s;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// The frozen screen is visible from the first frame after which every frame
// looks as the settled one: at most 2 % of the sampled pixels off by more
// than 8 levels (the editor's image is first scaled natively, then by the
// page, which filters a little differently).
Clock::time_point visible_since(const Settled& s) {
    auto since = s.last_change;
    for (auto it = s.frames.rbegin(); it != s.frames.rend(); ++it) {
        if (share_differing(it->rows, s.rows, 8) > 0.02) break;
        since = it->at;
    }
    return since;
}

// Waits until the rows are `expected` again (the capture window gone).
bool wait_for(RowReader& reader, const std::vector<uint32_t>& expected, int limit_ms) {
    auto start = Clock::now();
    while (ms_between(start, Clock::now()) < limit_ms) {
        if (nearly_equal(reader.read(), expected)) return true;
        sleep_ms(5);
    }
    return false;
}

std::vector<int> sample_rows(Display* d) {
    int h = DisplayHeight(d, DefaultScreen(d));
    return {h * 4 / 10, h / 2, h * 6 / 10};
}

// Writes the whole screen as a PNG file (to look at what a run shows).
int run_shot(Display* d, const char* file, int x0 = 0, int y0 = 0, int w = 0, int h = 0) {
    int screen = DefaultScreen(d);
    if (w <= 0 || h <= 0) {
        w = DisplayWidth(d, screen);
        h = DisplayHeight(d, screen);
    }
    XImage* x = XGetImage(d, RootWindow(d, screen), x0, y0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!x) return 1;
    orvanta::image::RgbaImage img;
    img.width = uint32_t(w);
    img.height = uint32_t(h);
    img.pixels.resize(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int col = 0; col < w; ++col) {
            unsigned long p = XGetPixel(x, col, y);
            uint8_t* o = img.pixels.data() + (size_t(y) * size_t(w) + size_t(col)) * 4;
            o[0] = uint8_t(p >> 16), o[1] = uint8_t(p >> 8), o[2] = uint8_t(p), o[3] = 255;
        }
    XDestroyImage(x);
    auto png = orvanta::image::encode_png(img);
    if (!png) return 1;
    FILE* f = std::fopen(file, "wb");
    if (!f) return 1;
    std::fwrite(png->data(), 1, png->size(), f);
    std::fclose(f);
    return 0;
}

// Keeps the pointer near the top, away from the sampled rows (a tooltip
// under it would change them), and nudges it: a shown tooltip takes the
// first Escape for itself.
void nudge_pointer(Display* d, int dx) {
    int screen = DefaultScreen(d);
    XTestFakeMotionEvent(d, screen, DisplayWidth(d, screen) / 3 + dx, DisplayHeight(d, screen) / 20, CurrentTime);
    XSync(d, False);
}

// Escape until the screen is as it was (a shown tooltip takes an Escape for
// itself).
bool close_capture(Display* d, RowReader& reader, const std::vector<uint32_t>& before) {
    for (int i = 0; i < 20; ++i) {
        nudge_pointer(d, i % 2);
        press(d, "Escape");
        if (wait_for(reader, before, 500)) return true;
    }
    return false;
}

int run_latency(Display* d, const std::string& keys, int runs) {
    // The time between two runs (PROBE_GAP_MS, default 700 ms): a longer one
    // measures a capture after the program has let go of its buffers.
    const char* gap = std::getenv("PROBE_GAP_MS");
    const int gap_ms = gap ? std::max(0, std::atoi(gap)) : 700;
    RowReader reader(d, sample_rows(d));
    nudge_pointer(d, 0);
    std::vector<double> times, finals;
    for (int i = 0; i < runs; ++i) {
        auto before = reader.read();
        auto pressed = Clock::now();
        press(d, keys);
        auto settled = wait_settled(reader, before, 1500, 20000);
        if (!settled.ok) {
            std::fprintf(stderr, "run %d: the screen did not settle\n", i);
            return 1;
        }
        times.push_back(ms_between(pressed, visible_since(settled)));
        finals.push_back(ms_between(pressed, settled.last_change));
        std::fprintf(stderr, "run %d: %.1f ms (final pixels %.1f ms)\n", i, times.back(), finals.back());
        // PROBE_TRACE=1: every picture on the way, against the settled one.
        if (std::getenv("PROBE_TRACE"))
            for (auto& f : settled.frames)
                std::fprintf(stderr, "   +%.1f ms: %.4f of pixels off by >8, %.4f by >0\n", ms_between(pressed, f.at),
                             share_differing(f.rows, settled.rows, 8), share_differing(f.rows, settled.rows, 0));
        if (!close_capture(d, reader, before)) {
            std::fprintf(stderr, "run %d: the capture window did not close\n", i);
            return 1;
        }
        sleep_ms(gap_ms);
    }
    std::printf("key_to_frozen_screen_median %.1f ms\n", median(times));
    std::printf("key_to_final_pixels_median %.1f ms\n", median(finals));
    return 0;
}

// Waits up to `limit_ms` for an event of `type` on `w` (other events are
// dropped); false on timeout.
bool next_event(Display* d, Window w, int type, XEvent& ev, Clock::time_point until) {
    for (;;) {
        while (XPending(d)) {
            XNextEvent(d, &ev);
            if (ev.type == type && ev.xany.window == w) return true;
        }
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// One paste of image/png from the CLIPBOARD: the bytes, or nothing when the
// owner offers no PNG (or refused this request).
std::optional<std::vector<uint8_t>> paste_png(Display* d, Window w, Atom clipboard, Atom png, Atom prop,
                                              Clock::time_point until) {
    Atom incr = XInternAtom(d, "INCR", False);
    XDeleteProperty(d, w, prop);
    XConvertSelection(d, clipboard, png, prop, w, CurrentTime);
    XFlush(d);
    XEvent ev;
    if (!next_event(d, w, SelectionNotify, ev, until) || ev.xselection.property == None) return std::nullopt;
    auto read_prop = [&](Atom& type, std::vector<uint8_t>& out) {
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, w, prop, 0, 0x7fffffff, True, AnyPropertyType, &type, &format, &n, &after, &data);
        if (data) {
            out.insert(out.end(), data, data + n * size_t(format / 8));
            XFree(data);
        }
        return n;
    };
    Atom type = None;
    std::vector<uint8_t> bytes;
    read_prop(type, bytes);
    if (type != incr) return bytes;
    bytes.clear();
    // INCR: the owner writes chunks, each after the last one was deleted,
    // and ends with an empty one.
    for (;;) {
        XEvent pe;
        do {
            if (!next_event(d, w, PropertyNotify, pe, until)) return std::nullopt;
        } while (pe.xproperty.atom != prop || pe.xproperty.state != PropertyNewValue);
        if (read_prop(type, bytes) == 0) return bytes;
    }
}

int run_clipboard(Display* d, const std::string& keys, int runs) {
    int screen = DefaultScreen(d);
    const uint32_t sw = uint32_t(DisplayWidth(d, screen)), sh = uint32_t(DisplayHeight(d, screen));
    Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, w, PropertyChangeMask);
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    Atom png = XInternAtom(d, "image/png", False);
    Atom prop = XInternAtom(d, "PROBE_PASTE", False);
    int fixes_event = 0, fixes_error = 0;
    if (!XFixesQueryExtension(d, &fixes_event, &fixes_error)) {
        std::fprintf(stderr, "no XFIXES\n");
        return 1;
    }
    XFixesSelectSelectionInput(d, w, clipboard, XFixesSetSelectionOwnerNotifyMask);
    const char* gap = std::getenv("PROBE_GAP_MS");
    const int gap_ms = gap ? std::max(0, std::atoi(gap)) : 700;
    // A window capture may take a window smaller than the screen.
    const bool expect_screen = keys.find("F4") == std::string::npos;
    nudge_pointer(d, 0);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        XSetSelectionOwner(d, clipboard, w, CurrentTime);
        XSync(d, False);
        XEvent ev;
        while (XPending(d)) XNextEvent(d, &ev);
        auto pressed = Clock::now();
        auto until = pressed + std::chrono::seconds(20);
        press(d, keys);
        // The first owner after the key.
        bool owned = false;
        while (!owned && Clock::now() < until) {
            while (XPending(d)) {
                XNextEvent(d, &ev);
                if (ev.type == fixes_event + XFixesSelectionNotify &&
                    reinterpret_cast<XFixesSelectionNotifyEvent&>(ev).owner != w)
                    owned = true;
            }
            if (!owned) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        auto owned_at = Clock::now();
        std::optional<std::vector<uint8_t>> bytes;
        while (owned && Clock::now() < until) {
            bytes = paste_png(d, w, clipboard, png, prop, until);
            if (bytes && !bytes->empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        auto read = Clock::now();
        if (!bytes || bytes->empty()) {
            std::fprintf(stderr, "run %d: no PNG on the clipboard\n", i);
            return 1;
        }
        auto image = orvanta::image::decode_image(*bytes);
        if (!image || (expect_screen && (image->width != sw || image->height != sh))) {
            std::fprintf(stderr, "run %d: the clipboard's PNG is not a %ux%u image\n", i, sw, sh);
            return 1;
        }
        times.push_back(ms_between(pressed, read));
        std::fprintf(stderr, "run %d: %.1f ms (%zu KB; a new owner at %.1f ms)\n", i, times.back(), bytes->size() / 1024,
                     ms_between(pressed, owned_at));
        sleep_ms(gap_ms);
    }
    XDestroyWindow(d, w);
    std::printf("key_to_clipboard_png_median %.1f ms\n", median(times));
    std::sort(times.begin(), times.end());
    std::printf("key_to_clipboard_png_range %.1f-%.1f ms\n", times.front(), times.back());
    return 0;
}

int run_reference(int runs, char** command) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            execvp(command[0], command);
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "%s failed\n", command[0]);
            return 1;
        }
        times.push_back(ms_between(start, Clock::now()));
        sleep_ms(200);
    }
    std::printf("reference_median %.1f ms\n", median(times));
    return 0;
}

int run_drag(Display* d, const std::string& keys, double seconds) {
    int screen = DefaultScreen(d);
    int w = DisplayWidth(d, screen), h = DisplayHeight(d, screen);
    RowReader row(d, {h / 2});
    RowReader settle_rows(d, sample_rows(d));
    auto before = settle_rows.read();
    press(d, keys);
    if (!wait_settled(settle_rows, before, 1500, 20000).ok) {
        std::fprintf(stderr, "the selector did not settle\n");
        return 1;
    }
    // Press near the top left, go below the sampled row, then sweep right.
    int x0 = w / 10, y0 = h / 10, y1 = h * 8 / 10;
    XTestFakeMotionEvent(d, screen, x0, y0, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    for (int y = y0; y <= y1; y += 8) XTestFakeMotionEvent(d, screen, x0 + 20, y, CurrentTime);
    XSync(d, False);
    sleep_ms(300);

    auto start = Clock::now();
    auto last_move = start;
    int x = x0 + 20, moves = 0, frames = 0;
    auto previous = row.read();
    const int x_end = w * 9 / 10;
    const double span = seconds * 1000;
    for (;;) {
        auto now = Clock::now();
        double t = ms_between(start, now);
        if (t >= span) break;
        if (ms_between(last_move, now) >= 2.0) {
            last_move = now;
            // Back and forth across the screen.
            double phase = std::fmod(t / 2000.0, 2.0);
            double f = phase < 1 ? phase : 2 - phase;
            x = x0 + 20 + int(f * (x_end - x0 - 20));
            XTestFakeMotionEvent(d, screen, x, y1, CurrentTime);
            XFlush(d);
            ++moves;
        }
        auto rows = row.read();
        if (rows != previous) {
            previous = std::move(rows);
            ++frames;
        }
    }
    // Then single moves, each waited for: how long one takes to reach the screen.
    std::vector<double> delays;
    for (int i = 0; i < 60; ++i) {
        auto rows = row.read();
        x = x0 + 40 + (i % 2 ? w / 2 : w / 3) + i;
        auto moved = Clock::now();
        XTestFakeMotionEvent(d, screen, x, y1, CurrentTime);
        XFlush(d);
        for (;;) {
            auto now = Clock::now();
            if (row.read() != rows) {
                delays.push_back(ms_between(moved, now));
                break;
            }
            if (ms_between(moved, now) > 500) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        sleep_ms(30);
    }
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    sleep_ms(1500);
    press(d, "Escape");
    sleep_ms(1500);
    std::printf("selector_pointer_moves_per_second %.1f 1/s\n", moves / seconds);
    std::printf("selector_updates_per_second %.1f 1/s\n", frames / seconds);
    std::sort(delays.begin(), delays.end());
    std::printf("selector_move_to_screen_median %.1f ms\n", median(delays));
    std::printf("selector_move_to_screen_p95 %.1f ms\n", delays.empty() ? 0.0 : delays[delays.size() * 95 / 100]);
    std::printf("selector_moves_shown %zu of 60\n", delays.size());
    return 0;
}

// Paints the root window with a screenshot-like picture and keeps the
// connection (and so the picture) until it is killed.
int run_paint(Display* d) {
    orvanta::bench::paint_root_picture(d);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: frozen_screen_probe latency <keys> <runs> | reference <runs> <command...> | "
                     "drag <keys> <seconds>\n");
        return 2;
    }
    std::string what = argv[1];
    if (what == "reference") return run_reference(std::atoi(argv[2]), argv + 3);
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    int status = 2;
    if (what == "paint") status = run_paint(d);
    else if (what == "shot" && argc >= 7)
        status = run_shot(d, argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
    else if (what == "shot" && argc >= 3) status = run_shot(d, argv[2]);
    else if (what == "latency" && argc >= 4) status = run_latency(d, argv[2], std::atoi(argv[3]));
    else if (what == "clipboard" && argc >= 4) status = run_clipboard(d, argv[2], std::atoi(argv[3]));
    else if (what == "drag" && argc >= 4) status = run_drag(d, argv[2], std::atof(argv[3]));
    XCloseDisplay(d);
    return status;
}
