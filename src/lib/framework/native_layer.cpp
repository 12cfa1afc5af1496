// A native layer over a window's page. The page describes a few operations
// (its image stretched over a rectangle, filled and stroked rectangles, lines
// of text) and the native side paints them over the web view's own drawing,
// in the same pass, or under the page where the page shows a key colour (the
// page then draws its own marks over the layer's image). What the layer shows
// costs the page no fetch, no decoding and no frame of its own, and a change
// repaints only the damaged rectangle: a grabbed frame is drawn by the
// display server from the memory it shares, other pixels are sent to it
// once, and a stretched image is scaled once for the size it is shown at.
// Operations that hide the whole page spare its drawing. The page can take
// the scaled pixels too, to show the same picture itself.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <sched.h>

#include <thread>

#include <fmt/format.h>

#include "base/huge_pages.hpp"
#include "framework/core.hpp"
#include "framework/main_thread.hpp"
#include "image/scale.hpp"

namespace orvanta::framework {

bool layer_hides_page(const std::vector<PaintOp>& ops, bool has_image, double width, double height) {
    for (auto& op : ops) {
        bool opaque = op.kind == LayerOp::Kind::Fill ? op.rgba[3] >= 1 : op.kind == LayerOp::Kind::Image && has_image;
        auto& r = op.rect;
        if (opaque && r.x <= 0 && r.y <= 0 && r.x + r.width >= width && r.y + r.height >= height) return true;
    }
    return false;
}

namespace {

constexpr const char* kNotFound = "window not found";
// Holds the size a server surface was made with.
cairo_user_data_key_t kSizeKey;

std::pair<int, int> cairo_xlib_like_size(cairo_surface_t* surface) {
    auto* size = static_cast<std::pair<int, int>*>(cairo_surface_get_user_data(surface, &kSizeKey));
    return size ? *size : std::pair{0, 0};
}
constexpr const char* kNoLayer = "the window has no native layer";

// Whole logical pixels that cover the rectangle.
GdkRectangle covering(const LogicalRect& r) {
    int x0 = int(std::floor(r.x)), y0 = int(std::floor(r.y));
    int x1 = int(std::ceil(r.x + r.width)), y1 = int(std::ceil(r.y + r.height));
    return {x0, y0, x1 - x0, y1 - y0};
}

void queue_draw(WindowState& s, const std::optional<LogicalRect>& damage) {
    if (!s.view) return;
    if (!damage) return gtk_widget_queue_draw(GTK_WIDGET(s.view));
    if (damage->empty()) return;
    auto area = covering(*damage);
    gtk_widget_queue_draw_area(GTK_WIDGET(s.view), area.x, area.y, area.width, area.height);
}

// A surface like the window's, of `w` x `h` device pixels (at least), that
// knows its size.
cairo_surface_t* server_surface(GdkWindow* gdk, int scale, int w, int h) {
    w = (w + scale - 1) / scale, h = (h + scale - 1) / scale;
    auto* surface = gdk_window_create_similar_surface(gdk, CAIRO_CONTENT_COLOR, w, h);
    cairo_surface_set_user_data(surface, &kSizeKey, new std::pair<int, int>(w, h),
                                [](void* p) { delete static_cast<std::pair<int, int>*>(p); });
    return surface;
}

// Copies xRGB pixels into a server surface made by server_surface.
void send_pixels(cairo_surface_t* to, int scale, const uint32_t* pixels, int w, int h) {
    // Only read: cairo takes the pixels of a source as writable.
    auto* from = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels)),
                                                     CAIRO_FORMAT_RGB24, w, h, w * 4);
    auto* cr = cairo_create(to);
    cairo_scale(cr, 1.0 / scale, 1.0 / scale);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, from, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(from);
    cairo_surface_flush(to);
}

// Sends the pixels to the display server once, into a surface like the
// window's (on the main thread); a frame that the server shares is drawn
// from where it lies instead. Without a window the pixels are painted from
// memory.
void upload(WindowState& s, LayerImage& image) {
    auto* gdk = s.window ? gtk_widget_get_window(s.window) : nullptr;
    if (!gdk || image.on_server_current) return;
    if (image.frame) {
        if (!image.frame_surface) image.frame_surface = platform::frame_surface(*image.frame);
        if (image.frame_surface) {
            image.on_server_current = true;
            return;
        }
    }
    int scale = std::max(1, gdk_window_get_scale_factor(gdk));
    int w = (image.width + scale - 1) / scale, h = (image.height + scale - 1) / scale;
    if (image.on_server && (image.server_scale != scale || cairo_xlib_like_size(image.on_server) != std::pair{w, h})) {
        cairo_surface_destroy(image.on_server);
        image.on_server = nullptr;
    }
    if (!image.on_server) {
        image.on_server = server_surface(gdk, scale, image.width, image.height);
        image.server_scale = scale;
    }
    send_pixels(image.on_server, scale, image.source(), image.width, image.height);
    image.on_server_current = true;
}

// Threads this process may run on.
unsigned usable_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return unsigned(std::max(1, CPU_COUNT(&set)));
}

// Starts scaling the image to `w` x `h` device pixels, in bands on threads
// of their own: begun as soon as the place is known, the pixels are ready by
// the time the window is drawn.
void start_scaling(LayerImage& image, int w, int h) {
    if (w <= 0 || h <= 0) return;
    // Scaled to this size already, or on the way.
    if (image.scaling_width == w && image.scaling_height == h) return;
    image.finish_scaling();
    // The server may still be reading the canvas for a frame drawn before.
    image.release_canvas_surface();
    image.canvas.reset();
    image.canvas = platform::make_canvas(uint32_t(w), uint32_t(h));
    if (!image.canvas) {
        reserve_in_huge_pages(image.pixels_scaled, size_t(w) * size_t(h));
        image.pixels_scaled.resize(size_t(w) * size_t(h));
    }
    image::PixelRows source{image.source(), uint32_t(image.width), uint32_t(image.height)};
    unsigned bands = std::clamp(usable_cores(), 1u, 8u);
    uint32_t per_band = (uint32_t(h) + bands - 1) / bands;
    for (unsigned i = 0; i < bands; ++i)
        image.scaling.emplace_back(image::scale_bilinear, source, image.scaled(), uint32_t(w), uint32_t(h),
                                   i * per_band, (i + 1) * per_band);
    image.scaling_width = w;
    image.scaling_height = h;
}

// The device pixels an image shown over `place` covers, when it is scaled
// there (nothing for one image pixel per device pixel).
std::optional<std::pair<int, int>> scaled_size(const LayerImage& image, const LogicalRect& place, double dx, double dy) {
    double sx = place.width / image.width, sy = place.height / image.height;
    if (std::abs(sx * dx - 1) < 1e-9 && std::abs(sy * dy - 1) < 1e-9) return std::nullopt;
    return std::pair{int(std::lround(place.width * dx)), int(std::lround(place.height * dy))};
}

void paint_image_from_memory(cairo_t* cr, LayerImage& image, const LogicalRect& place);

// Paints `source` over `place`, `units_x` by `units_y` of its units covering
// it: one pixel per device pixel, a plain copy.
void paint_surface(cairo_t* cr, cairo_surface_t* source, const LogicalRect& place, double units_x, double units_y) {
    cairo_save(cr);
    cairo_rectangle(cr, place.x, place.y, place.width, place.height);
    cairo_clip(cr);
    cairo_translate(cr, place.x, place.y);
    cairo_scale(cr, place.width / units_x, place.height / units_y);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
}

void paint_image(cairo_t* cr, WindowState& s, LayerImage& image, const LogicalRect& place) {
    if (place.empty()) return;
    double dx = 1, dy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &dx, &dy);
    // Stretched, it is scaled once per size, into memory the server reads
    // where it can (drawn from there, nothing sent), else in this program's
    // memory (cairo sends what the drawing covers): a copy held by the server
    // would be a screen's worth of the server's memory, slow to touch at first.
    if (auto stretched = scaled_size(image, place, dx, dy)) {
        start_scaling(image, stretched->first, stretched->second);
        image.finish_scaling();
        if (image.canvas && !image.canvas_surface) image.canvas_surface = platform::frame_surface(*image.canvas->frame);
        if (!image.canvas_surface) return paint_image_from_memory(cr, image, place);
        return paint_surface(cr, image.canvas_surface, place, stretched->first, stretched->second);
    }
    upload(s, image);
    cairo_surface_t* local = nullptr;
    cairo_surface_t* source =
        image.on_server_current ? (image.frame_surface ? image.frame_surface : image.on_server) : nullptr;
    // One unit of the source is this many image pixels (a frame's surface
    // is in device pixels).
    double unit = image.frame_surface ? 1 : image.server_scale;
    if (!source) {
        auto* pixels = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.source()));
        local = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_RGB24, image.width, image.height,
                                                    image.width * 4);
        source = local;
        unit = 1;
    }
    paint_surface(cr, source, place, image.width / unit, image.height / unit);
    if (local) cairo_surface_destroy(local);
}

// The image from the pixels in memory, scaled there when it is stretched.
void paint_image_from_memory(cairo_t* cr, LayerImage& image, const LogicalRect& place) {
    if (place.empty()) return;
    double dx = 1, dy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &dx, &dy);
    const uint32_t* pixels = image.source();
    int w = image.width, h = image.height;
    if (auto stretched = scaled_size(image, place, dx, dy)) {
        start_scaling(image, stretched->first, stretched->second);
        image.finish_scaling();
        pixels = image.scaled();
        w = stretched->first;
        h = stretched->second;
    }
    auto* local = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels)),
                                                      CAIRO_FORMAT_RGB24, w, h, w * 4);
    // One pixel per device pixel over the place.
    cairo_surface_set_device_scale(local, w / place.width, h / place.height);
    cairo_save(cr);
    cairo_rectangle(cr, place.x, place.y, place.width, place.height);
    cairo_clip(cr);
    cairo_set_source_surface(cr, local, place.x, place.y);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(local);
}

void paint_text(cairo_t* cr, const PaintOp& op) {
    auto* layout = pango_cairo_create_layout(cr);
    pango_layout_set_text(layout, op.text.c_str(), int(op.text.size()));
    if (op.font) pango_layout_set_font_description(layout, op.font);
    double baseline = double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    cairo_set_source_rgba(cr, op.rgba[0], op.rgba[1], op.rgba[2], op.rgba[3]);
    cairo_move_to(cr, op.rect.x, op.rect.y - baseline);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

void paint_ops(cairo_t* cr, WindowState* s, const std::vector<PaintOp>& ops, bool from_memory = false) {
    if (ops.empty()) return;
    cairo_save(cr);
    for (auto& op : ops) {
        switch (op.kind) {
            case LayerOp::Kind::Image:
                if (!s->layer_image_set || !s->layer_image) break;
                if (from_memory) paint_image_from_memory(cr, *s->layer_image, op.rect);
                else paint_image(cr, *s, *s->layer_image, op.rect);
                s->layer_image_drawn = true;
                break;
            case LayerOp::Kind::Fill:
                cairo_set_source_rgba(cr, op.rgba[0], op.rgba[1], op.rgba[2], op.rgba[3]);
                cairo_rectangle(cr, op.rect.x, op.rect.y, op.rect.width, op.rect.height);
                cairo_fill(cr);
                break;
            case LayerOp::Kind::Stroke:
                cairo_set_source_rgba(cr, op.rgba[0], op.rgba[1], op.rgba[2], op.rgba[3]);
                cairo_set_line_width(cr, op.line_width);
                cairo_rectangle(cr, op.rect.x, op.rect.y, op.rect.width, op.rect.height);
                cairo_stroke(cr);
                break;
            case LayerOp::Kind::Text:
                paint_text(cr, op);
                break;
        }
    }
    cairo_restore(cr);
}

// An image surface in memory for `clip` (logical pixels) of a target with
// that device scale, whose user space is the target's.
cairo_surface_t* memory_surface(const GdkRectangle& clip, double dx, double dy) {
    int w = int(std::ceil(clip.width * dx)), h = int(std::ceil(clip.height * dy));
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), std::max(h, 1));
    cairo_surface_set_device_scale(surface, dx, dy);
    cairo_surface_set_device_offset(surface, -clip.x * dx, -clip.y * dy);
    return surface;
}

// Under the page: the web view draws into memory, and where its pixel is the
// key colour the layer's pixel takes its place. The page is opaque
// throughout, so nothing depends on how WebKit treats transparent pixels
// (drawing on the CPU, it keeps what it once drew where a page turns
// transparent). The drawing ends here, over operations included: GTK
// restores the context after each handler.
gboolean paint_layer_under_page(GtkWidget* view, cairo_t* cr, gpointer data) {
    auto* s = static_cast<WindowState*>(data);
    if (s->layer_ops_under.empty()) {
        // Over operations that hide the whole page: the page is not drawn.
        // Nothing of it would show, and WebKit may make the drawing wait for
        // a new page picture (up to half a second, once it has let go of the
        // last one while the window was hidden).
        if (!layer_hides_page(s->layer_ops, s->layer_image_set && s->layer_image, gtk_widget_get_allocated_width(view),
                              gtk_widget_get_allocated_height(view)))
            return FALSE;
        paint_ops(cr, s, s->layer_ops);
        return TRUE;
    }
    GdkRectangle clip;
    if (!gdk_cairo_get_clip_rectangle(cr, &clip)) return FALSE;
    double dx = 1, dy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &dx, &dy);
    auto* page = memory_surface(clip, dx, dy);
    auto* under = memory_surface(clip, dx, dy);
    auto* page_cr = cairo_create(page);
    GTK_WIDGET_GET_CLASS(view)->draw(view, page_cr);
    cairo_destroy(page_cr);
    auto* under_cr = cairo_create(under);
    paint_ops(under_cr, s, s->layer_ops_under, true);
    cairo_destroy(under_cr);
    cairo_surface_flush(page);
    cairo_surface_flush(under);
    int w = cairo_image_surface_get_width(page), h = cairo_image_surface_get_height(page);
    int stride = cairo_image_surface_get_stride(page);
    auto* page_rows = cairo_image_surface_get_data(page);
    auto* under_rows = cairo_image_surface_get_data(under);
    uint32_t key = s->layer_under_key;
    for (int y = 0; y < h; ++y) {
        auto* to = reinterpret_cast<uint32_t*>(page_rows + size_t(y) * stride);
        auto* from = reinterpret_cast<const uint32_t*>(under_rows + size_t(y) * stride);
        for (int x = 0; x < w; ++x)
            if (to[x] == key) to[x] = from[x];
    }
    cairo_surface_mark_dirty(page);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, page, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(under);
    cairo_surface_destroy(page);
    paint_ops(cr, s, s->layer_ops);
    return TRUE;
}

gboolean paint_layer_over_page(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* s = static_cast<WindowState*>(data);
    paint_ops(cr, s, s->layer_ops);
    return FALSE;
}

// Runs `op(state)` on the main thread for a live window with a native layer.
template <class F>
auto on_layer_window(const std::string& label, F op) -> std::invoke_result_t<F, WindowState&> {
    return run_on_main_sync([&]() -> std::invoke_result_t<F, WindowState&> {
        auto* c = core();
        auto state = c ? c->find(label) : nullptr;
        if (!state || !state->alive || !state->window) return error(kNotFound);
        if (!state->config.native_layer) return error(kNoLayer);
        return op(*state);
    });
}

// A CSS font shorthand as a Pango description: optional style and weight
// words, a size in pixels, then the family list.
PangoFontDescription* font_of(const std::string& css) {
    auto* desc = pango_font_description_new();
    std::string rest = css;
    for (;;) {
        while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
        size_t end = rest.find(' ');
        std::string word = rest.substr(0, end);
        if (word == "bold") pango_font_description_set_weight(desc, PANGO_WEIGHT_BOLD);
        else if (word == "italic") pango_font_description_set_style(desc, PANGO_STYLE_ITALIC);
        else if (word == "normal") {
        } else if (word.size() > 2 && word.ends_with("px")) {
            double px = std::atof(word.c_str());
            if (px > 0 && px < 1000) pango_font_description_set_absolute_size(desc, px * PANGO_SCALE);
            rest = end == std::string::npos ? "" : rest.substr(end + 1);
            break;
        } else {
            break;
        }
        if (end == std::string::npos) {
            rest.clear();
            break;
        }
        rest = rest.substr(end + 1);
    }
    std::string families;
    for (char ch : rest)
        if (ch != '"' && ch != '\'') families.push_back(ch);
    // "system-ui" is the page's name for the desktop's own sans font.
    for (size_t at; (at = families.find("system-ui")) != std::string::npos;) families.replace(at, 9, "sans-serif");
    if (!families.empty()) pango_font_description_set_family(desc, families.c_str());
    return desc;
}

}  // namespace

// CSS colours of the forms the pages use; false for anything else.
bool parse_css_colour(const std::string& text, double rgba[4]) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (!text.empty() && text[0] == '#' && (text.size() == 4 || text.size() == 7)) {
        int v[6];
        for (size_t i = 1; i < text.size(); ++i)
            if ((v[i - 1] = hex(text[i])) < 0) return false;
        for (int i = 0; i < 3; ++i)
            rgba[i] = (text.size() == 4 ? v[i] * 17 : v[2 * i] * 16 + v[2 * i + 1]) / 255.0;
        rgba[3] = 1;
        return true;
    }
    bool has_alpha = text.starts_with("rgba(");
    if (!has_alpha && !text.starts_with("rgb(")) return false;
    if (text.back() != ')') return false;
    std::string inner = text.substr(has_alpha ? 5 : 4, text.size() - (has_alpha ? 6 : 5));
    double parts[4] = {0, 0, 0, 1};
    int count = 0;
    size_t start = 0;
    while (start <= inner.size() && count < 4) {
        size_t comma = inner.find(',', start);
        std::string item = inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        double value = std::strtod(item.c_str(), &end);
        if (end == item.c_str()) return false;
        for (; *end; ++end)
            if (*end != ' ') return false;
        parts[count++] = value;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (count != (has_alpha ? 4 : 3)) return false;
    for (int i = 0; i < 3; ++i) rgba[i] = std::clamp(parts[i], 0.0, 255.0) / 255.0;
    rgba[3] = std::clamp(parts[3], 0.0, 1.0);
    return true;
}

PaintOp::PaintOp(PaintOp&& o) noexcept
    : kind(o.kind), rect(o.rect), line_width(o.line_width), text(std::move(o.text)), font(std::exchange(o.font, nullptr)) {
    std::copy(std::begin(o.rgba), std::end(o.rgba), rgba);
}

PaintOp::~PaintOp() {
    if (font) pango_font_description_free(font);
}

void prepare_native_layer(WindowState& s) {
    // After the web view's own drawing, in the same pass. The web view
    // always draws first: its frames are done only once they are on screen,
    // and the page would wait for them.
    g_signal_connect_after(s.view, "draw", G_CALLBACK(paint_layer_over_page), &s);
    // Under the page: the whole drawing, when there are such operations.
    g_signal_connect(s.view, "draw", G_CALLBACK(paint_layer_under_page), &s);
}

// The buffers of a layer no longer shown stay this long for the next use,
// then their memory (and the display server's copy) goes.
constexpr std::chrono::seconds kKeepUnusedLayer{20};

void drop_native_layer(WindowState& s, bool window_hides) {
    if (!s.layer_ops.empty() || !s.layer_ops_under.empty()) queue_draw(s, std::nullopt);
    s.layer_ops.clear();
    s.layer_ops_under.clear();
    if (!std::exchange(s.layer_image_set, false) || !s.layer_image) return;
    // A grabbed frame goes at once: its memory takes the next grab.
    s.layer_image->release_frame();
    unsigned end = ++s.layer_ends;
    // A while unused, the buffers go, and the memory kept for the next
    // scaled image too.
    run_on_main_after(kKeepUnusedLayer, [label = s.label, end] {
        auto* c = core();
        auto state = c ? c->find(label) : nullptr;
        if (!state || state->layer_ends != end || state->layer_image_set) return;
        state->layer_image.reset();
        platform::release_kept_canvas();
    });
    if (window_hides && s.layer_image->buffer_bytes() > kKeptBufferLimitBytes) s.layer_image.reset();
}

Status Window::set_layer_image(const image::RgbaImage& image) const {
    if (image.empty()) return error("empty layer image");
    // The buffer leaves the window while it is filled here, off the main thread.
    auto buffer = on_layer_window(label_, [](WindowState& s) -> Result<std::shared_ptr<LayerImage>> {
        drop_native_layer(s);
        if (s.layer_image) s.layer_image->finish_scaling();
        return std::exchange(s.layer_image, nullptr);
    });
    if (!buffer) return Error{buffer.error()};
    auto layer = *buffer ? *buffer : std::make_shared<LayerImage>();
    // (Its frame, if it had one, went with drop_native_layer.)
    layer->width = int(image.width);
    layer->height = int(image.height);
    reserve_in_huge_pages(layer->pixels, size_t(image.width) * image.height);
    layer->pixels.resize(size_t(image.width) * image.height);
    const uint8_t* p = image.pixels.data();
    uint32_t* out = layer->pixels.data();
    for (size_t i = 0, n = layer->pixels.size(); i < n; ++i, p += 4)
        out[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    return on_layer_window(label_, [&](WindowState& s) -> Status {
        layer->pixels_changed();
        s.layer_image = std::move(layer);
        s.layer_image_set = true;
        s.layer_image_drawn = false;
        return {};
    });
}

Status Window::set_layer_frame(std::shared_ptr<const platform::Frame> frame) const {
    if (!frame || frame->width == 0 || frame->height == 0) return error("empty layer image");
    return on_layer_window(label_, [&](WindowState& s) -> Status {
        drop_native_layer(s);
        auto layer = s.layer_image ? s.layer_image : std::make_shared<LayerImage>();
        layer->pixels_changed();
        // Its own pixels are not needed while it shows a frame.
        std::vector<uint32_t>().swap(layer->pixels);
        layer->width = int(frame->width);
        layer->height = int(frame->height);
        layer->frame = std::move(frame);
        s.layer_image = std::move(layer);
        s.layer_image_set = true;
        s.layer_image_drawn = false;
        return {};
    });
}

Result<std::vector<uint8_t>> Window::layer_image_pixels(PhysicalSize size) const {
    int w = int(size.width), h = int(size.height);
    if (w <= 0 || h <= 0) return error("invalid layer image size");
    return on_layer_window(label_, [&](WindowState& s) -> Result<std::vector<uint8_t>> {
        if (!s.layer_image_set || !s.layer_image) return error("the native layer has no image");
        auto& image = *s.layer_image;
        const uint32_t* from = image.source();
        if (w != image.width || h != image.height) {
            start_scaling(image, w, h);
            image.finish_scaling();
            from = image.scaled();
        }
        std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
        auto* out = reinterpret_cast<uint32_t*>(rgba.data());
        // xRGB words to red, green, blue, alpha bytes.
        for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i)
            out[i] = __builtin_bswap32(from[i] << 8) | 0xff000000u;
        return rgba;
    });
}

Result<std::optional<PhysicalSize>> Window::layer_image_size() const {
    return on_layer_window(label_, [](WindowState& s) -> Result<std::optional<PhysicalSize>> {
        if (!s.layer_image_set || !s.layer_image) return std::optional<PhysicalSize>();
        return std::optional<PhysicalSize>(PhysicalSize{uint32_t(s.layer_image->width), uint32_t(s.layer_image->height)});
    });
}

namespace {

// Colours and fonts are parsed once, not at every redraw.
Result<std::vector<PaintOp>> parsed(const std::vector<LayerOp>& ops) {
    std::vector<PaintOp> paint;
    paint.reserve(ops.size());
    for (auto& op : ops) {
        PaintOp p;
        p.kind = op.kind;
        p.rect = op.rect;
        p.line_width = op.line_width;
        if (op.kind != LayerOp::Kind::Image && !parse_css_colour(op.colour, p.rgba))
            return error(fmt::format("invalid colour `{}`", op.colour));
        if (op.kind == LayerOp::Kind::Text) {
            p.text = op.text;
            p.font = font_of(op.font);
        }
        paint.push_back(std::move(p));
    }
    return paint;
}

constexpr size_t kMaxKeptLayers = 8;

// On the main thread: shows the operations, and the window when it waits for them.
Status show_ops(WindowState& s, std::vector<PaintOp> paint, std::optional<LogicalRect> damage,
                std::optional<uint32_t> under_key = std::nullopt) {
    // Operations that show the image before it exists are an error of the caller.
    bool uses_image = false;
    for (auto& p : paint) uses_image |= p.kind == LayerOp::Kind::Image;
    if (uses_image && !s.layer_image_set) return error("the native layer has no image");
    if (under_key) s.layer_under_key = *under_key;
    (under_key ? s.layer_ops_under : s.layer_ops) = std::move(paint);
    // The image goes to the display server (or is scaled) now, while the
    // window is being mapped, rather than when it is drawn.
    if (uses_image && s.layer_image) {
        auto* gdk = gtk_widget_get_window(s.window);
        double scale = gdk ? std::max(1, gdk_window_get_scale_factor(gdk)) : 1;
        for (auto& op : under_key ? s.layer_ops_under : s.layer_ops) {
            if (op.kind != LayerOp::Kind::Image) continue;
            if (auto size = scaled_size(*s.layer_image, op.rect, scale, scale))
                start_scaling(*s.layer_image, size->first, size->second);
            else
                upload(s, *s.layer_image);
        }
    }
    queue_draw(s, damage);
    if (s.show_on_layer_paint) show_window_now(s);
    return {};
}

}  // namespace

Status Window::paint_layer(std::vector<LayerOp> ops, std::optional<LogicalRect> damage, const std::string& keep,
                           const std::string& under) const {
    std::optional<uint32_t> key;
    if (!under.empty()) {
        double rgba[4];
        if (!parse_css_colour(under, rgba) || rgba[3] != 1) return error(fmt::format("invalid key colour `{}`", under));
        if (!keep.empty()) return error("kept layer operations are painted over the page");
        // As an opaque pixel of cairo's: alpha, red, green, blue.
        key = 0xff000000u | uint32_t(std::lround(rgba[0] * 255)) << 16 | uint32_t(std::lround(rgba[1] * 255)) << 8 |
              uint32_t(std::lround(rgba[2] * 255));
    }
    auto paint = parsed(ops);
    if (!paint) return Error{paint.error()};
    return on_layer_window(label_, [&](WindowState& s) -> Status {
        if (auto shown = show_ops(s, std::move(*paint), damage, key); !shown) return shown;
        if (!keep.empty() && (s.kept_layers.size() < kMaxKeptLayers || s.kept_layers.contains(keep)))
            s.kept_layers[keep] = std::move(ops);
        return {};
    });
}

Result<bool> Window::paint_kept_layer(const std::string& name) const {
    auto kept = on_layer_window(label_, [&](WindowState& s) -> Result<std::optional<std::vector<LayerOp>>> {
        auto it = s.kept_layers.find(name);
        if (it == s.kept_layers.end()) return std::optional<std::vector<LayerOp>>();
        return std::optional<std::vector<LayerOp>>(it->second);
    });
    if (!kept) return Error{kept.error()};
    if (!*kept) return false;
    auto paint = parsed(**kept);
    if (!paint) return Error{paint.error()};
    auto shown =
        on_layer_window(label_, [&](WindowState& s) -> Status { return show_ops(s, std::move(*paint), std::nullopt); });
    if (!shown) return Error{shown.error()};
    return true;
}

Status Window::show_with_layer(std::chrono::milliseconds limit) const {
    return run_on_main_sync([&]() -> Status {
        auto* c = core();
        auto state = c ? c->find(label_) : nullptr;
        if (!state || !state->alive || !state->window) return error(kNotFound);
        auto& s = *state;
        if (s.held_off_screen) {
            s.show_after_hold = true;
            return {};
        }
        // Without a layer there is nothing to wait for.
        if (!s.config.native_layer || (gtk_widget_get_visible(s.window) && !s.hide_pending)) {
            show_window_now(s);
            return {};
        }
        s.hide_pending = false;
        s.show_on_layer_paint = true;
        run_on_main_after(limit, [label = s.label, request = ++s.show_request] {
            auto* core_now = core();
            auto waiting = core_now ? core_now->find(label) : nullptr;
            if (waiting && waiting->alive && waiting->window && waiting->show_on_layer_paint &&
                waiting->show_request == request)
                show_window_now(*waiting);
        });
        return {};
    });
}

bool Window::wait_layer_image_drawn(std::chrono::milliseconds limit) const {
    auto* c = core();
    auto state = c ? c->find(label_) : nullptr;
    if (!state) return false;
    auto until = std::chrono::steady_clock::now() + limit;
    while (!state->layer_image_drawn) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

Status Window::clear_layer() const {
    return on_layer_window(label_, [](WindowState& s) -> Status {
        drop_native_layer(s);
        return {};
    });
}

}  // namespace orvanta::framework
