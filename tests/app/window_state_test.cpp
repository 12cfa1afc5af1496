// The geometry file's number format and the updater log's line format.
#include <gtest/gtest.h>

#include <cmath>

#include "app/updater_log.hpp"
#include "app/window_state.hpp"

using namespace orvanta::app;

// Compares exact text: geometry numbers, the window-state JSON built from pixel values and a
// scale, and updater log lines, so a change of one character in these formats fails here.
TEST(WindowState, NumberFormat) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {100, "100.0"}, {83.5, "83.5"}, {-7, "-7.0"}, {0, "0.0"}, {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3, "0.3333333333333333"}, {NAN, "null"}, {INFINITY, "null"}, {-INFINITY, "null"},
    };
    for (auto& c : cases) EXPECT_EQ(geometry_number(c.v), c.text) << c.v;
}

TEST(WindowState, PhysicalPixelsBecomePoints) {
    EXPECT_EQ(window_state_json(200, 100, 800, 1800, 2.0), R"({"x":100.0,"y":50.0,"width":400.0,"height":900.0})");
    // Each value is divided by the last argument: -15 / 2.0 gives -7.5, so halves and signs
    // survive without rounding.
    EXPECT_EQ(window_state_json(-15, 0, 3, 1, 2.0), R"({"x":-7.5,"y":0.0,"width":1.5,"height":0.5})");
    // A scale of 0 leaves no finite quotient, so each field becomes null.
    EXPECT_EQ(window_state_json(1, 2, 3, 4, 0.0), R"({"x":null,"y":null,"width":null,"height":null})");
}

TEST(UpdaterLog, LineFormat) {
    EXPECT_EQ(updater_log_line(1700000000, "check: starting"), "[1700000000] check: starting\n");
    EXPECT_EQ(updater_log_line(5, ""), "[5] \n");
    EXPECT_EQ(updater_log_line(0, "a\nb"), "[0] a\nb\n");
}
