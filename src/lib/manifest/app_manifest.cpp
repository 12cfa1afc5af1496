/*
 * Assembles the application context from constants, the window icon, the command grant and the
 * embedded assets. The version is parsed first, and its failure is the one error reported here.
 * The grant maps each command key to the windows that may call it, by label, so the labels used
 * for windows and grants have to agree.
 */
#include "manifest/app_manifest.hpp"

#include "manifest/embedded_assets.hpp"
#include "manifest/window_icon.hpp"

namespace orvanta::manifest {

namespace {

// The maker's update server and the public half of its signing key (the
// secret half never leaves the maker). Both can be replaced at run time with
// ORVANTA_UPDATE_ENDPOINT and ORVANTA_UPDATE_PUBKEY.
constexpr const char* kUpdateEndpoint = "https://updates.orvanta.io/desktop/latest.json";
constexpr const char* kUpdatePubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRkFEOTk4REQ3NEYwNkJBQwpSV1NzYS9CMDNaalorZ3BuMFo4N0wx"
    "SEdjMjdmVmVRV1NnakVrb2UzUU5XaEMvT1Qvb013cy9EeQo=";

// The window starts hidden and without decorations, so it stays unseen until other code shows it.
// The starting width of 210 lies between the limits of 8 and 700; no height limits are set here.
framework::WindowConfig main_window() {
    framework::WindowConfig w;
    // The grant refers to this window by its label, so renaming it here alone would leave its
    // commands granted to a window that no longer exists.
    w.label = "main";
    w.url = "index.html";
    w.title = kProductName;
    w.width = 210;
    w.height = 900;
    w.min_width = 8;
    w.max_width = 700;
    w.visible = false;
    w.decorations = false;
    w.background = framework::Rgba{10, 10, 12, 255};
    return w;
}

}  // namespace

// Builds the grant in three passes: the table of plugin commands for all three windows, the layer
// commands for the capture window alone, then the repeated entries. Each pass appends, so a later
// one never replaces what an earlier one granted.
framework::CapabilityGrant capability_grant() {
    // Pages of the app's own assets in these three windows; the region
    // borders get nothing.
    const framework::CommandGrant local{{"main", "capture", "scroll-banner"}, true};
    struct Plugin {
        const char* name;
        std::vector<const char*> commands;
    };
    // Command names are unique only within their plugin: is_enabled appears under autostart, menu
    // and window, and the plugin prefix keeps the three keys apart. A new command needs an entry
    // under the right plugin to be granted to these windows.
    const Plugin plugins[] = {
        {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
                 "framework_version"}},
        {"autostart", {"disable", "enable", "is_enabled"}},
        {"dialog", {"ask", "open", "save"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                  "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                  "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                  "set_text", "text"}},
        {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                  "resolve_directory"}},
        {"process", {"exit", "restart"}},
        {"resources", {"close"}},
        {"store", {"clear", "delete", "entries", "get", "has", "keys", "length", "load", "reset", "save", "set"}},
        {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                  "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
        {"updater", {"check", "download", "download_and_install", "install"}},
        {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window", {"available_monitors", "close", "current_monitor", "cursor_position", "get_all_windows", "hide",
                    "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
                    "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                    "is_minimizable", "is_minimized", "is_resizable", "is_visible", "minimize", "monitor_from_point",
                    "outer_position", "outer_size", "primary_monitor", "scale_factor", "set_always_on_top",
                    "set_focus", "set_position", "set_resizable", "set_size", "show", "start_dragging", "theme",
                    "title", "unminimize"}},
    };
    framework::CapabilityGrant grant;
    // The key joins plugin and command, so "store" and "get" give "plugin:store|get". Indexing
    // with a new key creates its empty list, which then receives the shared grant.
    for (auto& plugin : plugins)
        for (auto* command : plugin.commands)
            grant[std::string("plugin:") + plugin.name + "|" + command].push_back(local);
    // The capture window's frozen screen, painted natively over its page.
    for (auto* command :
         {"plugin:window|layer_image_size", "plugin:window|paint_layer", "plugin:window|layer_image_png"})
        grant[command].push_back({{"capture"}, true});
    // Granted twice by two permission sets; the second grant changes nothing.
    for (auto* twice : {"plugin:app|version", "plugin:window|current_monitor", "plugin:window|inner_size",
                        "plugin:window|is_always_on_top", "plugin:window|outer_size"})
        grant[twice].push_back(local);
    // By now "plugin:app|version" holds two equal entries, while "plugin:window|paint_layer" holds
    // one, for the capture window only.
    return grant;
}

Result<framework::AppContext> build_app_context() {
    // The version can come from a build override, so it may not parse; returning here avoids
    // building a context without a valid version.
    auto version = framework::parse_version(kVersion);
    if (!version) return Error{version.error()};

    framework::AppContext ctx;
    ctx.product_name = kProductName;
    ctx.version = *version;
    ctx.identifier = kIdentifier;
    ctx.package = {kProductName, *version, "orvanta", "", ""};
    ctx.frontend_dist = "../dist";
    ctx.dev_url = "http://localhost:5173/";
    // Only the main window is configured here, although the grant also names the capture and
    // scroll-banner windows.
    ctx.windows = {main_window()};
    ctx.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                        "icons/icon.png"};
    auto icon = window_icon_rgba();
    ctx.default_icon_rgba.assign(icon.begin(), icon.end());
    // This is the side length in pixels and must match the icon data: 32 x 32 pixels of four bytes
    // make 4096 bytes.
    ctx.default_icon_size = 32;
    // These are the built-in defaults; this function does not read the environment variables that
    // can replace them.
    ctx.updater.endpoints = {kUpdateEndpoint};
    ctx.updater.pubkey = kUpdatePubkey;
    ctx.updater.windows_install_mode = "passive";
    ctx.grant = capability_grant();
    ctx.assets = embedded_assets();
    return ctx;
}

}  // namespace orvanta::manifest
