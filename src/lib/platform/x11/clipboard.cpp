// Clipboard images through GTK's CLIPBOARD selection (GTK on the main thread
// only). Reading asks for the targets first and decodes the best image
// target itself, so that an oversized image is refused from its header
// instead of being decoded.
#include "platform/clipboard.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace orvanta::platform {

namespace {

// The most decoded memory an image may need (8-bit RGBA).
constexpr uint64_t kMaxDecodedBytes = 512ull * 1024 * 1024;

GtkClipboard* clipboard() {
    if (!gdk_display_get_default()) return nullptr;
    return gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
}

// MIME types that gdk-pixbuf has a loader for.
std::vector<std::string> loadable_types() {
    std::vector<std::string> out;
    GSList* formats = gdk_pixbuf_get_formats();
    for (GSList* f = formats; f; f = f->next) {
        gchar** types = gdk_pixbuf_format_get_mime_types(static_cast<GdkPixbufFormat*>(f->data));
        for (gchar** t = types; t && *t; ++t) out.emplace_back(*t);
        g_strfreev(types);
    }
    g_slist_free(formats);
    return out;
}

// The target to read: image/png when offered, else the first offered type
// that a pixbuf loader reads.
std::optional<std::string> pick_target(const GdkAtom* targets, gint count) {
    std::vector<std::string> offered;
    for (gint i = 0; targets && i < count; ++i) {
        gchar* name = gdk_atom_name(targets[i]);
        if (name) offered.emplace_back(name);
        g_free(name);
    }
    for (const auto& t : offered)
        if (t == "image/png") return t;
    const auto loadable = loadable_types();
    for (const auto& t : offered)
        for (const auto& l : loadable)
            if (g_ascii_strcasecmp(t.c_str(), l.c_str()) == 0) return t;
    return std::nullopt;
}

struct SizeCheck {
    bool too_big = false;
};

void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
    auto* check = static_cast<SizeCheck*>(data);
    if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) * 4 > kMaxDecodedBytes) {
        check->too_big = true;
        // A size of zero tells the loader to allocate nothing and stop.
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

GdkPixbuf* decode(const std::string& type, const guchar* bytes, gsize length) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_mime_type(type.c_str(), nullptr);
    if (!loader) loader = gdk_pixbuf_loader_new();
    SizeCheck check;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &check);
    // Written in pieces so that the size is known before most of the data
    // is decoded.
    constexpr gsize kChunk = 64 * 1024;
    bool ok = true;
    for (gsize at = 0; ok && at < length && !check.too_big; at += kChunk)
        ok = gdk_pixbuf_loader_write(loader, bytes + at, std::min(kChunk, length - at), nullptr);
    gboolean closed = gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = nullptr;
    if (ok && closed && !check.too_big) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf) g_object_ref(pixbuf);
    }
    g_object_unref(loader);
    return pixbuf;
}

std::optional<image::RgbaImage> to_rgba(GdkPixbuf* pixbuf) {
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    if (w <= 0 || h <= 0 || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || (channels != 3 && channels != 4))
        return std::nullopt;
    const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
    image::RgbaImage out{uint32_t(w), uint32_t(h)};
    for (int y = 0; y < h; ++y) {
        const guchar* s = src + size_t(y) * size_t(stride);
        uint8_t* d = out.row(uint32_t(y));
        if (channels == 4) {
            std::memcpy(d, s, size_t(w) * 4);
        } else {
            for (int x = 0; x < w; ++x, s += 3, d += 4) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 255;
            }
        }
    }
    return out;
}

// A read waiting for the clipboard's owner.
struct PendingRead {
    ClipboardImageDone done;
    std::string type;
};

void on_contents(GtkClipboard*, GtkSelectionData* data, gpointer user) {
    std::unique_ptr<PendingRead> pending(static_cast<PendingRead*>(user));
    gint length = 0;
    const guchar* bytes = data ? gtk_selection_data_get_data_with_length(data, &length) : nullptr;
    if (!bytes || length <= 0) return pending->done(std::optional<ClipboardImageFile>());
    pending->done(std::optional(ClipboardImageFile{std::move(pending->type), {bytes, bytes + length}}));
}

void on_targets(GtkClipboard* cb, GdkAtom* targets, gint count, gpointer user) {
    std::unique_ptr<PendingRead> pending(static_cast<PendingRead*>(user));
    auto target = pick_target(targets, count);
    if (!target) return pending->done(std::optional<ClipboardImageFile>());
    pending->type = *target;
    gtk_clipboard_request_contents(cb, gdk_atom_intern(target->c_str(), FALSE), on_contents, pending.release());
}

// How long a request may hold the main thread waiting for a promised file
// (it is being encoded on other threads; only a fault makes it take longer).
constexpr std::chrono::seconds kPromiseWait{5};

// The PNG file the clipboard holds while this program owns it: there, or
// promised.
struct HeldPng {
    PngFile bytes;
    std::shared_ptr<PromisedPng> promised;

    PngFile file() const { return bytes ? bytes : promised->wait(kPromiseWait); }
};

// The HeldPng that owns the clipboard now and its file, for other threads.
std::mutex served_mutex;
PngFile served;
std::shared_ptr<PromisedPng> served_promise;
const HeldPng* served_by = nullptr;

GdkAtom png_atom() { return gdk_atom_intern_static_string("image/png"); }

// image/png is served as it is; any other image type is written from the
// pixels decoded for that one request.
void serve_png(GtkClipboard*, GtkSelectionData* data, guint, gpointer held) {
    const PngFile file = static_cast<HeldPng*>(held)->file();
    if (!file) return;  // the promised file did not come: the request is refused
    const auto& png = *file;
    if (gtk_selection_data_get_target(data) == png_atom()) {
        gtk_selection_data_set(data, png_atom(), 8, png.data(), gint(png.size()));
        return;
    }
    GdkPixbuf* pixbuf = decode("image/png", png.data(), png.size());
    if (!pixbuf) return;
    gtk_selection_data_set_pixbuf(data, pixbuf);
    g_object_unref(pixbuf);
}

void release_png(GtkClipboard*, gpointer data) {
    auto* held = static_cast<HeldPng*>(data);
    {
        std::lock_guard lock(served_mutex);
        if (served_by == held) {
            served.reset();
            served_promise.reset();
            served_by = nullptr;
        }
    }
    delete held;
}

}  // namespace

void request_clipboard_image(ClipboardImageDone done) {
    GtkClipboard* cb = clipboard();
    if (!cb) return done(error(kClipboardNotSupported));
    // The owner answers through the main loop, which goes on meanwhile: a
    // large image comes in many pieces.
    gtk_clipboard_request_targets(cb, on_targets, new PendingRead{std::move(done), {}});
}

std::optional<image::RgbaImage> decode_clipboard_image(const ClipboardImageFile& file) {
    GdkPixbuf* pixbuf = decode(file.type, file.bytes.data(), file.bytes.size());
    if (!pixbuf) return std::nullopt;
    auto out = to_rgba(pixbuf);
    g_object_unref(pixbuf);
    return out;
}

Status write_clipboard_png(std::vector<uint8_t> png) {
    return write_clipboard_png_file(std::make_shared<const std::vector<uint8_t>>(std::move(png)));
}

PngFile clipboard_png_served() {
    std::lock_guard lock(served_mutex);
    if (served_promise) return served_promise->ready();
    return served;
}

void PromisedPng::fulfil(PngFile file) {
    {
        std::lock_guard lock(mutex_);
        if (done_) return;
        done_ = true;
        // A file the clipboard cannot carry is refused as if it had not come.
        if (file && !file->empty() && file->size() <= size_t(G_MAXINT)) file_ = std::move(file);
    }
    settled_.notify_all();
}

PngFile PromisedPng::wait(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    settled_.wait_for(lock, limit, [this] { return done_; });
    return file_;
}

PngFile PromisedPng::ready() const {
    std::lock_guard lock(mutex_);
    return file_;
}

namespace {

// Takes the clipboard with `held`, offered as image/png and every other
// image type GTK can write.
Status own_clipboard(std::unique_ptr<HeldPng> held) {
    GtkClipboard* cb = clipboard();
    if (!cb) return error(kClipboardNotSupported);
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_image_targets(list, 0, TRUE);
    gint n_targets = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &n_targets);
    gtk_target_list_unref(list);
    HeldPng* raw = held.get();
    const gboolean owned =
        gtk_clipboard_set_with_data(cb, targets, guint(n_targets), serve_png, release_png, raw);
    gtk_target_table_free(targets, n_targets);
    if (!owned)
        return error("Unknown error while interacting with the clipboard: "
                     "the X server did not give this program the clipboard");
    held.release();  // release_png deletes it
    {
        std::lock_guard lock(served_mutex);
        served = raw->bytes;
        served_promise = raw->promised;
        served_by = raw;
    }
    // A clipboard manager may keep the image after the program exits: the
    // PNG, which it needs no conversion for.
    GtkTargetEntry stored{const_cast<gchar*>("image/png"), 0, 0};
    gtk_clipboard_set_can_store(cb, &stored, 1);
    return {};
}

}  // namespace

Status write_clipboard_png_file(PngFile png) {
    if (!png || png->empty() || png->size() > size_t(G_MAXINT)) return error("Failed to construct image buffer");
    return own_clipboard(std::make_unique<HeldPng>(HeldPng{std::move(png), nullptr}));
}

Status write_clipboard_promised_png(std::shared_ptr<PromisedPng> png) {
    if (!png) return error("Failed to construct image buffer");
    return own_clipboard(std::make_unique<HeldPng>(HeldPng{nullptr, std::move(png)}));
}

}  // namespace orvanta::platform
