// ov_scroll: posts synthetic scroll-wheel events at a screen point.
//
//   ov_scroll <x> <y> <pixel_delta> <steps> <delay_ms> [tap] [move]
//
// Moves the pointer to (x, y) unless `move` is 0, reports the target and the
// pointer position on standard error, then posts `steps` scroll events that
// add up to `pixel_delta` pixels, pausing `delay_ms` after each. A negative
// delta scrolls the content towards its end.
//
// X11 specifics: x and y are pixels of the root window (X has no points
// apart from pixels, whatever the desktop's scale). Events go through the
// XTest extension whatever `tap` says
// (there is one injection point, so "session" and "HID" post alike). X
// scrolls in wheel clicks (button 4 up, button 5 down), not pixels: each
// event's amount becomes round(|amount| / 50) clicks, and at least one click
// when the amount is not zero. How far a click moves the content is each
// program's own choice (about 40 px to 95 px); the scroll worker measures it
// and asks for whole clicks, 50 px each. Wheel clicks land where the pointer is,
// so with `move` 0 they reach whatever is under the pointer.
//
//   ov_scroll --session
//
// Keeps one connection for many runs (a scroll capture's steps, without
// starting a process for each): reads runs from standard input, one a line,
// each the arguments above separated by spaces. After a run's events have
// reached the X server it writes its report line to standard output (the
// pause after the last event is left out: the caller waits for that line);
// a line that is no run gets the usage line there instead, and the session
// goes on. It ends at the end of its input.
//
// Exit status: 0 after the events (or the end of a session's input), 1 for a
// usage error, 2 when there is no X display with XTest to post to.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr double kPixelsPerClick = 50.0;
constexpr unsigned kButtonUp = 4;
constexpr unsigned kButtonDown = 5;
constexpr int64_t kMaxSteps = 2147483648LL;

// Writes all of `text` to `fd`, as far as the reader takes it.
void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(size_t(n));
    }
}

void write_err(std::string_view text) { write_all(STDERR_FILENO, text); }

constexpr std::string_view kUsage = "usage: ov_scroll <x> <y> <pixel_delta> <steps> <delay_ms> [tap]\n";

[[noreturn]] void usage() {
    write_err(kUsage);
    std::exit(1);
}

void write_out(std::string_view text) { write_all(STDOUT_FILENO, text); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// A decimal floating-point number and nothing else: optional sign, digits
// with an optional fraction (at least one digit in all), optional exponent;
// or inf, infinity, nan in any case. No white space anywhere.
bool parse_number(std::string_view s, double& out) {
    std::string_view body = s;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (equals_nocase(body, "inf") || equals_nocase(body, "infinity")) {
        out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    if (equals_nocase(body, "nan")) {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    size_t i = 0, digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_digit(body[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        size_t exp_digits = 0;
        while (i < body.size() && is_digit(body[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    if (i != body.size()) return false;
    // The text is known to be well formed; strtod reads it in the C locale
    // (this program never sets another) and turns overflow into infinity and
    // underflow into zero.
    std::string text(s);
    out = std::strtod(text.c_str(), nullptr);
    return true;
}

// Optional "+" or "-", then one or more ASCII digits, within 64 bits.
bool parse_int(std::string_view s, int64_t& out) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                              : uint64_t(std::numeric_limits<int64_t>::max());
    uint64_t v = 0;
    for (char c : s) {
        if (!is_digit(c)) return false;
        unsigned d = unsigned(c - '0');
        if (v > (limit - d) / 10) return false;
        v = v * 10 + d;
    }
    out = negative ? int64_t(0 - v) : int64_t(v);
    return true;
}

int64_t optional_int(int argc, char** argv, int index, int64_t fallback) {
    int64_t v = 0;
    if (index < argc && parse_int(argv[index], v)) return v;
    return fallback;
}

// A coordinate the report line can show: finite and within 64 bits once
// truncated.
bool representable(double v) { return std::isfinite(v) && v > -9.2233720368547758e18 && v < 9.2233720368547758e18; }

int clamp_to_int(double v) {
    if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return int(v);
}

void sleep_seconds(double s) {
    if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

void sleep_ms(int64_t ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint64_t clicks_for(int64_t amount) {
    if (amount == 0) return 0;
    double n = std::round(std::fabs(double(amount)) / kPixelsPerClick);
    return n < 1 ? 1 : uint64_t(n);
}

// One run's arguments, read from its command line (or a session's line).
struct Run {
    double x = 0, y = 0;
    int64_t delta = 0, steps = 0, delay_ms = 0;
    bool move = true;
};

// Reads argv[1..argc) as a run; false for arguments that are none.
bool parse_run(int argc, char** argv, Run& run) {
    if (argc < 6) return false;
    if (!parse_number(argv[1], run.x) || !representable(run.x)) return false;
    if (!parse_number(argv[2], run.y) || !representable(run.y)) return false;
    if (!parse_int(argv[3], run.delta) || run.delta < std::numeric_limits<int32_t>::min() ||
        run.delta > std::numeric_limits<int32_t>::max())
        return false;
    if (!parse_int(argv[4], run.steps)) return false;
    if (!parse_int(argv[5], run.delay_ms)) return false;
    if (run.steps < 1 || run.steps > kMaxSteps) return false;
    const int64_t tap_arg = optional_int(argc, argv, 6, 0);
    (void)tap_arg;  // both event taps are XTest here
    run.move = optional_int(argc, argv, 7, 1) != 0;
    return true;
}

Display* open_display() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        const char* name = std::getenv("DISPLAY");
        write_err(std::string("ov_scroll: cannot open X display ") + (name && *name ? name : "(DISPLAY is not set)") + "\n");
        return nullptr;
    }
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor)) {
        write_err("ov_scroll: the X server has no XTEST extension\n");
        XCloseDisplay(d);
        return nullptr;
    }
    return d;
}

// Moves the pointer (unless the run says not to, or it is there already),
// then posts the run's events, pausing after each (after the last one too
// unless `last_pause` is false); answers the report line.
std::string post(Display* d, const Run& run, bool last_pause) {
    Window root, child;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    const int tx = clamp_to_int(run.x), ty = clamp_to_int(run.y);
    bool known = XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    if (run.move && !(known && rx == tx && ry == ty)) {
        XTestFakeMotionEvent(d, -1, tx, ty, CurrentTime);
        XFlush(d);
        sleep_seconds(0.015);
        known = XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    }
    std::string report;
    if (known) {
        char line[160];
        int n = std::snprintf(line, sizeof line, "ov_scroll: target=(%lld,%lld) actual_cursor=(%d,%d)\n",
                              (long long)run.x, (long long)run.y, rx, ry);
        if (n > 0) report.assign(line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
    }

    const int32_t per_step = int32_t(run.delta / run.steps);
    const int32_t remainder = int32_t(run.delta - (run.steps - 1) * int64_t(per_step));
    for (int64_t i = 0; i < run.steps; ++i) {
        const int64_t amount = i == run.steps - 1 ? remainder : per_step;
        const unsigned button = amount < 0 ? kButtonDown : kButtonUp;
        for (uint64_t c = clicks_for(amount); c > 0; --c) {
            XTestFakeButtonEvent(d, button, True, CurrentTime);
            XTestFakeButtonEvent(d, button, False, CurrentTime);
        }
        XFlush(d);
        if (last_pause || i + 1 < run.steps) sleep_ms(run.delay_ms);
    }
    XSync(d, False);
    return report;
}

// Runs every line of standard input as a run, answering each on standard
// output.
int session(Display* d) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        size_t end;
        while ((end = pending.find('\n')) == std::string::npos) {
            ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                XCloseDisplay(d);
                return 0;
            }
            pending.append(buffer, size_t(n));
        }
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        // The line's words as a command line (argv[0] is the program).
        std::vector<std::string> words{"ov_scroll"};
        size_t at = 0;
        while (at < line.size()) {
            size_t next = line.find(' ', at);
            if (next == std::string::npos) next = line.size();
            if (next > at) words.push_back(line.substr(at, next - at));
            at = next + 1;
        }
        std::vector<char*> args;
        for (auto& w : words) args.push_back(w.data());
        Run run;
        if (!parse_run(int(args.size()), args.data(), run)) {
            write_out(kUsage);
            continue;
        }
        std::string report = post(d, run, false);
        write_out(report.empty() ? std::string_view("ov_scroll: done\n") : std::string_view(report));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--session") {
        Display* d = open_display();
        return d ? session(d) : 2;
    }
    Run run;
    if (!parse_run(argc, argv, run)) usage();
    Display* d = open_display();
    if (!d) return 2;
    write_err(post(d, run, true));
    XCloseDisplay(d);
    return 0;
}
