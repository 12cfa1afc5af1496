#include "framework/web_renderer.hpp"

#include <glib.h>

#include <string_view>
#include <system_error>

namespace orvanta::framework {

bool lacks_render_node(const std::filesystem::path& dri) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dri, ec), end; !ec && it != end; it.increment(ec))
        if (std::string_view(it->path().filename().native()).starts_with("renderD")) return false;
    return true;
}

namespace {
constexpr const char* kVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";
}

bool choose_web_renderer(const std::filesystem::path& dri) {
    if (g_getenv(kVariable)) return false;
    if (!lacks_render_node(dri)) return false;
    // Read by WebKit when it first makes a web view; the web processes
    // inherit it.
    g_setenv(kVariable, "1", FALSE);
    return true;
}

}  // namespace orvanta::framework
