#include <gtest/gtest.h>

#include <glib.h>

#include <fstream>

#include "framework/web_renderer.hpp"
#include "temp_folder.hpp"

using orvanta::framework::choose_web_renderer;
using orvanta::framework::lacks_render_node;
namespace fs = std::filesystem;

namespace {
constexpr const char* kVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";

// A stand-in for /dev/dri holding the given entries.
fs::path dri_with(std::initializer_list<const char*> names) {
    fs::path dir = orvanta::test_support::process_temp_folder("orvanta-dri-");
    // Ordinary one-byte files serve as entries, so the outcome here turns on their names. The
    // temporary stream closes each file at the end of its statement.
    for (auto* name : names) std::ofstream(dir / name).put('\n');
    return dir;
}
}  // namespace

TEST(WebRenderer, RenderNodeDecidesSoftware) {
    EXPECT_TRUE(lacks_render_node(dri_with({})));
    EXPECT_TRUE(lacks_render_node(dri_with({"card0", "by-path"})));  // display only, no GPU for rendering
    EXPECT_TRUE(lacks_render_node("/nonexistent/orvanta-dri"));
    EXPECT_FALSE(lacks_render_node(dri_with({"card0", "renderD128"})));
}

TEST(WebRenderer, ChoosesSharedMemoryOnlyWithoutGpuAndUnlessAlreadyChosen) {
    // A value inherited from the environment would count as a choice already made, and the later
    // call that expects true would return false.
    g_unsetenv(kVariable);
    EXPECT_FALSE(choose_web_renderer(dri_with({"renderD128"})));
    EXPECT_EQ(g_getenv(kVariable), nullptr);

    EXPECT_TRUE(choose_web_renderer(dri_with({})));
    EXPECT_STREQ(g_getenv(kVariable), "1");

    // The user's own choice stands, whatever the machine.
    g_setenv(kVariable, "0", TRUE);
    EXPECT_FALSE(choose_web_renderer(dri_with({})));
    EXPECT_STREQ(g_getenv(kVariable), "0");
    g_unsetenv(kVariable);
}
