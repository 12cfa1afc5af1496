// A window built to be shown once its page has loaded stays unmapped until
// the load has finished (GTK would otherwise wait in the main thread for the
// web process to paint it), then maps and reports one Shown event; hidden
// before that, it stays hidden.
#include <gtest/gtest.h>

#include <string>

#include "page_app.hpp"

using namespace page_app;
namespace fw = orvanta::framework;

namespace {

// What the test saw of one window: whether its page had finished loading
// when the window was mapped, and how many Shown events came.
struct Seen {
    bool loaded = false;
    bool mapped_before_load = false;
    bool mapped = false;
    int shown = 0;
};

class ShownOnceLoaded : public ::testing::Test {
protected:
    static void SetUpTestSuite() { build({}, {}); }

    // Builds "one" with the test page, shown once loaded, and watches it.
    void open(bool hide_at_once) {
        fw::WindowConfig config;
        config.label = "one";
        config.width = 300;
        config.height = 200;
        config.x = 60;
        config.y = 60;
        config.shown_once_loaded = true;
        auto window = fw::WindowBuilder(config).build();
        ASSERT_TRUE(window) << window.error();
        // Connected after the framework's own handlers, so each sees the
        // framework's work for the same signal done.
        g_signal_connect(web_view("one"), "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer seen) {
                             if (event == WEBKIT_LOAD_FINISHED) static_cast<Seen*>(seen)->loaded = true;
                         }),
                         &seen_);
        // The framework maps the window from its own handler of the load's
        // end, so at the mapping the view must have stopped loading.
        g_signal_connect(gtk_window("one"), "map", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                             auto* seen = static_cast<Seen*>(data);
                             seen->mapped = true;
                             if (webkit_web_view_is_loading(WEBKIT_WEB_VIEW(web_view("one"))))
                                 seen->mapped_before_load = true;
                         }),
                         &seen_);
        ASSERT_TRUE(window->on_event([this](const fw::WindowEvent& e) {
            if (e.kind == fw::WindowEvent::Kind::Shown) seen_.shown++;
        }));
        if (hide_at_once) ASSERT_TRUE(window->hide());
    }

    void TearDown() override {
        (void)fw::Window("one").destroy();
        pump_until([] { return !fw::Window("one").exists(); }, 10);
    }

    Seen seen_;
};

}  // namespace

TEST_F(ShownOnceLoaded, MapsOnlyOnceItsPageHasLoadedAndSaysSoOnce) {
    open(false);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(gtk_window("one")))) << "mapped before its page loaded";
    ASSERT_TRUE(pump_until([&] { return seen_.shown > 0; }, 30)) << "never shown";
    EXPECT_TRUE(seen_.loaded);
    EXPECT_FALSE(seen_.mapped_before_load);
    pump_pending();
    EXPECT_EQ(seen_.shown, 1);
}

TEST_F(ShownOnceLoaded, HiddenBeforeItsPageHasLoadedItStaysHidden) {
    open(true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pump_until([&] { return seen_.loaded; }, 30)) << "the page never loaded";
    pump_pending();
    EXPECT_FALSE(seen_.mapped) << "a hidden window was shown when its page loaded";
    EXPECT_EQ(seen_.shown, 0);
    // Shown by the program afterwards, it maps as any window does.
    ASSERT_TRUE(fw::Window("one").show());
    EXPECT_TRUE(pump_until([&] { return seen_.shown == 1; }, 30));
}
