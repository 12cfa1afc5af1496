// A window held off the screen for a grab: shows and focus requests made
// during the hold wait for its end, and a hide asked for meanwhile stands.
#include <gtest/gtest.h>

#include "support_app.hpp"

using namespace orvanta;

TEST(WindowHold, ShowsWaitForTheRelease) {
    int code = test_support::run_test_app([](framework::App& app) {
        auto main = app.window("main");
        ASSERT_TRUE(main);
        ASSERT_TRUE(main->show());
        auto shown = [&] {
            auto v = main->is_visible();
            return v && *v;
        };
        ASSERT_TRUE(shown());

        ASSERT_TRUE(main->hold_off_screen());
        EXPECT_FALSE(shown());
        // A page brings its window forward meanwhile: nothing shows yet.
        ASSERT_TRUE(main->show());
        ASSERT_TRUE(main->set_focus());
        EXPECT_FALSE(shown());
        ASSERT_TRUE(main->release_off_screen());
        EXPECT_TRUE(shown()) << "shown again at the release";

        // Hidden before the hold: it stays hidden after it.
        ASSERT_TRUE(main->hide());
        ASSERT_TRUE(main->hold_off_screen());
        ASSERT_TRUE(main->release_off_screen());
        EXPECT_FALSE(shown());

        // Shown before, hidden during the hold: the hide stands.
        ASSERT_TRUE(main->show());
        ASSERT_TRUE(main->hold_off_screen());
        ASSERT_TRUE(main->show());
        ASSERT_TRUE(main->hide());
        ASSERT_TRUE(main->release_off_screen());
        EXPECT_FALSE(shown());
    });
    EXPECT_EQ(code, 0);
}
