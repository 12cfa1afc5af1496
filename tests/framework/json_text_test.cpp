// Reading outside JSON: the one nesting limit, counted without recursion.
#include <string>

#include <gtest/gtest.h>

#include "framework/json_text.hpp"

using orvanta::framework::json_depth;
using orvanta::framework::kMaxJsonDepth;
using orvanta::framework::parse_json;

namespace {

// The closers follow the openers directly, so nested(3) is "[[[]]]" and the deepest point lies in
// the middle of the text, 2 * depth bytes long.
std::string nested(size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

}  // namespace

TEST(JsonDepth, CountsArraysAndObjectsButNotStrings) {
    // In the fourth-level case the object, the array, the inner object and the empty array each
    // add one. An escaped quote does not end a string, so the brackets after it stay uncounted,
    // while in "\\" the second backslash is used up and the next quote does close. Closers with
    // nothing open leave the count at zero instead of wrapping the unsigned value, so "]]]]["
    // still gives 1.
    struct Case {
        std::string text;
        size_t depth;
    } cases[] = {
        {"1", 0},
        {"[]", 1},
        {R"({"a": [1, {"b": []}]})", 4},
        {R"(["[[[", "{{"])", 1},
        {R"(["\"[[[", "\\", [2]])", 2},
        {R"({"a\\": "]]]]"})", 1},
        {"[][][][]", 1},
        {"]]]][", 1},  // not JSON: counted all the same, the parser refuses it
    };
    for (auto& c : cases) EXPECT_EQ(json_depth(c.text), c.depth) << c.text;
    // The count stops just past the limit, however deep the text goes.
    EXPECT_EQ(json_depth(nested(1000000), 10), 11u);
}

TEST(ParseJson, AcceptsUpToTheLimitAndRefusesDeeper) {
    auto at_limit = parse_json(nested(kMaxJsonDepth));
    ASSERT_TRUE(at_limit) << at_limit.error();
    EXPECT_TRUE(at_limit->is_array());

    // The depth error wins over the syntax error: 100000 openers with no closers are also invalid
    // JSON, yet are reported as too deep. The messages spell out 512, so a change of kMaxJsonDepth
    // has to change them too.
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {nested(kMaxJsonDepth + 1), "nested deeper than 512 levels"},
        {nested(100000, '[', ']'), "nested deeper than 512 levels"},
        {std::string(100000, '['), "nested deeper than 512 levels"},
        {R"({"value": )" + std::string(60000, '[') + "1" + std::string(60000, ']') + "}",
         "nested deeper than 512 levels"},
        {"", "not valid JSON"},
        {"{\"a\": ", "not valid JSON"},
        {"[1, 2", "not valid JSON"},
    };
    for (auto& c : cases) {
        auto parsed = parse_json(c.text);
        ASSERT_FALSE(parsed) << c.text.substr(0, 40);
        EXPECT_EQ(parsed.error(), c.error) << c.text.substr(0, 40);
    }
}

// The parse builds what the library's own parser builds, repeated keys
// included (first place, last value), in objects small and large.
TEST(ParseJson, BuildsTheSameValueAsTheLibrary) {
    // The index runs to 199 but the keys wrap at 150, so k0 to k49 are written twice. Every pair
    // ends in a comma, which is valid only because "last" follows.
    std::string many = "{";
    for (int i = 0; i < 200; ++i) many += "\"k" + std::to_string(i % 150) + "\": " + std::to_string(i) + ",";
    many += "\"last\": [1, {\"x\": null}]}";
    const std::string cases[] = {
        "1",
        "\"text\"",
        "-2.5e3",
        "18446744073709551615",
        "[]",
        "{}",
        R"({"a": 1, "b": [true, false, null, {"c": "d"}], "e": {}})",
        R"({"a": 1, "b": 2, "a": 3})",
        R"([{"x": [[], [[]]], "y": {"z": {"w": -1}}}, 2])",
        R"({"\u00e9": "\ud83d\ude00", "": ""})",
        many,
    };
    for (auto& text : cases) {
        auto parsed = parse_json(text);
        ASSERT_TRUE(parsed) << text;
        auto expected = orvanta::framework::Json::parse(text);
        EXPECT_EQ(*parsed, expected) << text;
        EXPECT_EQ(parsed->dump(), expected.dump()) << text << ": the order of the keys";
    }
    auto repeated = parse_json(many);
    // 150 distinct numbered keys and "last" make 151. k3 is written with 3 and again with 153, and
    // k0 stays first although it is written again at 150.
    EXPECT_EQ(repeated->size(), 151u);
    EXPECT_EQ((*repeated)["k3"], 153);
    EXPECT_EQ(repeated->begin().key(), "k0");
}
