// What the application manifest hands the framework: product data, the
// windows it creates by itself, plugin settings, the permission grant and the
// embedded front end.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/semver.hpp"

namespace orvanta::framework {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Everything a window can be built with; sizes and positions in logical points.
struct WindowConfig {
    std::string label;
    std::string url = "index.html";  // app-relative page, query allowed
    std::string title = "Orvanta";
    double width = 800;
    double height = 600;
    std::optional<double> x, y;
    std::optional<double> min_width, max_width;
    bool visible = true;
    bool decorations = true;
    bool resizable = true;
    bool always_on_top = false;
    bool fullscreen = false;
    bool focused = true;
    bool drag_drop_enabled = true;
    std::optional<Rgba> background;
    // Escape closes the window (a close request) when its page does not
    // answer within a moment: every page shares one web process, and a busy
    // one must not leave a window on screen that nothing can close.
    bool escape_closes_when_page_hangs = false;
    // The window can paint a native layer over its page (Window::paint_layer).
    bool native_layer = false;
    // A visible window is mapped only once its page has loaded (or after a
    // moment). Every page shares one web process, and GTK, drawing a mapped
    // view, waits in the main thread for that process to paint it (half a
    // second at most, each time): several new windows mapped at once while
    // the process loads their pages held the main thread for seconds.
    bool shown_once_loaded = false;
};

struct UpdaterConfig {
    std::vector<std::string> endpoints;
    std::string pubkey;  // base64 of a minisign public key file
    std::string windows_install_mode;
};

// Who may call a framework command: pages of the app's own assets in windows
// with these labels.
struct CommandGrant {
    std::vector<std::string> windows;
    bool local_only = true;
};

using CapabilityGrant = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

// One file of the front-end build, Brotli-compressed, under its path key
// ("/index.html", "/assets/...").
struct EmbeddedAsset {
    std::string_view path;
    std::string_view mime;
    std::span<const uint8_t> brotli;
};

struct PackageInfo {
    std::string product_name;
    Version version;
    std::string crate_name;
    std::string authors;
    std::string description;
};

struct AppContext {
    std::string product_name;
    Version version;
    std::string identifier;
    PackageInfo package;
    std::string frontend_dist;
    std::string dev_url;
    std::vector<WindowConfig> windows;
    std::vector<std::string> bundle_icons;
    std::vector<uint8_t> default_icon_rgba;  // 32 x 32 RGBA
    uint32_t default_icon_size = 32;
    UpdaterConfig updater;
    CapabilityGrant grant;
    std::span<const EmbeddedAsset> assets;
};

}  // namespace orvanta::framework
