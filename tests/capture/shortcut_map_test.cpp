// Accelerator text, normalised lookup keys and symbol labels.
#include <gtest/gtest.h>

#include <set>

#include "capture/shortcut_map.hpp"
#include "framework/accelerator.hpp"

using namespace orvanta::capture;

// Table-driven checks of the text forms a shortcut passes through: the accelerator as written, the
// hotkey text parsed from it, the lookup key both are reduced to, and the symbol label. Different
// spellings of one shortcut have to meet in the same lookup key, because bindings are found by
// that key. The last test joins the two halves by normalising the parser's output and comparing it
// with the normalised input. The tests share no state, so they can run in any order.
TEST(NormalizeShortcut, Examples) {
    struct Case {
        const char* text;
        // Aliases are resolved and modifiers sorted by name, with the key kept last and repeats
        // not merged: " Cmd + Shift + KeyA " is trimmed and lowercased, cmd becomes super, keya
        // becomes a, and sorting gives "shift+super+a". The digit and key prefixes go only when
        // exactly one character follows, so "digit12" and "keyboard" stay whole.
        const char* key;
    } cases[] = {
        {"Ctrl+Alt+2", "alt+control+2"},
        {"control+alt+Digit2", "alt+control+2"},
        {"Shift+Escape", "shift+escape"},
        {"shift+Escape", "shift+escape"},
        {" Cmd + Shift + KeyA ", "shift+super+a"},
        {"CmdOrCtrl+1", "cmdorctrl+1"},
        {"Ctrl+Ctrl+A", "control+control+a"},
        {"", ""},
        {"Ctrl++", "control++"},
        {"Alt+Ctrl+1", "alt+control+1"},
        {"ctrl+alt+1", "alt+control+1"},
        {"Control + Option + Digit1", "alt+control+1"},
        {"control+alt+Digit1", "alt+control+1"},
        {"Cmd+1", "super+1"},
        {"Super+1", "super+1"},
        {"Ctrl+Up", "control+up"},
        {"control+ArrowUp", "control+up"},
        {"Ctrl+A", "control+a"},
        {"control+KeyA", "control+a"},
        {"Ctrl+/", "control+/"},
        {"control+Slash", "control+slash"},
        {"digit", "digit"},
        {"arrow", "arrow"},
        {"Esc", "escape"},
        {"Win+Meta+F2", "super+super+f2"},
        {"keyboard", "keyboard"},
        {"digit12", "digit12"},
        {"KeyÄ", "ä"},  // exactly one character, whatever its byte length
        {"\u00A0Shift\u2003+\tEscape", "shift+escape"},  // Unicode white space trimmed
    };
    for (auto& c : cases) EXPECT_EQ(normalize_shortcut(c.text), c.key) << c.text;
}

TEST(ShortcutLabel, Examples) {
    struct Case {
        const char* text;
        // Unlike the lookup key, a label loses its digit or key prefix whatever follows, so
        // "digit" alone gives an empty label and "KeyÿOops" gives "ŸOOPS". Uppercasing covers
        // non-ASCII letters and may lengthen the text, as ß becomes SS.
        const char* label;
    } cases[] = {
        {"control+alt+Digit2", "⌃⌥2"}, {"control+super+Digit1", "⌃⌘1"}, {"control+super+Digit2", "⌃⌘2"},
        {"shift+Escape", "⇧Escape"},   {"F2", "F2"},                    {"F20", "F20"},
        {"shift+KeyA", "⇧A"},          {"super+ArrowUp", "⌘ArrowUp"},   {"control+Space", "⌃Space"},
        {"digit", ""},                 {"", ""},                        {"shift+KeyÿOops", "⇧ŸOOPS"},
        {"metaleft+f", "⌘F"},           {"cmdorctrl+keyß", "⌃SS"},
    };
    for (auto& c : cases) EXPECT_EQ(shortcut_label(c.text), c.label) << c.text;
}

TEST(ShortcutMap, DefaultsAndLookup) {
    auto defaults = default_shortcut_map();
    EXPECT_EQ(defaults.size(), 9u);
    // Sets drop duplicates, so a size below nine reveals a repeated binding or two accelerators
    // that normalise alike.
    std::set<std::string> bindings, keys;
    for (auto& [accelerator, binding] : defaults) {
        bindings.insert(binding);
        keys.insert(normalize_shortcut(accelerator));
    }
    EXPECT_EQ(bindings.size(), 9u);
    EXPECT_EQ(keys.size(), 9u) << "no two defaults share a key";
    // This system's defaults: the function keys the README documents.
    const ShortcutMap documented = {
        {"Shift+F1", "region_editor"},     {"Shift+F2", "scroll_editor"},     {"Shift+F3", "fullscreen_editor"},
        {"Shift+F4", "window_editor"},     {"Ctrl+F1", "region_instant"},     {"Ctrl+F2", "scroll_instant"},
        {"Ctrl+F3", "fullscreen_instant"}, {"Ctrl+F4", "window_instant"},     {"Shift+Escape", "toggle_panel"},
    };
    // This compares the accelerators as spelled, not their normalised keys, so writing
    // "Control+F1" for "Ctrl+F1" in the defaults fails here.
    EXPECT_EQ(defaults, documented);

    EXPECT_EQ(lookup_binding("shift+F1"), "region_editor");
    EXPECT_EQ(lookup_binding("control+F3"), "fullscreen_instant");
    EXPECT_EQ(lookup_binding("shift+escape"), "toggle_panel");
    // Modifiers are part of the key: Escape alone must not trigger the Shift+Escape binding.
    EXPECT_EQ(lookup_binding("escape"), std::nullopt);
    EXPECT_EQ(lookup_binding("f2"), std::nullopt);
}

TEST(ShortcutMap, BareKeys) {
    struct Case {
        const char* text;
        // True when there is no modifier and the key is not one of the function keys; "F", "Fn"
        // and "F100" only look like function keys and count as bare.
        bool bare;
    } cases[] = {
        {"A", true},         {"KeyA", true},       {"a", true},        {"Space", true},       {"Escape", true},
        {"Digit1", true},    {"Enter", true},      {"Up", true},       {"F", true},           {"Fn", true},
        {"F100", true},      {"F1", false},        {"f12", false},     {"F24", false},        {"Shift+A", false},
        {"Ctrl+Alt+1", false}, {"Super+Space", false}, {"Alt+Escape", false}, {"Cmd+k", false}, {"Option+F5", false},
    };
    for (auto& c : cases) EXPECT_EQ(is_bare_key(c.text), c.bare) << c.text;
}

TEST(Accelerator, Grammar) {
    using orvanta::framework::parse_accelerator;
    struct Case {
        const char* text;
        const char* hotkey;  // nullptr: refused
        // Whether the pressed key finds the stored text: a punctuation
        // character and "CmdOrCtrl" are known not to.
        bool found_by_press = true;
    } cases[] = {
        {"Ctrl+Alt+1", "control+alt+Digit1"},
        {"alt+CTRL+1", "control+alt+Digit1"},
        {"Shift+Escape", "shift+Escape"},
        {"Ctrl+Super+4", "control+super+Digit4"},
        {"Command+Option+Shift+KeyA", "shift+alt+super+KeyA"},
        {"Cmd+a", "super+KeyA"},
        {"F2", "F2"},
        {"f24", "F24"},
        {"Ctrl+Up", "control+ArrowUp"},
        {"Ctrl+/", "control+Slash", false},
        {" Ctrl + Space ", "control+Space"},
        {"Escape", "Escape"},
        {"Esc", "Escape"},
        {"Shift+Enter", "shift+Enter"},
        {"CmdOrCtrl+S", "control+KeyS", false},
        {"", nullptr},
        {"Ctrl+", nullptr},
        {"Ctrl++", nullptr},
        {"Ctrl", nullptr},
        {"Ctrl+Alt", nullptr},
        {"A+B", nullptr},
        {"A+Ctrl", nullptr},
        {"Ctrl+F25", nullptr},
        {"Ctrl+Banana", nullptr},
        {"Hyper+A", nullptr},
    };
    for (auto& c : cases) {
        auto parsed = parse_accelerator(c.text);
        if (c.hotkey) {
            // The assertion must end the test on a refusal, since the lines below dereference the
            // result. The error is read only when the assertion fails.
            ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
            // "alt+CTRL+1" comes out as "control+alt+Digit1", and both normalise to
            // "alt+control+1". "Ctrl+/" comes out as "control+Slash", whose key "control+slash"
            // differs from "control+/", hence its false flag.
            EXPECT_EQ(parsed->text(), c.hotkey) << c.text;
            // The pressed hotkey's text normalises like the stored accelerator.
            EXPECT_EQ(normalize_shortcut(parsed->text()) == normalize_shortcut(c.text), c.found_by_press) << c.text;
        } else {
            EXPECT_FALSE(parsed) << c.text;
            // EXPECT_FALSE lets the test go on after a failure, so this guard keeps error() from
            // being called on a successful parse.
            if (!parsed) {
                EXPECT_FALSE(parsed.error().empty());
            }
        }
    }
}
