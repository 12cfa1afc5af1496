// What the native layer makes of a page's operations: the CSS colours it
// writes (anything else refused rather than painted as some colour), and
// whether they hide the page.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core.hpp"

using orvanta::framework::parse_css_colour;

TEST(LayerColour, ReadsTheFormsThePagesWrite) {
    // The channels are expected as fractions of 255, the alpha as written. In the short form each
    // digit is doubled, so the 4 of "#4af" becomes 0x44. Values out of range are clamped rather
    // than refused: 300 becomes 1, -4 becomes 0 and an alpha of 2 becomes 1.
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
        // -1 is outside the range of any result, so a channel the parser leaves unwritten fails
        // the comparison instead of passing as 0.
        double rgba[4] = {-1, -1, -1, -1};
        ASSERT_TRUE(parse_css_colour(c.text, rgba)) << c.text;
        EXPECT_DOUBLE_EQ(rgba[0], c.r) << c.text;
        EXPECT_DOUBLE_EQ(rgba[1], c.g) << c.text;
        EXPECT_DOUBLE_EQ(rgba[2], c.b) << c.text;
        EXPECT_DOUBLE_EQ(rgba[3], c.a) << c.text;
    }
}

TEST(LayerColour, RefusesEverythingElse) {
    // The refusals cover a wrong number of digits or arguments, an alpha given to rgb or missing
    // from rgba, a missing bracket or comma, and trailing characters after a number.
    for (const char* text : {"", "red", "#ff", "#ggg", "#12345", "rgb(1, 2)", "rgb(1, 2, 3, 4)", "rgba(1, 2, 3)",
                             "rgb(1, 2, 3", "rgb(a, b, c)", "rgb(1 2 3)", "rgb(1, 2, 3x)", "hsl(0, 0%, 0%)"}) {
        double rgba[4] = {0, 0, 0, 0};
        EXPECT_FALSE(parse_css_colour(text, rgba)) << text;
    }
}

// Layers that hide the page spare its drawing; one that leaves any of it
// showing does not.
TEST(LayerHidesPage, OnlyAnOpaqueOperationOverTheWholePage) {
    using orvanta::framework::LayerOp;
    using orvanta::framework::PaintOp;
    // The page is 800 by 600 in each case and the rectangle is x, y, width, height. An image from
    // -2 that is 810 wide reaches 808 and covers it; a fill from 1 that is 800 wide reaches 801
    // but leaves column 0 showing.
    struct Case {
        const char* what;
        LayerOp::Kind kind;
        orvanta::framework::LogicalRect rect;
        double alpha;
        bool has_image;
        bool hides;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"the image over all of it", LayerOp::Kind::Image, {0, 0, 800, 600}, 1, true, true},
             {"the image past its edges", LayerOp::Kind::Image, {-2, -2, 810, 610}, 1, true, true},
             {"the image before there is one", LayerOp::Kind::Image, {0, 0, 800, 600}, 1, false, false},
             {"an opaque fill over all of it", LayerOp::Kind::Fill, {0, 0, 800, 600}, 1, false, true},
             {"a translucent fill", LayerOp::Kind::Fill, {0, 0, 800, 600}, 0.55, false, false},
             {"a fill one pixel short", LayerOp::Kind::Fill, {0, 0, 800, 599}, 1, false, false},
             {"a fill from one pixel in", LayerOp::Kind::Fill, {1, 0, 800, 600}, 1, false, false},
             {"an outline", LayerOp::Kind::Stroke, {0, 0, 800, 600}, 1, false, false},
         }) {
        std::vector<PaintOp> ops(1);
        ops[0].kind = c.kind;
        ops[0].rect = c.rect;
        // Only the alpha is set, as the colour itself has no bearing on whether the page shows
        // through.
        ops[0].rgba[3] = c.alpha;
        EXPECT_EQ(orvanta::framework::layer_hides_page(ops, c.has_image, 800, 600), c.hides) << c.what;
    }
    // An image being present is not enough: without an operation that paints it, the page still
    // shows.
    EXPECT_FALSE(orvanta::framework::layer_hides_page({}, true, 800, 600)) << "no operations";
}
