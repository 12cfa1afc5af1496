// Clipboard images through GTK, exchanged with another X client (xclip).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/child_process.hpp"
#include "platform/clipboard.hpp"
#include "platform/x_test_support.hpp"

namespace orvanta::platform {
namespace {

namespace fs = std::filesystem;
using test::BackgroundChild;
using test::run_child;

// The clipboard's image, the loop running until the owner has answered;
// reading itself never fails with a display.
std::optional<image::RgbaImage> read_image() {
    std::optional<Result<std::optional<ClipboardImageFile>>> read;
    request_clipboard_image([&read](auto answer) { read = std::move(answer); });
    while (!read) g_main_context_iteration(nullptr, TRUE);
    EXPECT_TRUE(*read) << read->error();
    return *read && **read ? decode_clipboard_image(***read) : std::nullopt;
}

void pump_gtk() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

image::RgbaImage sample(uint32_t w, uint32_t h) {
    image::RgbaImage img(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = img.row(y) + x * 4;
            p[0] = uint8_t(x * 40);
            p[1] = uint8_t(y * 60);
            p[2] = uint8_t(200 - x * 10);
            p[3] = uint8_t(x == 0 ? 255 : 60 + x * 30);  // some translucent pixels
        }
    return img;
}

GdkPixbuf* to_pixbuf(const image::RgbaImage& img) {
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, int(img.width), int(img.height));
    for (uint32_t y = 0; y < img.height; ++y)
        std::memcpy(gdk_pixbuf_get_pixels(pb) + size_t(y) * size_t(gdk_pixbuf_get_rowstride(pb)), img.row(y),
                    img.stride());
    return pb;
}

// Decodes PNG or BMP bytes back into RGBA (opaque when there is no alpha).
std::optional<image::RgbaImage> decode(const std::string& bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) &&
              gdk_pixbuf_loader_close(loader, nullptr);
    std::optional<image::RgbaImage> out;
    if (GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) {
        const int n = gdk_pixbuf_get_n_channels(pb);
        image::RgbaImage img(uint32_t(gdk_pixbuf_get_width(pb)), uint32_t(gdk_pixbuf_get_height(pb)));
        for (uint32_t y = 0; y < img.height; ++y)
            for (uint32_t x = 0; x < img.width; ++x) {
                const guchar* s =
                    gdk_pixbuf_get_pixels(pb) + size_t(y) * size_t(gdk_pixbuf_get_rowstride(pb)) + x * size_t(n);
                uint8_t* d = img.row(y) + x * 4;
                d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = n == 4 ? s[3] : 255;
            }
        out = std::move(img);
    }
    g_object_unref(loader);
    return out;
}

std::string encode(const image::RgbaImage& img, const char* type) {
    GdkPixbuf* pb = to_pixbuf(img);
    gchar* buf = nullptr;
    gsize len = 0;
    gdk_pixbuf_save_to_buffer(pb, &buf, &len, type, nullptr, nullptr);
    std::string out(buf, len);
    g_free(buf);
    g_object_unref(pb);
    return out;
}

// A grey PNG of 1-bit pixels: tiny as a file, huge once decoded to RGBA.
std::string huge_png(uint32_t w, uint32_t h) {
    auto be32 = [](std::string& s, uint32_t v) {
        for (int i = 3; i >= 0; --i) s.push_back(char((v >> (i * 8)) & 0xFF));
    };
    auto chunk = [&](std::string& png, const char* type, const std::string& data) {
        be32(png, uint32_t(data.size()));
        std::string body = std::string(type, 4) + data;
        png += body;
        be32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    std::string ihdr;
    be32(ihdr, w);
    be32(ihdr, h);
    ihdr += std::string("\x01\x00\x00\x00\x00", 5);  // depth 1, grey, deflate, no filter, no interlace
    std::string raw(size_t(w / 8 + 1) * h, '\0');
    uLongf len = compressBound(uLong(raw.size()));
    std::string z(len, '\0');
    compress2(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.data()),
              uLong(raw.size()), 1);
    z.resize(len);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return png;
}

class ClipboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

    void SetUp() override { dir_ = fs::temp_directory_path() / ("orvanta-clip-" + std::to_string(getpid())); fs::create_directories(dir_); }
    void TearDown() override { fs::remove_all(dir_); }

    std::string file(const std::string& name, const std::string& bytes) {
        fs::path p = dir_ / name;
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return p.string();
    }

    // Has xclip offer the file as `type` and waits until it owns the clipboard.
    std::unique_ptr<BackgroundChild> offer(const std::string& path, const std::string& type) {
        Atom clipboard = x_.atom("CLIPBOARD");
        Window before = XGetSelectionOwner(x_.d(), clipboard);
        auto child = std::make_unique<BackgroundChild>(std::vector<std::string>{
            "xclip", "-quiet", "-selection", "clipboard", "-t", type, "-i", path});
        EXPECT_TRUE(child->started());
        EXPECT_TRUE(test::wait_until([&] {
            pump_gtk();
            Window now = XGetSelectionOwner(x_.d(), clipboard);
            return now != None && now != before;
        }));
        return child;
    }

    test::XClient x_;
    fs::path dir_;
};

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

TEST_F(ClipboardTest, PngWrittenHereIsReadByAnotherClientInEveryImageType) {
    image::RgbaImage img = sample(7, 5);
    for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;  // BMP has no alpha
    const std::string png = encode(img, "png");
    ASSERT_TRUE(write_clipboard_png(bytes_of(png)));

    auto targets = run_child({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"}, test::Stdin::null, pump_gtk);
    EXPECT_NE(targets.out.find("image/png"), std::string::npos) << targets.out;
    EXPECT_NE(targets.out.find("image/bmp"), std::string::npos) << targets.out;

    // image/png is the very file; another type is written from its pixels.
    auto as_png = run_child({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}, test::Stdin::null, pump_gtk);
    ASSERT_EQ(as_png.status, 0) << as_png.err;
    EXPECT_EQ(as_png.out, png);
    auto as_bmp = run_child({"xclip", "-selection", "clipboard", "-t", "image/bmp", "-o"}, test::Stdin::null, pump_gtk);
    ASSERT_EQ(as_bmp.status, 0) << as_bmp.err;
    ASSERT_EQ(as_bmp.out.substr(0, 2), "BM");
    auto back = decode(as_bmp.out);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 7u);
    EXPECT_EQ(back->height, 5u);
    EXPECT_EQ(back->pixels, img.pixels);

    // This program reads its own clipboard too, translucent pixels included.
    const image::RgbaImage translucent = sample(6, 2);
    ASSERT_TRUE(write_clipboard_png(bytes_of(encode(translucent, "png"))));
    auto own = read_image();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->pixels, translucent.pixels);
}

// What the program serves is known until another client takes the
// clipboard, and the file written last replaces the one before.
TEST_F(ClipboardTest, TheFileServedIsKnownUntilAnotherClientTakesTheClipboard) {
    auto first = std::make_shared<const std::vector<uint8_t>>(bytes_of(encode(sample(4, 3), "png")));
    auto second = std::make_shared<const std::vector<uint8_t>>(bytes_of(encode(sample(3, 4), "png")));
    ASSERT_TRUE(write_clipboard_png_file(first));
    EXPECT_EQ(clipboard_png_served(), first);
    ASSERT_TRUE(write_clipboard_png_file(second));
    EXPECT_EQ(clipboard_png_served(), second);
    auto served = run_child({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}, test::Stdin::null, pump_gtk);
    EXPECT_EQ(served.out, std::string(second->begin(), second->end()));

    auto xclip = offer(file("note.txt", "taken"), "UTF8_STRING");
    // Told on GTK's own connection, a moment after the owner changed.
    EXPECT_TRUE(test::wait_until([] {
        pump_gtk();
        return clipboard_png_served() == nullptr;
    })) << "the program still takes the clipboard for its own";
}

// A PNG promised to the clipboard before it is made: a paste that reaches
// the program first is answered with the file once it is there; one for a
// promise that fails is refused. The paste is on the server before the file
// is handed over, so the early request is always what is tested.
TEST_F(ClipboardTest, APasteBeforeThePromisedFileIsThereGetsTheFileOnceItIs) {
    Window requestor = XCreateSimpleWindow(x_.d(), x_.root(), 0, 0, 1, 1, 0, 0, 0);
    const Atom pasted = x_.atom("ORVANTA_TEST_PASTED");
    // Sends the paste, hands `file` to the promise on another thread a moment
    // later, and answers what the paste got (nothing when it was refused).
    auto paste_while_made = [&](PromisedPng& promised, PngFile file) -> std::optional<std::string> {
        XDeleteProperty(x_.d(), requestor, pasted);
        XConvertSelection(x_.d(), x_.atom("CLIPBOARD"), x_.atom("image/png"), pasted, requestor, CurrentTime);
        XSync(x_.d(), False);
        std::thread maker([&promised, file] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            promised.fulfil(file);
        });
        XEvent ev{};
        bool answered = test::wait_until([&] {
            pump_gtk();
            return XCheckTypedWindowEvent(x_.d(), requestor, SelectionNotify, &ev) != 0;
        });
        maker.join();
        EXPECT_TRUE(answered);
        if (!answered || ev.xselection.property == None) return std::nullopt;
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(x_.d(), requestor, pasted, 0, 0x7fffffff, True, AnyPropertyType, &type, &format, &n,
                           &after, &data);
        std::string out(reinterpret_cast<char*>(data), n);
        if (data) XFree(data);
        EXPECT_EQ(type, x_.atom("image/png"));
        return out;
    };

    auto file = std::make_shared<const std::vector<uint8_t>>(bytes_of(encode(sample(9, 7), "png")));
    auto promised = std::make_shared<PromisedPng>();
    ASSERT_TRUE(write_clipboard_promised_png(promised));
    EXPECT_EQ(clipboard_png_served(), nullptr) << "nothing is served before the file is there";
    auto got = paste_while_made(*promised, file);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, std::string(file->begin(), file->end()));
    EXPECT_EQ(clipboard_png_served(), file);
    // Later pastes get it at once.
    auto again = run_child({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}, test::Stdin::null, pump_gtk);
    EXPECT_EQ(again.out, std::string(file->begin(), file->end()));

    auto failed = std::make_shared<PromisedPng>();
    ASSERT_TRUE(write_clipboard_promised_png(failed));
    EXPECT_FALSE(paste_while_made(*failed, nullptr)) << "a promise that failed serves nothing";
    EXPECT_EQ(clipboard_png_served(), nullptr);
    XDestroyWindow(x_.d(), requestor);
}

TEST_F(ClipboardTest, PngPutThereByAnotherClientIsRead) {
    const image::RgbaImage img = sample(6, 4);
    auto xclip = offer(file("in.png", encode(img, "png")), "image/png");
    auto got = read_image();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->width, 6u);
    EXPECT_EQ(got->height, 4u);
    EXPECT_EQ(got->pixels, img.pixels);
}

TEST_F(ClipboardTest, OtherImageTypesAreDecodedToo) {
    image::RgbaImage img = sample(5, 3);
    for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;  // BMP has no alpha
    auto xclip = offer(file("in.bmp", encode(img, "bmp")), "image/bmp");
    auto got = read_image();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->width, 5u);
    EXPECT_EQ(got->pixels, img.pixels);
}

TEST_F(ClipboardTest, TextOnlyClipboardHasNoImage) {
    auto xclip = offer(file("note.txt", "just some text"), "UTF8_STRING");
    EXPECT_FALSE(read_image());
}

TEST_F(ClipboardTest, ImageOverTheDecodeLimitIsRefused) {
    // 16384 x 8193 x 4 bytes is just over 512 MiB.
    auto xclip = offer(file("huge.png", huge_png(16384, 8193)), "image/png");
    EXPECT_FALSE(read_image());
}

TEST_F(ClipboardTest, UndecodableImageDataIsNoImage) {
    auto xclip = offer(file("broken.png", "\x89PNG\r\n\x1a\n not really"), "image/png");
    EXPECT_FALSE(read_image());
}

TEST_F(ClipboardTest, EmptyFileIsNotWritten) {
    auto st = write_clipboard_png({});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), "Failed to construct image buffer");
}

}  // namespace
}  // namespace orvanta::platform
