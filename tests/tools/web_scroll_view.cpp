// A real WebKitGTK web view to scroll: a page holding a known tall picture,
// optionally with a `position: fixed` header (another known picture) and a
// fixed spinner that turns all the time, and one of the layouts pages use
// every day (--mode):
//   plain    the picture alone
//   shrink   the header shrinks to 3/5 of its height and changes colour once
//            the page is scrolled past 100 px (a short transition), and grows
//            back above it
//   hover    rows 32 px high over the picture take a tint under the pointer
//            (CSS :hover)
//   sidebar  a column 120 px wide at the left (a third known picture) that
//            stays where it is, over the picture; as high as the view, or
//            --sidebar <rows> high (the page showing below it)
//   inner    the picture scrolls inside an element 40 px narrower than the
//            view, whose own scroll bar (14 px, the page's colours) lies
//            inside the view; the page itself does not scroll
//   web_scroll_view <x> <y> <width> <view height> <page height> <folder>
//                   [--header <rows>] [--spinner <x> <y>] [--smooth on|off]
//                   [--mode plain|shrink|hover|sidebar|inner] [--sidebar <rows>]
//                   [--write-only]
//   web_scroll_view <width> <height> <salt> --dump <file>
// The page and its pictures are written into <folder> and loaded from there
// (--write-only: written, not shown, so other browsers can open page.html).
// Once the pictures are decoded and drawn it prints "ready <x> <y>": where the
// web view's top-left corner is on the screen (root pixels); "offset <n>" as
// the page scrolls. The page's title says as much in any browser: "ready
// <view height>", then "offset <n>". The dump form writes a picture (salt 0
// the page, 1 the header, 2 the sidebar) as "P6" PPM.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "known_page.hpp"

namespace {

GtkWidget* view = nullptr;
bool announced = false;

bool save_png(const std::string& path, int w, int h, uint32_t salt) {
    auto pixels = known_page::picture(w, h, salt);
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, FALSE, 8, w, h, w * 3, nullptr, nullptr);
    bool ok = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, "compression", "1", nullptr);
    g_object_unref(pixbuf);
    return ok;
}

// Prints where the view's corner is on the screen once it stays put (the
// window manager may still be placing the window).
gboolean announce(gpointer) {
    static int last_x = -1, last_y = -1;
    GtkWidget* top = gtk_widget_get_toplevel(view);
    int wx = 0, wy = 0, ox = 0, oy = 0;
    gtk_widget_translate_coordinates(view, top, 0, 0, &wx, &wy);
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    if (ox + wx != last_x || oy + wy != last_y) {
        last_x = ox + wx, last_y = oy + wy;
        return G_SOURCE_CONTINUE;
    }
    std::printf("ready %d %d\n", last_x, last_y);
    std::fflush(stdout);
    return G_SOURCE_REMOVE;
}

void on_title(WebKitWebView* web, GParamSpec*, gpointer) {
    const char* title = webkit_web_view_get_title(web);
    if (!title) return;
    if (!announced && std::strncmp(title, "ready", 5) == 0) {
        announced = true;
        g_timeout_add(200, announce, nullptr);
    } else if (std::strncmp(title, "offset ", 7) == 0) {
        std::printf("%s\n", title);
    }
    std::fflush(stdout);
}

// The page's markup: the picture, and what the options put over it.
std::string page_html(int w, int sidebar_h, int page_h, int header, const std::string& mode, int spin_x, int spin_y) {
    const std::string W = std::to_string(w), P = std::to_string(page_h), H = std::to_string(header);
    std::string css =
        "html,body{margin:0;padding:0;background:#fff;overflow-x:hidden}"
        "img{display:block}"
        "#header{position:fixed;left:0;top:0;z-index:2;width:" + W + "px;height:" + H + "px;overflow:hidden;"
        "background:#fff}"
        "#spinner{position:fixed;width:40px;height:40px;z-index:3;"
        "background:conic-gradient(#e11,#ee1,#1e1,#1ee,#11e,#e1e,#e11);border-radius:50%;"
        "animation:turn .7s linear infinite}"
        "@keyframes turn{to{transform:rotate(360deg)}}"
        "#content{position:relative}";
    std::string body = "<body style='padding-top:" + H + "px'>";
    std::string script;
    if (mode == "shrink") {
        css += "#header{transition:height .15s,filter .15s}"
               "#header.small{height:" + std::to_string(header * 3 / 5) + "px;filter:hue-rotate(150deg) brightness(.8)}";
        script += "addEventListener('scroll',()=>{document.getElementById('header').classList.toggle('small',"
                  "scrollY>100)});";
    } else if (mode == "hover") {
        css += "#rows{position:absolute;left:0;top:0;width:100%;height:100%;overflow:hidden}"
               ".row{height:32px}.row:hover{background:rgba(255,210,0,.45)}";
    } else if (mode == "sidebar") {
        css += "#sidebar{position:fixed;left:0;top:0;width:120px;height:100vh;overflow:hidden;z-index:2}";
    } else if (mode == "inner") {
        css += "html,body{overflow:hidden;height:100%}"
               "#scroller{position:absolute;left:0;top:0;width:" + std::to_string(w - 40) + "px;height:100vh;"
               "overflow-x:hidden;overflow-y:scroll}"
               "#scroller::-webkit-scrollbar{width:14px}"
               "#scroller::-webkit-scrollbar-track{background:#d8dde3}"
               "#scroller::-webkit-scrollbar-thumb{background:#5a6b80;border:3px solid #d8dde3}";
    }
    std::string html = "<!doctype html><html><head><meta charset=utf-8><style>" + css + "</style></head>" + body;
    if (header) html += "<div id=header><img src=header.png width=" + W + " height=" + H + "></div>";
    if (mode == "sidebar") html += "<div id=sidebar><img src=sidebar.png width=120 height=" + std::to_string(sidebar_h) + "></div>";
    std::string picture = "<img id=page src=page.png width=" + W + " height=" + P + ">";
    if (mode == "hover") {
        html += "<div id=content>" + picture + "<div id=rows>";
        for (int y = 0; y < page_h; y += 32) html += "<div class=row></div>";
        html += "</div></div>";
    } else if (mode == "inner") {
        html += "<div id=scroller>" + picture + "</div>";
        script += "document.getElementById('scroller').addEventListener('scroll',e=>{document.title='offset '+"
                  "e.target.scrollTop});";
    } else {
        html += picture;
    }
    if (spin_x >= 0)
        html += "<div id=spinner style='left:" + std::to_string(spin_x) + "px;top:" + std::to_string(spin_y) + "px'></div>";
    html +=
        "<script>" + script +
        "Promise.all([...document.images].map(i=>i.decode())).then(()=>"
        "requestAnimationFrame(()=>requestAnimationFrame(()=>{document.title='ready '+innerHeight})));"
        "addEventListener('scroll',()=>{document.title='offset '+scrollY});"
        "</script></body></html>";
    return html;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[4], "--dump") == 0)
        return known_page::dump_ppm(argv[5], std::atoi(argv[1]), std::atoi(argv[2]), uint32_t(std::atoi(argv[3])))
                   ? 0
                   : 1;
    if (argc < 7) {
        std::fprintf(stderr,
                     "usage: web_scroll_view <x> <y> <width> <view height> <page height> <folder> [--header <rows>] "
                     "[--spinner <x> <y>] [--smooth on|off] [--mode plain|shrink|hover|sidebar|inner] "
                     "[--sidebar <rows>] [--write-only]\n");
        return 2;
    }
    int x = std::atoi(argv[1]), y = std::atoi(argv[2]), w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    int page_h = std::atoi(argv[5]);
    std::string folder = argv[6];
    int header = 0, spin_x = -1, spin_y = -1, sidebar_h = h;
    bool smooth = true, write_only = false;
    std::string mode = "plain";
    for (int i = 7; i < argc; ++i) {
        if (std::strcmp(argv[i], "--header") == 0 && i + 1 < argc) header = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--spinner") == 0 && i + 2 < argc) spin_x = std::atoi(argv[++i]), spin_y = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--smooth") == 0 && i + 1 < argc) smooth = std::strcmp(argv[++i], "off") != 0;
        else if (std::strcmp(argv[i], "--mode") == 0 && i + 1 < argc) mode = argv[++i];
        else if (std::strcmp(argv[i], "--sidebar") == 0 && i + 1 < argc) sidebar_h = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--write-only") == 0) write_only = true;
    }
    if (mode != "plain" && mode != "shrink" && mode != "hover" && mode != "sidebar" && mode != "inner") {
        std::fprintf(stderr, "web_scroll_view: unknown mode %s\n", mode.c_str());
        return 2;
    }
    if (mode == "shrink" && header <= 0) {
        std::fprintf(stderr, "web_scroll_view: --mode shrink needs --header\n");
        return 2;
    }

    g_set_prgname("web_scroll_view");  // WM_CLASS "web_scroll_view", "WebScrollView"
    gdk_set_program_class("WebScrollView");
    if (!write_only) gtk_init(&argc, &argv);
    if (!save_png(folder + "/page.png", w, page_h, 0) || (header && !save_png(folder + "/header.png", w, header, 1)) ||
        (mode == "sidebar" && !save_png(folder + "/sidebar.png", 120, sidebar_h, 2)))
        return 1;
    std::string html = page_html(w, sidebar_h, page_h, header, mode, spin_x, spin_y);
    std::string page = folder + "/page.html";
    if (!g_file_set_contents(page.c_str(), html.c_str(), gssize(html.size()), nullptr)) return 1;
    if (write_only) return 0;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Web scroll view");
    gtk_window_set_default_size(GTK_WINDOW(window), w + 20, h);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_move(GTK_WINDOW(window), x, y);
    // Nothing of the page is kept: an ephemeral context writes no cache or
    // storage into the user's folders.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    view = webkit_web_view_new_with_context(context);
    g_object_unref(context);
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_enable_smooth_scrolling(settings, smooth);
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gchar* uri = g_filename_to_uri(page.c_str(), nullptr, nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    g_free(uri);
    gtk_main();
    return 0;
}
