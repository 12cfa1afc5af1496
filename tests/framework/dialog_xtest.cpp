// The dialog plugin driven for real: pages open the folder picker, the save
// dialog and the ask box, the test types and clicks into the GTK dialogs
// with XTest, and the pages' promises answer what was chosen. The page's
// alert, confirm and prompt show as native dialogs of its window, every
// dialog is modal for its own window only, and other windows are served
// while one is open. Launch at login is switched through a page as well.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "framework/plugins/autostart_plugin.hpp"
#include "framework/plugins/dialog_plugin.hpp"
#include "page_app.hpp"

using namespace page_app;
namespace fw = orvanta::framework;

namespace {

// The application is built once per process and shared by the tests. The flag is set before the
// building starts, so a failed first attempt is not repeated; later tests then stop in SetUp if
// window "one" is missing.
void start() {
    static bool started = false;
    if (started) return;
    started = true;
    std::vector<std::unique_ptr<fw::Plugin>> plugins;
    plugins.push_back(std::make_unique<fw::DialogPlugin>());
    plugins.push_back(std::make_unique<fw::AutostartPlugin>());
    // Plugin commands are named as `plugin:name|command`. The pages below call these six; `ping`
    // is called too, without being listed here.
    build(std::move(plugins), {"plugin:dialog|open", "plugin:dialog|save", "plugin:dialog|ask",
                               "plugin:autostart|enable", "plugin:autostart|disable", "plugin:autostart|is_enabled"});
    // The windows stand side by side so that neither covers the other: "one" spans x 40 to 520,
    // and "two" starts at 40 + 560 = 600.
    int x = 40;
    for (auto* label : {"one", "two"}) {
        fw::WindowConfig config;
        config.label = label;
        config.title = std::string("page ") + label;
        config.width = 480;
        config.height = 360;
        config.x = x;
        config.y = 40;
        x += 560;
        open_window(config);
    }
}

// Windows and pages live on from one test to the next, so each call uses a tag of its own and each
// test waits until its dialogs are gone.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        start();
        // A fatal assertion in a helper returns from that helper alone, so it has to be looked up
        // here to keep the test body from running.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(gtk_window("one"), nullptr);
    }
};

// File choosers and message boxes both derive from GtkDialog, so one helper finds either by its
// title. Callers check the result for null before they use it.
GtkWindow* wait_dialog(const std::string& title) {
    return wait_toplevel([&](GtkWindow* w) { return GTK_IS_DIALOG(w) && titled(w, title); });
}

// Needed before a title is used again: the ask test opens "Update available" three times, and a
// dialog still closing could be taken for the next one.
bool wait_closed(const std::string& title) {
    return wait_no_toplevel([&](GtkWindow* w) { return titled(w, title); });
}

// Keystrokes go to whatever holds the keyboard focus, so callers focus the dialog first. The delay
// is 20 milliseconds between keys.
void type(const std::string& text) { xdotool({"type", "--delay", "20", text}); }
void key(const std::string& keys) { xdotool({"key", keys}); }

// A real click in the middle of a widget, once the window manager has
// placed and activated its window.
void click(GtkWidget* widget) {
    auto* top = gtk_widget_get_toplevel(widget);
    focus(GTK_WINDOW(top));
    // The widget's centre is translated into its toplevel, then the toplevel's place on the screen
    // is added. An 80 x 30 button at (100, 200) in a window with origin (600, 40) is clicked at
    // (600 + 140, 40 + 215) = (740, 255).
    int x = 0, y = 0, ox = 0, oy = 0;
    gtk_widget_translate_coordinates(widget, top, gtk_widget_get_allocated_width(widget) / 2,
                                     gtk_widget_get_allocated_height(widget) / 2, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    // Waits for the pointer to move, so that the click after it is not sent from the old place.
    xdotool({"mousemove", "--sync", std::to_string(ox + x), std::to_string(oy + y)});
    xdotool({"click", "1"});
}

// An unknown response, or one whose widget is not a button, gives an empty string, so the caller's
// comparison fails with a readable message.
std::string button_label(GtkDialog* dialog, int response) {
    auto* button = gtk_dialog_get_widget_for_response(dialog, response);
    return button && GTK_IS_BUTTON(button) ? gtk_button_get_label(GTK_BUTTON(button)) : "";
}

std::string message_text(GtkWindow* dialog) {
    char* text = nullptr;
    // g_object_get hands out a newly allocated copy of a string property, which is freed below. It
    // may be null, and a std::string must not be built from null.
    g_object_get(dialog, "text", &text, nullptr);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// A file that cannot be opened reads as an empty string, so checks on its contents fail instead of
// stopping here.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The call's answer as the page saw it: {status, value}.
Json answer(const std::string& label, const std::string& tag) {
    // A result without `ok` is recorded as a failure and null is returned. The test goes on, and
    // stays failed even where null is the value it expects.
    auto r = take_result(label, tag);
    EXPECT_TRUE(r.contains("ok")) << tag << ": " << r.dump();
    return r.contains("ok") ? r["ok"] : Json();
}

}  // namespace

TEST_F(DialogTest, FolderPickerAnswersTheTypedFolderAListOrNull) {
    // The space in the name shows that the path comes back as it is, neither quoted nor
    // percent-encoded.
    auto folder = state().root / "picks" / "picked folder";
    fs::create_directories(folder);

    // The page's promise stays pending while the test drives the dialog; `answer` collects it
    // after the dialog has been confirmed or cancelled. The other dialog tests follow the same
    // pattern.
    eval("one", "T.run('pick', () => T.call('plugin:dialog|open', "
                "{options: {directory: true, multiple: false, title: 'Select folder for pouchel'}}))");
    auto* dialog = wait_dialog("Select folder for pouchel");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(gtk_window_get_transient_for(dialog), gtk_window("one"));
    EXPECT_TRUE(gtk_window_get_modal(dialog));
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    focus(dialog);
    // Ctrl+L brings up the chooser's location entry, so the full path can be typed without
    // browsing to it.
    key("ctrl+l");
    type(folder.string());
    key("Return");
    auto picked = answer("one", "pick");
    EXPECT_EQ(picked["status"], 200);
    EXPECT_EQ(picked["value"], folder.string());
    EXPECT_TRUE(wait_closed("Select folder for pouchel"));

    // With `multiple` the answer is a list.
    eval("one", "T.run('many', () => T.call('plugin:dialog|open', {options: {directory: true, multiple: true, "
                "title: 'Pick folders'}}))");
    dialog = wait_dialog("Pick folders");
    ASSERT_NE(dialog, nullptr);
    focus(dialog);
    key("ctrl+l");
    type(folder.string());
    key("Return");
    // One chosen folder still comes as a list, of length one.
    EXPECT_EQ(answer("one", "many")["value"], Json::array({folder.string()}));
    EXPECT_TRUE(wait_closed("Pick folders"));

    // Escape cancels: null.
    eval("one", "T.run('cancel', () => T.call('plugin:dialog|open', {options: {directory: true, title: 'Cancel me'}}))");
    dialog = wait_dialog("Cancel me");
    ASSERT_NE(dialog, nullptr);
    focus(dialog);
    key("Escape");
    auto cancelled = answer("one", "cancel");
    // Cancelling is an ordinary answer: status 200 with a null value, not an error.
    EXPECT_EQ(cancelled["status"], 200);
    EXPECT_TRUE(cancelled["value"].is_null()) << cancelled.dump();
    EXPECT_TRUE(wait_closed("Cancel me"));
}

TEST_F(DialogTest, SaveDialogAnswersTheTypedNameAndAsksBeforeReplacing) {
    auto folder = state().root / "saves";
    fs::create_directories(folder);
    // The temporary stream is closed at the end of this statement, so the contents are on disk
    // before a chooser looks at the folder.
    std::ofstream(folder / "exists.png") << "old";
    // The path goes through `dump`, which quotes and escapes it for the script. Tag and title are
    // pasted between single quotes as they are, so they must not contain one.
    auto open_save = [&](const std::string& tag, const std::string& title) {
        eval("one", "T.run('" + tag + "', () => T.call('plugin:dialog|save', {options: {title: '" + title +
                        "', defaultPath: " + Json((folder / "orvanta-1.png").string()).dump() +
                        ", filters: [{name: 'PNG Image', extensions: ['png']}]}}))");
        return wait_dialog(title);
    };

    auto* dialog = open_save("save", "Save screenshot");
    ASSERT_NE(dialog, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    EXPECT_EQ(gtk_window_get_transient_for(dialog), gtk_window("one"));
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
    char* name = gtk_file_chooser_get_current_name(chooser);
    EXPECT_STREQ(name, "orvanta-1.png");
    g_free(name);
    // The chooser reads the folder asynchronously.
    EXPECT_TRUE(pump_until([&] {
        // May be null while the folder is not known yet. Each round gets its own copy, which is
        // freed before the next.
        char* current = gtk_file_chooser_get_current_folder(chooser);
        bool same = current && folder == current;
        g_free(current);
        return same;
    }, 10)) << "the chooser does not show the default path's folder";
    // The list belongs to the caller but the filters in it to the chooser, so the list alone is
    // freed. Its length of one also shows that no filter was added to the page's own.
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    ASSERT_EQ(g_slist_length(filters), 1u);
    EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "PNG Image");
    g_slist_free(filters);

    focus(dialog);
    // Selects the proposed name so that typing replaces it whole; the answer is then the default
    // path's folder joined with the typed name.
    key("ctrl+a");
    type("shot.png");
    key("Return");
    EXPECT_EQ(answer("one", "save")["value"], (folder / "shot.png").string());
    EXPECT_TRUE(wait_closed("Save screenshot"));

    // An existing file: a question first; Cancel keeps the chooser open,
    // Replace answers the path.
    dialog = open_save("replace", "Save again");
    ASSERT_NE(dialog, nullptr);
    focus(dialog);
    key("ctrl+a");
    type("exists.png");
    key("Return");
    // The question is recognised by its parent, the chooser. `dialog` is captured by reference, so
    // it must keep pointing to this chooser as long as the predicate is used.
    auto is_question = [&](GtkWindow* w) {
        return GTK_IS_MESSAGE_DIALOG(w) && gtk_window_get_transient_for(w) == dialog;
    };
    auto* question = wait_toplevel(is_question);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(message_text(question), "A file named “exists.png” already exists. Do you want to replace it?");
    click(gtk_dialog_get_widget_for_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL));
    ASSERT_TRUE(wait_no_toplevel(is_question));
    // Looked at after the question has gone, when its answer has taken effect: the page's promise
    // must still be pending.
    EXPECT_FALSE(has_report("one", [](const Json& v) { return v.value("tag", "") == "replace"; }));
    EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(dialog))) << "declining keeps the chooser open";

    focus(dialog);
    // The typed name is still in the entry, so Return alone brings the same question up again.
    key("Return");
    question = wait_toplevel(is_question);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(button_label(GTK_DIALOG(question), GTK_RESPONSE_OK), "Replace");
    // Return without choosing a button shows that Replace is the question's default.
    focus(question);
    key("Return");
    EXPECT_EQ(answer("one", "replace")["value"], (folder / "exists.png").string());
    EXPECT_TRUE(wait_closed("Save again"));
    EXPECT_EQ(read(folder / "exists.png"), "old") << "the dialog only answers the path; it writes nothing";

    // Escape: null.
    dialog = open_save("none", "Save nothing");
    ASSERT_NE(dialog, nullptr);
    focus(dialog);
    key("Escape");
    EXPECT_TRUE(answer("one", "none")["value"].is_null());
    EXPECT_TRUE(wait_closed("Save nothing"));
}

TEST_F(DialogTest, AskShowsItsLabelsAndAnswersTrueOnlyForOk) {
    auto ask = [&](const std::string& tag) {
        eval("one", "T.run('" + tag + "', () => T.call('plugin:dialog|ask', {message: 'Orvanta 0.12.0 is available.', "
                    "title: 'Update available', kind: 'warning', okLabel: 'Update & restart', cancelLabel: 'Later'}))");
        return wait_dialog("Update available");
    };

    auto* dialog = ask("ok");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(gtk_window_get_transient_for(dialog), gtk_window("one"));
    EXPECT_TRUE(gtk_window_get_modal(dialog));
    EXPECT_EQ(message_text(dialog), "Orvanta 0.12.0 is available.");
    // Starts at a value other than the expected one, so a property that was not read cannot pass
    // for a warning.
    GtkMessageType type_of = GTK_MESSAGE_OTHER;
    g_object_get(dialog, "message-type", &type_of, nullptr);
    EXPECT_EQ(type_of, GTK_MESSAGE_WARNING);
    // The ampersand must reach the button as plain text.
    EXPECT_EQ(button_label(GTK_DIALOG(dialog), GTK_RESPONSE_OK), "Update & restart");
    EXPECT_EQ(button_label(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL), "Later");
    // The window manager sees it under its title.
    auto found = xdotool({"search", "--name", "^Update available$"});
    EXPECT_NE(found.out.find(std::to_string(xid(dialog))), std::string::npos) << found.out;
    focus(dialog);
    key("Return");
    EXPECT_EQ(answer("one", "ok")["value"], true);
    EXPECT_TRUE(wait_closed("Update available"));

    dialog = ask("later");
    ASSERT_NE(dialog, nullptr);
    // Clicking the button and pressing Escape, tried next, must both answer false; Return above
    // took the OK button.
    click(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL));
    EXPECT_EQ(answer("one", "later")["value"], false);
    EXPECT_TRUE(wait_closed("Update available"));

    dialog = ask("escape");
    ASSERT_NE(dialog, nullptr);
    focus(dialog);
    key("Escape");
    EXPECT_EQ(answer("one", "escape")["value"], false);
    EXPECT_TRUE(wait_closed("Update available"));

    // An unknown kind is refused with status 400 and the message as value. The call still resolves
    // on the page, so `answer` finds its `ok` as usual.
    eval("one", "T.run('bad', () => T.call('plugin:dialog|ask', {message: 'm', kind: 'question'}))");
    auto bad = answer("one", "bad");
    EXPECT_EQ(bad["status"], 400);
    EXPECT_EQ(bad["value"],
              "invalid args `kind` for command `plugin:dialog|ask`: unknown kind `question` (expected info, warning or error)");
}

TEST_F(DialogTest, OtherWindowsAreServedWhileADialogIsOpen) {
    // This call stays unanswered until the end of the test; what follows happens while its dialog
    // is open.
    eval("one", "T.run('waiting', () => T.call('plugin:dialog|ask', {message: 'Still there?', title: 'Open meanwhile'}))");
    auto* dialog = wait_dialog("Open meanwhile");
    ASSERT_NE(dialog, nullptr);

    // Window two calls a native command and a plugin command and is answered
    // while the dialog of window one stays open.
    eval("two", "T.run('ping', async () => [await T.call('ping'), await T.call('plugin:autostart|is_enabled')])");
    // The page ran both calls one after the other, so index 0 is the answer to `ping` and index 1
    // that of the plugin command.
    auto pong = answer("two", "ping");
    EXPECT_EQ(pong[0]["value"], "pong");
    EXPECT_EQ(pong[1]["status"], 200);
    EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(dialog)));
    EXPECT_FALSE(has_report("one", [](const Json& v) { return v.value("tag", "") == "waiting"; }));

    // The dialog's grab holds only its own window: window two keeps taking input.
    EXPECT_EQ(gtk_window_get_group(dialog), gtk_window_get_group(gtk_window("one")));
    EXPECT_NE(gtk_window_get_group(dialog), gtk_window_get_group(gtk_window("two")));

    // A second dialog, from window two, opens beside the first.
    eval("two", "T.run('second', () => T.call('plugin:dialog|ask', {message: 'Me too', title: 'Second dialog'}))");
    auto* second = wait_dialog("Second dialog");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(gtk_window_get_transient_for(second), gtk_window("two"));
    focus(second);
    key("Return");
    EXPECT_EQ(answer("two", "second")["value"], true);
    EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(dialog)));

    // The dialogs are closed in the reverse order of opening, and each answer goes to its own
    // page: true to "two", false to "one".
    focus(dialog);
    key("Escape");
    EXPECT_EQ(answer("one", "waiting")["value"], false);
    EXPECT_TRUE(wait_closed("Open meanwhile"));
}

TEST_F(DialogTest, PageAlertConfirmAndPromptAreNativeDialogsOfItsWindow) {
    auto is_page_dialog = [](const std::string& text) {
        // The text is captured by value because the returned predicate outlives the parameter.
        return [text](GtkWindow* w) { return GTK_IS_MESSAGE_DIALOG(w) && message_text(w) == text; };
    };

    eval("one", "T.run('alert', () => { alert('Hello from the page'); return 'after alert'; })");
    auto* dialog = wait_toplevel(is_page_dialog("Hello from the page"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(gtk_window_get_transient_for(dialog), gtk_window("one"));
    EXPECT_TRUE(gtk_window_get_modal(dialog));
    EXPECT_TRUE(titled(dialog, "Orvanta"));
    // Events already waiting are handled first, so that a report sent too early would have arrived
    // before the check.
    pump_pending();
    EXPECT_FALSE(has_report("one", [](const Json& v) { return v.value("tag", "") == "alert"; }))
        << "alert() returns only once the dialog is closed";
    focus(dialog);
    key("Return");
    // Here `ok` holds the script's own return value, without the status and value of a plugin
    // call.
    EXPECT_EQ(take_result("one", "alert")["ok"], "after alert");

    struct Case {
        const char* script;
        const char* text;
        const char* typed;  // null: nothing typed
        const char* keys;
        // A nullptr becomes JSON null, which is what a cancelled prompt returns: with "Ada" typed
        // and Escape pressed, the text is dropped. Return without typing gives the default,
        // "someone".
        Json expected;
    } cases[] = {
        {"confirm('Delete it?')", "Delete it?", nullptr, "Return", true},
        {"confirm('Delete it?')", "Delete it?", nullptr, "Escape", false},
        {"prompt('Your name?', 'someone')", "Your name?", nullptr, "Return", "someone"},
        {"prompt('Your name?', 'someone')", "Your name?", "Ada", "Return", "Ada"},
        {"prompt('Your name?', 'someone')", "Your name?", "Ada", "Escape", nullptr},
    };
    int n = 0;
    for (auto& c : cases) {
        // Scripts repeat among the cases, so results are told apart by number, "case0" to "case4".
        auto tag = "case" + std::to_string(n++);
        eval("one", "T.run('" + tag + "', () => " + c.script + ")");
        dialog = wait_toplevel(is_page_dialog(c.text));
        ASSERT_NE(dialog, nullptr) << c.script;
        EXPECT_EQ(gtk_window_get_transient_for(dialog), gtk_window("one"));
        focus(dialog);
        if (c.typed) {
            // Replaces the default text, so that the result is "Ada" and nothing of "someone" is
            // left.
            key("ctrl+a");
            type(c.typed);
        }
        key(c.keys);
        auto result = take_result("one", tag);
        EXPECT_EQ(result["ok"], c.expected) << c.script << " " << c.keys << ": " << result.dump();
        // The next case may show the same text, and would otherwise find this dialog while it is
        // closing.
        EXPECT_TRUE(wait_no_toplevel(is_page_dialog(c.text)));
    }
}

TEST_F(DialogTest, LaunchAtLoginIsSwitchedFromThePage) {
    auto entry = state().root / "config/autostart/io.orvanta.app.desktop";
    // The calls are awaited in turn, so the list holds the state before, the answer of `enable`
    // and the state after.
    eval("one", "T.run('autostart', async () => { const r = [];"
                "r.push(await T.call('plugin:autostart|is_enabled'));"
                "r.push(await T.call('plugin:autostart|enable'));"
                "r.push(await T.call('plugin:autostart|is_enabled'));"
                "return r; })");
    auto on = answer("one", "autostart");
    // Holds because the test root starts without an entry and the other tests here do not enable
    // it.
    EXPECT_EQ(on[0]["value"], false);
    EXPECT_EQ(on[1]["status"], 200);
    EXPECT_TRUE(on[1]["value"].is_null());
    EXPECT_EQ(on[2]["value"], true);

    auto program = fw::program_to_launch();
    // Checked before it is dereferenced below for the expected Exec line.
    ASSERT_TRUE(program);
    auto text = read(entry);
    // Each search includes the line's end, so "Name=Orvanta" followed by more text does not match.
    // The order of the lines does not matter.
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Name=Orvanta\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Exec=" + fw::desktop_exec_argument(program->string()) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("X-GNOME-Autostart-enabled=true\n"), std::string::npos) << text;

    // Array elements are evaluated from left to right, so `is_enabled` asks after `disable` has
    // been answered.
    eval("one", "T.run('off', async () => [await T.call('plugin:autostart|disable'),"
                "await T.call('plugin:autostart|is_enabled')])");
    auto off = answer("one", "off");
    EXPECT_EQ(off[0]["status"], 200);
    EXPECT_EQ(off[1]["value"], false);
    // Disabling removes the entry rather than writing it with the enabled key set to false.
    EXPECT_FALSE(fs::exists(entry));
}
