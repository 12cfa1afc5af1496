// The colours a page gives the native layer: the CSS forms it writes, and
// anything else refused rather than painted as some colour.
#include <string>

#include <gtest/gtest.h>

#include "framework/core.hpp"

using orvanta::framework::parse_css_colour;

TEST(LayerColour, ReadsTheFormsThePagesWrite) {
    struct Case {
        std::string text;
        double r, g, b, a;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"#fff", 1, 1, 1, 1},
             {"#4af", 0x44 / 255.0, 0xaa / 255.0, 1, 1},
             {"#0c0804", 0x0c / 255.0, 0x08 / 255.0, 0x04 / 255.0, 1},
             {"rgb(13, 13, 13)", 13 / 255.0, 13 / 255.0, 13 / 255.0, 1},
             {"rgba(0,0,0,0.5)", 0, 0, 0, 0.5},
             {"rgba(300, -4, 0, 2)", 1, 0, 0, 1},
         }) {
        double rgba[4] = {-1, -1, -1, -1};
        ASSERT_TRUE(parse_css_colour(c.text, rgba)) << c.text;
        EXPECT_DOUBLE_EQ(rgba[0], c.r) << c.text;
        EXPECT_DOUBLE_EQ(rgba[1], c.g) << c.text;
        EXPECT_DOUBLE_EQ(rgba[2], c.b) << c.text;
        EXPECT_DOUBLE_EQ(rgba[3], c.a) << c.text;
    }
}

TEST(LayerColour, RefusesEverythingElse) {
    for (const char* text : {"", "red", "#ff", "#ggg", "#12345", "rgb(1, 2)", "rgb(1, 2, 3, 4)", "rgba(1, 2, 3)",
                             "rgb(1, 2, 3", "rgb(a, b, c)", "rgb(1 2 3)", "rgb(1, 2, 3x)", "hsl(0, 0%, 0%)"}) {
        double rgba[4] = {0, 0, 0, 0};
        EXPECT_FALSE(parse_css_colour(text, rgba)) << text;
    }
}
