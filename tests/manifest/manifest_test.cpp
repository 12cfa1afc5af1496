// The manifest: the window "main", the permission grant and the asset table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "framework/core.hpp"
#include "manifest/app_manifest.hpp"
#include "manifest/embedded_assets.hpp"

using namespace orvanta;

TEST(Manifest, MainWindow) {
    auto ctx = manifest::build_app_context();
    // Asserted rather than expected, because the lines below dereference the context.
    ASSERT_TRUE(ctx);
    // This context lists one window. The other two labels the grant accepts, "capture" and
    // "scroll-banner", are not part of it.
    ASSERT_EQ(ctx->windows.size(), 1u);
    auto& main = ctx->windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.title, "Orvanta");
    EXPECT_EQ(main.width, 210);
    EXPECT_EQ(main.height, 900);
    EXPECT_EQ(main.min_width, 8);
    EXPECT_EQ(main.max_width, 700);
    EXPECT_FALSE(main.visible);
    EXPECT_FALSE(main.decorations);
    EXPECT_EQ(ctx->version.to_string(), "0.11.19");
    // 4096 bytes are 1024 pixels of four bytes, as in a 32x32 icon.
    EXPECT_EQ(ctx->default_icon_rgba.size(), 4096u);
    EXPECT_EQ(ctx->updater.pubkey.size(), 152u);
    ASSERT_EQ(ctx->updater.endpoints.size(), 1u);
    EXPECT_TRUE(ctx->updater.endpoints[0].starts_with("https://"));
    EXPECT_TRUE(ctx->updater.endpoints[0].ends_with("/latest.json"));
}

TEST(Manifest, GrantAllowsTheThreeWindowsAndNothingElse) {
    auto grant = manifest::capability_grant();
    // The grant maps a command to its list of grants, so this counts commands. Adding or removing
    // one means changing the number here.
    EXPECT_EQ(grant.size(), 125u);
    for (auto* label : {"main", "capture", "scroll-banner"}) {
        // The last argument tells a local page (true) from a remote one (false); the same command
        // and label must flip with it.
        EXPECT_TRUE(framework::grant_allows(grant, "plugin:store|get", label, true)) << label;
        EXPECT_TRUE(framework::grant_allows(grant, "plugin:event|listen", label, true)) << label;
        // Remote pages get nothing.
        EXPECT_FALSE(framework::grant_allows(grant, "plugin:store|get", label, false)) << label;
    }
    // Labels must match in full and in case: "Main" is refused although "main" is allowed. Every
    // granted command is tried, so one loose entry is enough to fail.
    for (auto* label : {"rb-top", "rb-bottom", "rb-left", "rb-right", "Main", "other"}) {
        for (auto& [command, grants] : grant) EXPECT_FALSE(framework::grant_allows(grant, command, label, true));
    }
    // Command names match whole, not by prefix: "plugin:store|get" is granted,
    // "plugin:store|get_store" is not.
    for (auto* refused : {"plugin:store|get_store", "plugin:store|values", "plugin:store|reload",
                          "plugin:dialog|message", "plugin:dialog|confirm", "plugin:global-shortcut|register",
                          "plugin:window|set_decorations", "plugin:window|set_fullscreen", "path_exists"}) {
        EXPECT_FALSE(framework::grant_allows(grant, refused, "main", true)) << refused;
    }
    // These commands each carry two grants in their list. at() throws if the command is missing,
    // which also fails the test.
    for (auto* twice : {"plugin:app|version", "plugin:window|current_monitor", "plugin:window|inner_size",
                        "plugin:window|is_always_on_top", "plugin:window|outer_size"})
        EXPECT_EQ(grant.at(twice).size(), 2u) << twice;
    // The native frozen screen belongs to the capture window alone.
    for (auto* command :
         {"plugin:window|layer_image_size", "plugin:window|paint_layer", "plugin:window|layer_image_png"}) {
        EXPECT_TRUE(framework::grant_allows(grant, command, "capture", true)) << command;
        EXPECT_FALSE(framework::grant_allows(grant, command, "main", true)) << command;
        EXPECT_FALSE(framework::grant_allows(grant, command, "scroll-banner", true)) << command;
    }
}

TEST(Manifest, AssetTableHoldsEveryFileOfTheBuild) {
    auto assets = manifest::embedded_assets();
    // The directory is read when the test runs, while the table was built into the program, so a
    // changed dist without a rebuilt table shows up as differing keys.
    std::filesystem::path dist = ORVANTA_SOURCE_DIR "/dist";
    std::set<std::string> files;
    // Keys start with a slash and use forward slashes on all platforms: dist/a/b.js becomes
    // "/a/b.js". Directories themselves are skipped.
    for (auto& entry : std::filesystem::recursive_directory_iterator(dist))
        if (entry.is_regular_file()) files.insert("/" + std::filesystem::relative(entry.path(), dist).generic_string());
    std::set<std::string> keys;
    for (auto& a : assets) keys.insert(std::string(a.path));
    EXPECT_EQ(keys, files);
    // Pinned apart from the comparison above, which would also hold if a file were added to both
    // sides.
    EXPECT_EQ(keys.size(), 4u) << "index.html, favicon.png, one script, one style sheet";
    EXPECT_TRUE(keys.count("/index.html"));
    EXPECT_TRUE(keys.count("/favicon.png"));
    for (auto& a : assets) {
        // Text files must name their charset in the MIME type; other files, such as the icon, are
        // not checked for it.
        if (a.path.ends_with(".html") || a.path.ends_with(".js") || a.path.ends_with(".css")) {
            EXPECT_TRUE(a.mime.find("charset=utf-8") != std::string_view::npos) << a.path;
        }
    }
}
