// Arguments of the dialog commands: what a page may send, and the error
// texts for what it may not.
#include <gtest/gtest.h>

#include "framework/plugins/dialog_plugin.hpp"

using namespace orvanta::framework;

namespace {

// Builds the request that both parsers take, with only the command name and the arguments filled
// in. The command has to match what a case expects, because the parsers quote it in their error
// texts. A parse failure is not handled here, so `args` must be valid JSON even when its content
// is meant to be refused.
Invoke call(const char* command, const char* args) {
    Invoke c;
    c.command = command;
    c.args = Json::parse(args);
    return c;
}

}  // namespace

TEST(DialogOptions, ChooserOptionsAreRead) {
    // No `options` key at all is accepted: the texts stay unset and both flags come out false.
    auto none = parse_chooser_options(call("plugin:dialog|open", "{}"));
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(none->title);
    EXPECT_FALSE(none->directory);
    EXPECT_FALSE(none->multiple);
    EXPECT_FALSE(none->default_path);

    // The same parser serves open and save. The first filter covers the clean-up of extensions:
    // ".PNG" loses its dot but keeps its case, and the empty one is dropped, so three entries
    // become "png" and "PNG". These two differ only in case and both stay.
    auto full = parse_chooser_options(call("plugin:dialog|save", R"({"options": {
        "title": "Pick", "directory": true, "multiple": true, "defaultPath": "/tmp/a.png",
        "filters": [{"name": "PNG Image", "extensions": ["png", ".PNG", ""]}, {"name": "All", "extensions": ["*"]}]}})"));
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->title, "Pick");
    EXPECT_TRUE(full->directory);
    EXPECT_TRUE(full->multiple);
    EXPECT_EQ(full->default_path, "/tmp/a.png");
    // Has to stop the test on a mismatch, since the lines below index into the list.
    ASSERT_EQ(full->filters.size(), 2u);
    EXPECT_EQ(full->filters[0].name, "PNG Image");
    EXPECT_EQ(full->filters[0].extensions, (std::vector<std::string>{"png", "PNG"}));
    EXPECT_EQ(full->filters[1].extensions, (std::vector<std::string>{"*"}));
}

// Chooser values sit inside `options`, so an error names that key first and then the field within
// it. Each text is compared whole, so a change of wording in the parser shows up here.
TEST(DialogOptions, MistypedOptionsAreRefusedWithTheirName) {
    struct Case {
        const char* args;
        const char* error;
    } cases[] = {
        {R"({"options": 3})", "invalid args `options` for command `plugin:dialog|open`: expected an object"},
        {R"({"options": {"title": 1}})",
         "invalid args `options` for command `plugin:dialog|open`: `title` must be a string"},
        {R"({"options": {"directory": "yes"}})",
         "invalid args `options` for command `plugin:dialog|open`: `directory` must be a boolean"},
        {R"({"options": {"defaultPath": []}})",
         "invalid args `options` for command `plugin:dialog|open`: `defaultPath` must be a string"},
        {R"({"options": {"filters": [{"name": "x"}]}})",
         "invalid args `options` for command `plugin:dialog|open`: `filters` must be a list of {name, extensions}"},
        {R"({"options": {"filters": [{"name": "x", "extensions": [1]}]}})",
         "invalid args `options` for command `plugin:dialog|open`: `filters` extensions must be texts"},
    };
    for (auto& c : cases) {
        auto parsed = parse_chooser_options(call("plugin:dialog|open", c.args));
        ASSERT_FALSE(parsed) << c.args;
        EXPECT_EQ(parsed.error(), c.error);
    }
}

// Unlike the chooser's, these values sit at the top level of the arguments, so an error names the
// key itself.
TEST(DialogOptions, AskNeedsAMessageAndAKnownKind) {
    auto ask = parse_ask_options(call("plugin:dialog|ask", R"({"message": "Update now?", "title": "Update available",
        "kind": "warning", "okLabel": "Update & restart", "cancelLabel": "Later"})"));
    ASSERT_TRUE(ask) << ask.error();
    EXPECT_EQ(ask->message, "Update now?");
    EXPECT_EQ(ask->title, "Update available");
    EXPECT_EQ(ask->kind, AskKind::Warning);
    EXPECT_EQ(ask->ok_label, "Update & restart");
    EXPECT_EQ(ask->cancel_label, "Later");

    // An empty label and an absent one both fall back to the default: `okLabel` is "" here and
    // `cancelLabel` is left out. A missing kind counts as info.
    auto plain = parse_ask_options(call("plugin:dialog|ask", R"({"message": "m", "okLabel": ""})"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->kind, AskKind::Info);
    EXPECT_EQ(plain->ok_label, "OK") << "an empty label keeps the default";
    EXPECT_EQ(plain->cancel_label, "Cancel");

    // An absent message and one of the wrong type are told apart by different texts.
    struct Case {
        const char* args;
        const char* error;
    } cases[] = {
        {R"({})", "command plugin:dialog|ask missing required key message"},
        {R"({"message": 5})", "invalid args `message` for command `plugin:dialog|ask`: expected a string"},
        {R"({"message": "m", "kind": "question"})",
         "invalid args `kind` for command `plugin:dialog|ask`: unknown kind `question` (expected info, warning or error)"},
        {R"({"message": "m", "cancelLabel": false})",
         "invalid args `cancelLabel` for command `plugin:dialog|ask`: must be a string"},
    };
    for (auto& c : cases) {
        auto parsed = parse_ask_options(call("plugin:dialog|ask", c.args));
        ASSERT_FALSE(parsed) << c.args;
        EXPECT_EQ(parsed.error(), c.error);
    }
}

TEST(DialogOptions, TextsAndListsAreBoundedAtTheirLimitAndNotBefore) {
    // Each text is laid out on the main thread: at its limit it is read,
    // one byte more is refused with the key and the limit.
    auto text = [](size_t n) { return Json(std::string(n, 'x')).dump(); };
    // Repeats one ready-made JSON item n times: `list(3, "1")` gives `[1,1,1]`.
    auto list = [](size_t n, const std::string& item) {
        std::string out = "[";
        for (size_t i = 0; i < n; ++i) out += (i ? "," : "") + item;
        return out + "]";
    };
    // The arguments are the name's length, the number of extensions and the length of each:
    // `filter(1, 2, 1)` gives `{"name": "x", "extensions": ["x","x"]}`. The quotes come from
    // `dump()` and are not part of the measured length.
    auto filter = [&](size_t name, size_t extensions, size_t extension) {
        return R"({"name": )" + text(name) + R"(, "extensions": )" + list(extensions, text(extension)) + "}";
    };
    const std::string open_prefix = "invalid args `options` for command `plugin:dialog|open`: ";
    // `beyond` breaks a single limit and keeps the other sizes small, so no other check can
    // produce the error. `within` for the filter name goes the other way: 256, 32 and 256 put all
    // three filter limits at their maximum together.
    struct Case {
        const char* command;
        std::string within, beyond, error;
    } cases[] = {
        {"plugin:dialog|ask", R"({"message": )" + text(4096) + "}", R"({"message": )" + text(4097) + "}",
         "invalid args `message` for command `plugin:dialog|ask`: is longer than 4096 bytes"},
        {"plugin:dialog|ask", R"({"message": "m", "okLabel": )" + text(256) + "}",
         R"({"message": "m", "okLabel": )" + text(257) + "}",
         "invalid args `okLabel` for command `plugin:dialog|ask`: is longer than 256 bytes"},
        {"plugin:dialog|open", R"({"options": {"title": )" + text(256) + "}}",
         R"({"options": {"title": )" + text(257) + "}}", open_prefix + "`title` is longer than 256 bytes"},
        {"plugin:dialog|open", R"({"options": {"defaultPath": )" + text(4096) + "}}",
         R"({"options": {"defaultPath": )" + text(4097) + "}}", open_prefix + "`defaultPath` is longer than 4096 bytes"},
        {"plugin:dialog|open", R"({"options": {"filters": )" + list(32, filter(1, 1, 1)) + "}}",
         R"({"options": {"filters": )" + list(33, filter(1, 1, 1)) + "}}",
         open_prefix + "`filters` holds more than 32 filters"},
        {"plugin:dialog|open", R"({"options": {"filters": [)" + filter(256, 32, 256) + "]}}",
         R"({"options": {"filters": [)" + filter(257, 1, 1) + "]}}",
         open_prefix + "`filters` has a name longer than 256 bytes"},
        {"plugin:dialog|open", R"({"options": {"filters": [)" + filter(1, 32, 1) + "]}}",
         R"({"options": {"filters": [)" + filter(1, 33, 1) + "]}}",
         open_prefix + "`filters` has a filter of more than 32 extensions"},
        {"plugin:dialog|open", R"({"options": {"filters": [)" + filter(1, 1, 256) + "]}}",
         R"({"options": {"filters": [)" + filter(1, 1, 257) + "]}}",
         open_prefix + "`filters` has an extension longer than 256 bytes"},
    };
    for (auto& c : cases) {
        // Compared as a `string_view` because `==` on two `const char*` would compare addresses.
        bool ask = std::string_view(c.command) == "plugin:dialog|ask";
        // The two parsers return different types, so both are reduced to the error text, or
        // nothing when the input was accepted.
        auto read = [&](const std::string& args) -> std::optional<std::string> {
            if (ask) {
                auto parsed = parse_ask_options(call(c.command, args.c_str()));
                return parsed ? std::nullopt : std::optional(parsed.error());
            }
            auto parsed = parse_chooser_options(call(c.command, args.c_str()));
            return parsed ? std::nullopt : std::optional(parsed.error());
        };
        EXPECT_EQ(read(c.within), std::nullopt) << c.error;
        // Accepted input fails here too, since an empty optional never equals a string.
        EXPECT_EQ(read(c.beyond), c.error);
    }
}

// Letters become a bracket pair of both cases, while dots and digits, which have no case, stay as
// they are.
TEST(DialogOptions, ExtensionPatternsIgnoreLetterCase) {
    EXPECT_EQ(extension_pattern("png"), "*.[pP][nN][gG]");
    EXPECT_EQ(extension_pattern("tar.gz"), "*.[tT][aA][rR].[gG][zZ]");
    EXPECT_EQ(extension_pattern("mp4"), "*.[mM][pP]4");
    // A lone star gets no "*." in front, so names without a dot match as well.
    EXPECT_EQ(extension_pattern("*"), "*");
    // Inside a longer extension the wildcards are bracketed, which makes a glob take them
    // literally.
    EXPECT_EQ(extension_pattern("a*?"), "*.[aA][*][?]");
}
