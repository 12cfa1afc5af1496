// plugin:window — operations a page makes on its own window.
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "framework/args.hpp"
#include "framework/core.hpp"
#include "framework/main_thread.hpp"
#include "image/png.hpp"
#include "platform/displays.hpp"

namespace orvanta::framework {

namespace {

// Turns the outcome of a window operation that yields no data into the page's reply: null on
// success, the error otherwise.
void answer(Invoke& call, const Status& done) {
    if (done) call.reply.resolve(nullptr);
    else call.reply.reject(done.error());
}

// Same as answer() for operations that yield a value. to_json runs only on success, so a converter
// never has to deal with a failed result.
template <class T, class F>
void answer_value(Invoke& call, const Result<T>& value, F to_json) {
    if (value) call.reply.resolve(to_json(*value));
    else call.reply.reject(value.error());
}

// The scale comes from the caller, since the callers pass the calling window's factor and use it
// for whichever monitor they describe.
Json monitor_json(const platform::Monitor& m, double scale) {
    return Json{{"name", m.name},
                {"position", {{"x", m.bounds.x}, {"y", m.bounds.y}}},
                {"size", {{"width", m.bounds.width}, {"height", m.bounds.height}}},
                {"scaleFactor", scale}};
}

// The monitor under the window's centre, else the primary one.
const platform::Monitor* monitor_of(const Window& window, const std::vector<platform::Monitor>& monitors) {
    // Either query can fail; the search is then skipped and the primary monitor is used. The
    // result points into the caller's list, so that list must outlive it.
    auto pos = window.outer_position();
    auto size = window.outer_size();
    if (pos && size) {
        // Halved as doubles so odd sizes keep their half pixel: a window at x 100 with width 801
        // has its centre at 500.5.
        double cx = pos->x + size->width / 2.0, cy = pos->y + size->height / 2.0;
        for (auto& m : monitors)
            if (m.bounds.contains(cx, cy)) return &m;
    }
    // Also reached when the centre lies on no monitor, as for a window dragged mostly off the
    // screen. Callers still check the result for null.
    return platform::primary_or_first(monitors);
}

void answer_monitor(Invoke& call, const Window& window, bool primary) {
    auto monitors = platform::list_monitors();
    if (!monitors) return call.reply.reject(monitors.error());
    // An unknown scale is reported as 1.0 rather than failing the whole monitor query.
    double scale = window.scale_factor().ok() ? *window.scale_factor() : 1.0;
    const platform::Monitor* chosen = primary ? platform::primary_or_first(*monitors) : monitor_of(window, *monitors);
    // With no monitor to choose, the page gets null, not an error.
    call.reply.resolve(chosen ? monitor_json(*chosen, scale) : Json());
}

// The largest size a page may give its window, in physical pixels: the
// screen (X sizes are 16-bit, and the page is drawn into a buffer of the
// window's size), and for a window with a native layer, whose image is one
// monitor's, the monitor it is on.
Result<std::pair<PhysicalSize, const char*>> size_limit(const Window& window, const std::string& label) {
    auto monitors = platform::list_monitors();
    if (!monitors) return Error{monitors.error()};
    // The lookup may find no window; the whole-screen limit below then applies, as it does when no
    // monitor can be chosen for a native layer.
    auto state = core()->find(label);
    if (state && state->config.native_layer) {
        if (auto* m = monitor_of(window, *monitors))
            return std::pair{PhysicalSize{uint32_t(m->bounds.width), uint32_t(m->bounds.height)}, "the monitor"};
    }
    // The far edges are measured from the origin: two 1920x1080 monitors side by side, at x 0 and
    // x 1920, give 3840x1080.
    double right = 0, bottom = 0;
    for (auto& m : *monitors) {
        right = std::max(right, double(m.bounds.x + m.bounds.width));
        bottom = std::max(bottom, double(m.bounds.y + m.bounds.height));
    }
    // The second member names the limit for the error message that set_size builds.
    return std::pair{PhysicalSize{uint32_t(std::min(right, 32767.0)), uint32_t(std::min(bottom, 32767.0))}, "the screen"};
}

constexpr size_t kMaxLayerOps = 256;
constexpr size_t kMaxLayerText = 256;
// The largest picture of the layer's image a page may ask for: a side of a
// very large screen, and 256 MiB of pixels.
constexpr double kMaxLayerSide = 16384;
// Both limits are needed: 16384x16384 passes the side limit but has four times too many pixels,
// while 16384x4096 is exactly 67108864 pixels and is still accepted.
constexpr double kMaxLayerPixels = 64.0 * 1024 * 1024;

// Reads one number of a layer operation or damage rectangle, from -1e6 to 1e6 inclusive. Stroke
// widths and rectangle sizes go through it as well as positions.
Result<double> coordinate(const Json& value) {
    if (!value.is_number()) return error("a layer coordinate is not a number");
    double v = value.get<double>();
    if (!std::isfinite(v) || std::fabs(v) > 1e6) return error("a layer coordinate is out of range");
    return v;
}

// Reads four consecutive numbers starting at `first` and stops at the first bad one. It does not
// check the length: the caller must already know that first + 3 is a valid index.
Result<LogicalRect> rect_at(const Json& op, size_t first) {
    double v[4];
    for (size_t i = 0; i < 4; ++i) {
        auto c = coordinate(op[first + i]);
        if (!c) return Error{c.error()};
        v[i] = *c;
    }
    return LogicalRect{v[0], v[1], v[2], v[3]};
}

// Like rect_at, relies on the caller having checked that the index exists. The limit counts bytes,
// not characters, so accented text reaches it sooner.
Result<std::string> text_at(const Json& op, size_t index) {
    if (!op[index].is_string()) return error("a layer text is not a string");
    auto text = op[index].get<std::string>();
    if (text.size() > kMaxLayerText) return error("a layer text is too long");
    return text;
}

// The operations of "paint_layer": ["image", x, y, w, h],
// ["fill", x, y, w, h, colour], ["stroke", x, y, w, h, width, colour],
// ["text", text, x, y, font, colour].
Result<std::vector<LayerOp>> layer_ops_of(const Invoke& call) {
    // The result holds a pointer to the argument, hence the double dereference below.
    auto list = arg_value(call, "ops");
    if (!list) return Error{list.error()};
    if (!(*list)->is_array()) return error("invalid args `ops` for command `plugin:window|paint_layer`: expected a list");
    if ((*list)->size() > kMaxLayerOps) return error("too many layer operations");
    std::vector<LayerOp> ops;
    for (auto& op : **list) {
        // The number is the length of the whole list, with the name counted: "fill" is the name,
        // four coordinates and a colour, so 6.
        static const std::map<std::string, std::pair<LayerOp::Kind, size_t>> kinds = {
            {"image", {LayerOp::Kind::Image, 5}},
            {"fill", {LayerOp::Kind::Fill, 6}},
            {"stroke", {LayerOp::Kind::Stroke, 7}},
            {"text", {LayerOp::Kind::Text, 6}}};
        // The order of these checks matters: the name is read only once the element is known to be
        // a non-empty list starting with a string.
        if (!op.is_array() || op.empty() || !op[0].is_string()) return error("a layer operation is not a list");
        auto kind = kinds.find(op[0].get<std::string>());
        if (kind == kinds.end()) return error(fmt::format("unknown layer operation `{}`", op[0].get<std::string>()));
        // This check makes the fixed indexes used below valid; a new kind or an extra field needs
        // its length changed in the table too.
        if (op.size() != kind->second.second) return error(fmt::format("layer operation `{}` has the wrong length", kind->first));
        LayerOp out;
        out.kind = kind->second.first;
        if (out.kind == LayerOp::Kind::Text) {
            auto text = text_at(op, 1);
            auto x = coordinate(op[2]), y = coordinate(op[3]);
            auto font = text_at(op, 4);
            auto colour = text_at(op, 5);
            // The three texts share a result type and are checked in one loop, so a bad text is
            // reported before a bad coordinate.
            for (auto* failed : {&text, &font, &colour})
                if (!*failed) return Error{failed->error()};
            if (!x) return Error{x.error()};
            if (!y) return Error{y.error()};
            out.text = std::move(*text);
            // A text has only a position; its width and height stay 0.
            out.rect = {*x, *y, 0, 0};
            out.font = std::move(*font);
            out.colour = std::move(*colour);
        } else {
            auto rect = rect_at(op, 1);
            if (!rect) return Error{rect.error()};
            out.rect = *rect;
            // A stroke has its line width at index 5, which pushes its colour to index 6; a fill
            // has its colour at 5. An image has neither.
            if (out.kind == LayerOp::Kind::Stroke) {
                auto width = coordinate(op[5]);
                if (!width) return Error{width.error()};
                out.line_width = *width;
            }
            if (out.kind != LayerOp::Kind::Image) {
                auto colour = text_at(op, out.kind == LayerOp::Kind::Stroke ? 6 : 5);
                if (!colour) return Error{colour.error()};
                out.colour = std::move(*colour);
            }
        }
        ops.push_back(std::move(out));
    }
    return ops;
}

// The damaged rectangle [x, y, w, h]; absent or null for the whole window.
Result<std::optional<LogicalRect>> damage_of(const Invoke& call) {
    // The false marks the argument as optional: a missing one comes back as a null pointer inside
    // a successful result, which is different from an error.
    auto value = arg_value(call, "damage", false);
    if (!value) return Error{value.error()};
    if (!*value) return std::optional<LogicalRect>();
    if (!(*value)->is_array() || (*value)->size() != 4) return error("the layer damage is not [x, y, w, h]");
    // Starts at 0 because, unlike an operation, the damage list has no leading name.
    auto rect = rect_at(**value, 0);
    if (!rect) return Error{rect.error()};
    return std::optional<LogicalRect>(*rect);
}

}  // namespace

// Returns true when the command belongs to this plugin, even if it was rejected; the `reject(...),
// true` returns below do both at once. The window is built from the caller's label, so a page acts
// on its own window.
bool handle_window_plugin(App&, const std::string& command, Invoke& call) {
    Window window(call.window_label);
    if (command == "show") answer(call, window.show());
    else if (command == "hide") answer(call, window.hide());
    else if (command == "minimize") answer(call, window.minimize());
    else if (command == "unminimize") answer(call, window.unminimize());
    else if (command == "set_focus") answer(call, window.set_focus());
    else if (command == "start_dragging") answer(call, window.start_dragging());
    else if (command == "close") {
        // Answer first: the page goes away with its window.
        call.reply.resolve(nullptr);
        run_on_main([window] { (void)window.close(); });
    } else if (command == "set_always_on_top" || command == "set_resizable") {
        auto value = arg_bool(call, "value");
        if (!value) return call.reply.reject(value.error()), true;
        answer(call, command == "set_resizable" ? window.set_resizable(*value) : window.set_always_on_top(*value));
    } else if (command == "set_size") {
        auto w = arg_number(call, "width"), h = arg_number(call, "height");
        if (!w) return call.reply.reject(w.error()), true;
        if (!h) return call.reply.reject(h.error()), true;
        // Checked before rounding, so that the conversions to uint32_t below stay in range. NaN
        // would pass the comparisons, which is why isfinite comes first.
        if (!std::isfinite(*w) || !std::isfinite(*h) || *w < 0 || *h < 0 || *w > 1e6 || *h > 1e6)
            return call.reply.reject("invalid window size"), true;
        auto limit = size_limit(window, call.window_label);
        if (!limit) return call.reply.reject(limit.error()), true;
        PhysicalSize size{uint32_t(std::lround(*w)), uint32_t(std::lround(*h))};
        auto [most, of] = *limit;
        // Compared after rounding, so what is checked is what is set: a width of 800.5 counts as
        // 801.
        if (size.width > most.width || size.height > most.height)
            return call.reply.reject(fmt::format("invalid window size: {}x{} is larger than {} ({}x{})", size.width,
                                                 size.height, of, most.width, most.height)),
                   true;
        answer(call, window.set_size(size));
    } else if (command == "set_position") {
        auto x = arg_number(call, "x"), y = arg_number(call, "y");
        if (!x) return call.reply.reject(x.error()), true;
        if (!y) return call.reply.reject(y.error()), true;
        // Negative positions are accepted, unlike sizes, since a window may lie partly left of or
        // above the origin.
        if (!std::isfinite(*x) || !std::isfinite(*y) || std::fabs(*x) > 1e6 || std::fabs(*y) > 1e6)
            return call.reply.reject("invalid window position"), true;
        answer(call, window.set_position({int32_t(std::lround(*x)), int32_t(std::lround(*y))}));
    } else if (command == "layer_image_size") {
        // A successful query without an image size answers null.
        answer_value(call, window.layer_image_size(), [](const std::optional<PhysicalSize>& s) {
            return s ? Json{{"width", s->width}, {"height", s->height}} : Json();
        });
    } else if (command == "paint_layer") {
        // The operations and the other arguments are parsed completely before painting, so a bad
        // one rejects the call with nothing drawn.
        auto ops = layer_ops_of(call);
        if (!ops) return call.reply.reject(ops.error()), true;
        auto damage = damage_of(call);
        if (!damage) return call.reply.reject(damage.error()), true;
        std::string keep;
        // Absent or null leaves the string empty; a given one may have at most 64 bytes. `under`
        // follows the same rule.
        if (auto value = arg_value(call, "keep", false); value && *value) {
            if (!(*value)->is_string() || (*value)->get<std::string>().size() > 64)
                return call.reply.reject("invalid args `keep` for command `plugin:window|paint_layer`"), true;
            keep = (*value)->get<std::string>();
        }
        std::string under;
        if (auto value = arg_value(call, "under", false); value && *value) {
            if (!(*value)->is_string() || (*value)->get<std::string>().size() > 64)
                return call.reply.reject("invalid args `under` for command `plugin:window|paint_layer`"), true;
            under = (*value)->get<std::string>();
        }
        answer(call, window.paint_layer(std::move(*ops), *damage, keep, under));
    } else if (command == "layer_image_png") {
        auto w = arg_number(call, "width"), h = arg_number(call, "height");
        if (!w) return call.reply.reject(w.error()), true;
        if (!h) return call.reply.reject(h.error()), true;
        // Written as a negated range so that NaN, which fails each comparison, is rejected too.
        // Fractions are refused rather than rounded, so the casts below are exact.
        if (!(*w >= 1 && *w <= kMaxLayerSide && *h >= 1 && *h <= kMaxLayerSide) || *w != std::floor(*w) ||
            *h != std::floor(*h) || *w * *h > kMaxLayerPixels)
            return call.reply.reject("invalid layer image size"), true;
        image::RgbaImage picture;
        picture.width = uint32_t(*w);
        picture.height = uint32_t(*h);
        auto pixels = window.layer_image_pixels({picture.width, picture.height});
        if (!pixels) return call.reply.reject(pixels.error()), true;
        picture.pixels = std::move(*pixels);
        // Encoded off the main thread: a page asks for a screen's worth. PNG
        // rather than the pixels themselves: the app scheme carries a reply
        // to the page in 8 KiB pieces, some 30 ms a megabyte.
        auto* tasks = core()->tasks.get();
        // The reply is copied and the picture moved into the job, because `call` is only a
        // reference and the job may run after this function has returned.
        tasks->post([reply = call.reply, picture = std::move(picture), tasks]() mutable {
            auto png = image::encode_png(picture, tasks);
            if (png) reply.resolve_bytes(std::move(*png));
            else reply.reject(fmt::format("PNG encode: {}", png.error()));
        });
    } else if (command == "inner_size" || command == "outer_size") {
        auto size = command == "inner_size" ? window.inner_size() : window.outer_size();
        answer_value(call, size, [](PhysicalSize s) { return Json{{"width", s.width}, {"height", s.height}}; });
    } else if (command == "outer_position" || command == "inner_position") {
        auto pos = command == "outer_position" ? window.outer_position() : window.inner_position();
        answer_value(call, pos, [](PhysicalPosition p) { return Json{{"x", p.x}, {"y", p.y}}; });
    } else if (command == "scale_factor") {
        answer_value(call, window.scale_factor(), [](double k) { return Json(k); });
    } else if (command == "is_visible") {
        answer_value(call, window.is_visible(), [](bool v) { return Json(v); });
    } else if (command == "is_minimized") {
        answer_value(call, window.is_minimized(), [](bool v) { return Json(v); });
    } else if (command == "is_always_on_top") {
        answer_value(call, window.is_always_on_top(), [](bool v) { return Json(v); });
    } else if (command == "current_monitor") {
        answer_monitor(call, window, false);
    } else if (command == "primary_monitor") {
        answer_monitor(call, window, true);
    } else if (command == "available_monitors") {
        auto monitors = platform::list_monitors();
        if (!monitors) return call.reply.reject(monitors.error()), true;
        double scale = window.scale_factor().ok() ? *window.scale_factor() : 1.0;
        Json list = Json::array();
        for (auto& m : *monitors) list.push_back(monitor_json(m, scale));
        call.reply.resolve(list);
    } else if (command == "title") {
        // Read from the window's stored configuration; an unknown label gives an empty string
        // instead of an error.
        auto* c = core();
        auto state = c->find(call.window_label);
        call.reply.resolve(state ? state->config.title : std::string());
    } else {
        // Not a command of this plugin: the reply is left unanswered for the caller to deal with.
        return false;
    }
    return true;
}

}  // namespace orvanta::framework
