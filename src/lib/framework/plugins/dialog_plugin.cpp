/*
 * Turns a page's open, save and ask calls into GTK dialogs that are answered later. A call is
 * moved to the main thread if needed, checked against its window's limit, parsed into options and
 * shown; the response callback holds the reply, so the handler returns before the user has chosen.
 * Refused arguments reject the reply and yield a null dialog, which is not counted. The count per
 * window rises once a dialog is shown and falls in its destroy signal, so both changes belong on
 * the main thread.
 */
#include "framework/plugins/dialog_plugin.hpp"

#include <cctype>
#include <filesystem>

#include <fmt/format.h>

#include "framework/args.hpp"
#include "framework/core.hpp"
#include "framework/main_thread.hpp"
#include "framework/native_dialog.hpp"

namespace orvanta::framework {

namespace fs = std::filesystem;

namespace {

// The cause is worded to follow the key: "must be a string" for `title` ends the message with
// "`title` must be a string".
Error options_error(const Invoke& call, std::string_view key, std::string_view cause) {
    return error(fmt::format("invalid args `options` for command `{}`: `{}` {}", call.command, key, cause));
}

std::string too_long(size_t limit) { return fmt::format("is longer than {} bytes", limit); }

// A missing key and an explicit null both give an empty optional, while an empty string is kept as
// a value. The limit counts bytes, so 256 allows only 128 two-byte letters.
Result<std::optional<std::string>> optional_text(const Json& object, const char* key,
                                                 const std::function<Error(std::string_view)>& fail,
                                                 size_t limit = kMaxDialogLabel) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::optional<std::string>();
    if (!it->is_string()) return fail("must be a string");
    // Measured through a reference, so an oversized text is refused before it is copied.
    if (it->get_ref<const std::string&>().size() > limit) return fail(too_long(limit));
    return std::optional(it->get<std::string>());
}

// Missing and null read as false. Nothing is converted: 1 or "true" is refused.
Result<bool> optional_flag(const Json& object, const char* key, const std::function<Error(std::string_view)>& fail) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return false;
    if (!it->is_boolean()) return fail("must be a boolean");
    return it->get<bool>();
}

// One bad entry refuses the whole call rather than being skipped. Missing or null filters give an
// empty list, and the chooser then gets no filter at all.
Result<std::vector<FileFilter>> parse_filters(const Invoke& call, const Json& options) {
    std::vector<FileFilter> out;
    auto it = options.find("filters");
    if (it == options.end() || it->is_null()) return out;
    auto fail = [&](std::string_view cause) { return options_error(call, "filters", cause); };
    if (!it->is_array()) return fail("must be a list of {name, extensions}");
    if (it->size() > kMaxDialogFilters) return fail(fmt::format("holds more than {} filters", kMaxDialogFilters));
    for (auto& entry : *it) {
        // The order of these tests matters: the entry is const, and a const JSON object must not
        // be indexed with a key it lacks, so each contains comes before its lookup.
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() ||
            !entry.contains("extensions") || !entry["extensions"].is_array())
            return fail("must be a list of {name, extensions}");
        if (entry["name"].get_ref<const std::string&>().size() > kMaxDialogLabel)
            return fail(fmt::format("has a name longer than {} bytes", kMaxDialogLabel));
        if (entry["extensions"].size() > kMaxDialogFilters)
            return fail(fmt::format("has a filter of more than {} extensions", kMaxDialogFilters));
        FileFilter filter{entry["name"].get<std::string>(), {}};
        for (auto& ext : entry["extensions"]) {
            if (!ext.is_string()) return fail("extensions must be texts");
            if (ext.get_ref<const std::string&>().size() > kMaxDialogLabel)
                return fail(fmt::format("has an extension longer than {} bytes", kMaxDialogLabel));
            auto text = ext.get<std::string>();
            // Drops one leading dot, since extension_pattern adds its own: ".png" becomes "png",
            // "..png" becomes ".png", and "." becomes empty and is left out.
            if (!text.empty() && text.front() == '.') text.erase(0, 1);
            if (!text.empty()) filter.extensions.push_back(std::move(text));
        }
        out.push_back(std::move(filter));
    }
    return out;
}

// ---- file choosers ---------------------------------------------------------

void apply_default_path(GtkFileChooser* chooser, const std::string& text, bool save) {
    fs::path path(text);
    std::error_code ec;
    // A bare name such as "report.txt" only fills the name field and sets no folder. This comes
    // before the directory test, so a name that matches a folder in the working directory is still
    // taken as a file name.
    if (save && !path.has_parent_path()) {
        gtk_file_chooser_set_current_name(chooser, text.c_str());
        return;
    }
    // Relative paths are resolved against the process's working directory. The error_code forms
    // keep a failed lookup from throwing; a failed one just leaves the chooser without that
    // preset.
    if (path.is_relative()) path = fs::absolute(path, ec);
    if (fs::is_directory(path, ec)) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
        return;
    }
    auto folder = path.parent_path();
    // For a save to "/data/out.csv" this opens /data and the name field gets "out.csv". If /data
    // does not exist, only the name is set.
    if (!folder.empty() && fs::is_directory(folder, ec)) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    if (save) {
        // A path ending in a slash has no file name, so the name field is left alone.
        if (path.has_filename()) gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
    } else if (fs::exists(path, ec)) {
        gtk_file_chooser_set_filename(chooser, path.c_str());
    }
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (auto& filter : filters) {
        auto* f = gtk_file_filter_new();
        gtk_file_filter_set_name(f, filter.name.c_str());
        for (auto& ext : filter.extensions) gtk_file_filter_add_pattern(f, extension_pattern(ext).c_str());
        gtk_file_chooser_add_filter(chooser, f);  // takes the floating reference
    }
}

// The chosen paths; files without a local path are left out.
Json chosen_paths(GtkFileChooser* chooser, bool multiple) {
    // With nothing to return, a single choice gives null and a multiple one gives an empty list,
    // so the page sees a list whenever it asked for several.
    if (!multiple) {
        char* name = gtk_file_chooser_get_filename(chooser);
        if (!name) return nullptr;
        // The JSON value copies the text, so GTK's string can be freed right after; the list below
        // copies each name in the same way before freeing them all.
        Json path = name;
        g_free(name);
        return path;
    }
    Json paths = Json::array();
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* n = names; n; n = n->next) paths.push_back(static_cast<const char*>(n->data));
    g_slist_free_full(names, g_free);
    return paths;
}

// A chosen file that exists is replaced only after the user says so. GTK's
// own question would run a nested main loop; this one is answered later, and
// a "Replace" then finishes the chooser with kReplaceResponse.
constexpr int kReplaceResponse = 1;

// Runs when the user accepts the name of an existing file. It starts the question and returns at
// once, telling GTK to keep the chooser open; the answer arrives later in the callback, where
// "Replace" closes the chooser and "Cancel" leaves it up for another name.
GtkFileChooserConfirmation on_confirm_overwrite(GtkFileChooser* chooser, gpointer) {
    char* chosen = gtk_file_chooser_get_filename(chooser);
    fs::path path = chosen ? chosen : "";
    g_free(chosen);
    MessageDialogSpec spec;
    const char* title = gtk_window_get_title(GTK_WINDOW(chooser));
    spec.title = title ? title : "";
    spec.message = fmt::format("A file named “{}” already exists. Do you want to replace it?", path.filename().string());
    spec.type = GTK_MESSAGE_QUESTION;
    spec.ok_label = "Replace";
    spec.cancel_label = "Cancel";
    auto* confirm = make_message_dialog(GTK_WINDOW(chooser), spec);
    // The text goes through "%s" because a folder name may hold percent signs, which GTK would
    // otherwise read as format directives.
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(confirm), "%s",
        fmt::format("The file already exists in “{}”. Replacing it will overwrite its contents.",
                    path.parent_path().filename().string())
            .c_str());
    show_dialog_async(confirm, [chooser](GtkDialog*, int response) {
        if (response != GTK_RESPONSE_OK) return;
        // After this dialog is gone; the chooser outlives it (it is its parent).
        g_idle_add(
            [](gpointer data) -> gboolean {
                auto* widget = GTK_WIDGET(data);
                if (!gtk_widget_in_destruction(widget)) gtk_dialog_response(GTK_DIALOG(widget), kReplaceResponse);
                // Drops the reference taken when the idle callback was queued, which keeps the
                // chooser's memory valid until this point.
                g_object_unref(widget);
                return G_SOURCE_REMOVE;
            },
            g_object_ref(chooser));
    });
    return GTK_FILE_CHOOSER_CONFIRMATION_SELECT_AGAIN;
}

// The dialog shown, or null when the call was refused.
GtkDialog* show_chooser(Invoke& call, bool save) {
    // Arguments are parsed before any widget is made, so a refusal leaves nothing to destroy.
    auto options = parse_chooser_options(call);
    if (!options) return call.reply.reject(options.error()), nullptr;
    // Saving ignores both flags even when the page sends them: the result is then one file path,
    // never a folder or a list.
    bool directory = !save && options->directory;
    bool multiple = !save && options->multiple;

    auto action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                       : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    // Only a missing title gets the default; an empty one is kept and shown as empty.
    std::string title = options->title.value_or(save ? "Save File" : directory ? "Select Folder" : "Open File");
    const char* accept = save ? "_Save" : directory ? "_Select" : "_Open";
    auto* parent = gtk_window_of(call.window_label);
    auto* widget = gtk_file_chooser_dialog_new(title.c_str(), parent, action, "_Cancel", GTK_RESPONSE_CANCEL, accept,
                                               GTK_RESPONSE_ACCEPT, nullptr);
    auto* dialog = GTK_DIALOG(widget);
    auto* chooser = GTK_FILE_CHOOSER(widget);
    attach_to_parent(GTK_WINDOW(widget), parent);
    gtk_dialog_set_default_response(dialog, GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, save);
    if (save) g_signal_connect(widget, "confirm-overwrite", G_CALLBACK(on_confirm_overwrite), nullptr);
    gtk_file_chooser_set_create_folders(chooser, save || directory);
    // Filters match file names, so a folder chooser goes without them, though they have still been
    // parsed and can refuse the call.
    if (!directory) add_filters(chooser, options->filters);
    // Without a default path the chooser starts in the home folder, not in
    // GTK's list of recent files (which offers no folder to pick).
    if (options->default_path) apply_default_path(chooser, *options->default_path, save);
    else gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());

    show_dialog_async(dialog, [reply = call.reply, multiple](GtkDialog* d, int response) mutable {
        // The paths are read inside the response handler, while the chooser still exists. A
        // confirmed replacement counts as an accept; any other response, such as closing the
        // window, resolves to null because cancelling is not an error.
        if (response == GTK_RESPONSE_ACCEPT || response == kReplaceResponse) reply.resolve(chosen_paths(GTK_FILE_CHOOSER(d), multiple));
        else reply.resolve(nullptr);
    });
    return dialog;
}

// ---- message box -----------------------------------------------------------

GtkDialog* show_ask(Invoke& call) {
    auto options = parse_ask_options(call);
    if (!options) return call.reply.reject(options.error()), nullptr;
    MessageDialogSpec spec;
    // A page that gives no title gets the product's name; the button labels below already carry
    // their defaults from parsing.
    spec.title = options->title.value_or(core()->context.product_name);
    spec.message = options->message;
    spec.type = options->kind == AskKind::Warning ? GTK_MESSAGE_WARNING
                : options->kind == AskKind::Error ? GTK_MESSAGE_ERROR
                                                  : GTK_MESSAGE_INFO;
    spec.ok_label = options->ok_label;
    spec.cancel_label = options->cancel_label;
    auto* dialog = make_message_dialog(gtk_window_of(call.window_label), spec);
    show_dialog_async(dialog, [reply = call.reply](GtkDialog*, int response) mutable {
        // Only the OK button gives true; Cancel and closing the window both give false.
        reply.resolve(response == GTK_RESPONSE_OK);
    });
    return dialog;
}

}  // namespace

// Letters become two-case sets and other characters stay as they are: "mp3" gives "*.[mM][pP]3"
// and "tar.gz" gives "*.[tT][aA][rR].[gG][zZ]".
std::string extension_pattern(const std::string& extension) {
    // A lone star must not become "*.*", which would hide files without a dot in their name.
    if (extension == "*") return "*";
    std::string out = "*.";
    // Read as unsigned char because the cctype functions are undefined for negative values, which
    // bytes above 127 can be in a plain char.
    for (unsigned char ch : extension) {
        if (std::isalpha(ch)) {
            out += '[';
            out += char(std::tolower(ch));
            out += char(std::toupper(ch));
            out += ']';
        } else if (ch == '*' || ch == '?' || ch == '[' || ch == ']') {
            // Brackets make a glob character literal: "a?" gives "*.[aA][?]", which matches a real
            // question mark instead of any character.
            out += '[';
            out += char(ch);
            out += ']';
        } else {
            out += char(ch);
        }
    }
    return out;
}

// Checks the fields in a fixed order and returns the first error, so a call with several bad
// fields reports just one. Unknown keys are ignored.
Result<ChooserOptions> parse_chooser_options(const Invoke& call) {
    auto value = arg_value(call, "options", false);
    if (!value) return Error{value.error()};
    ChooserOptions out;
    // A call without options is valid and gets the defaults: one file, no filters and no preset
    // path.
    if (!*value) return out;
    const Json& options = **value;
    if (!options.is_object()) return error(fmt::format("invalid args `options` for command `{}`: expected an object", call.command));
    auto fail = [&](const char* key) {
        // Holds the call by reference, so these error makers must not outlive this function.
        return [&call, key](std::string_view cause) { return options_error(call, key, cause); };
    };
    auto title = optional_text(options, "title", fail("title"));
    if (!title) return Error{title.error()};
    auto directory = optional_flag(options, "directory", fail("directory"));
    if (!directory) return Error{directory.error()};
    auto multiple = optional_flag(options, "multiple", fail("multiple"));
    if (!multiple) return Error{multiple.error()};
    // A path gets the 4096-byte limit of messages, not the 256 bytes of a label.
    auto default_path = optional_text(options, "defaultPath", fail("defaultPath"), kMaxDialogMessage);
    if (!default_path) return Error{default_path.error()};
    auto filters = parse_filters(call, options);
    if (!filters) return Error{filters.error()};
    out.title = *title;
    out.directory = *directory;
    out.multiple = *multiple;
    out.default_path = *default_path;
    out.filters = std::move(*filters);
    return out;
}

Result<AskOptions> parse_ask_options(const Invoke& call) {
    auto message = arg_string(call, "message");
    if (!message) return Error{message.error()};
    if (message->size() > kMaxDialogMessage)
        return error(fmt::format("invalid args `message` for command `{}`: {}", call.command, too_long(kMaxDialogMessage)));
    AskOptions out;
    out.message = *message;
    const Json& args = *call.args;
    auto fail = [&](const char* key) {
        return [&call, key](std::string_view cause) {
            return error(fmt::format("invalid args `{}` for command `{}`: {}", key, call.command, cause));
        };
    };
    auto title = optional_text(args, "title", fail("title"));
    if (!title) return Error{title.error()};
    out.title = *title;
    auto kind = optional_text(args, "kind", fail("kind"));
    if (!kind) return Error{kind.error()};
    // A missing kind keeps Info. The names are compared exactly, so "Warning" with a capital is
    // refused.
    if (*kind) {
        if (**kind == "info") out.kind = AskKind::Info;
        else if (**kind == "warning") out.kind = AskKind::Warning;
        else if (**kind == "error") out.kind = AskKind::Error;
        else return fail("kind")(fmt::format("unknown kind `{}` (expected info, warning or error)", **kind));
    }
    // Each key is paired with a pointer to the field it fills. An empty label keeps the default,
    // so okLabel "" still shows "OK" rather than a blank button.
    for (auto [key, label] : {std::pair{"okLabel", &out.ok_label}, std::pair{"cancelLabel", &out.cancel_label}}) {
        auto text = optional_text(args, key, fail(key));
        if (!text) return Error{text.error()};
        if (*text && !(*text)->empty()) *label = **text;
    }
    return out;
}

bool DialogPlugin::handle(App&, const std::string& command, Invoke& call) {
    // Tested before the switch of threads, so an unknown command is reported to the caller at
    // once.
    if (command != "open" && command != "save" && command != "ask") return false;
    if (!is_main_thread()) {
        // GTK lives on the main thread; the call is answered from there.
        run_on_main([this, command, call = std::move(call)]() mutable {
            // The handler ignores its App argument, so an empty one serves here and the caller's
            // reference need not outlive the call.
            App app;
            handle(app, command, call);
        });
        return true;
    }
    // Each dialog is a window of its own: a page that asks for hundreds
    // would keep the main loop making them.
    int& open = open_dialogs_[call.window_label];
    // With three dialogs open a fourth is let through; with four the next is rejected before its
    // arguments are parsed.
    if (open >= kMaxOpenDialogs) {
        call.reply.reject(fmt::format("too many dialogs open on window \"{}\" (at most {})", call.window_label,
                                      kMaxOpenDialogs));
        return true;
    }
    auto* dialog = command == "ask" ? show_ask(call) : show_chooser(call, command == "save");
    // Null means the reply has already been rejected, so the call is handled and the count stays
    // as it was.
    if (!dialog) return true;
    ++open;
    struct Closed {
        DialogPlugin* plugin;
        std::string label;
    };
    // The connection owns the Closed record and deletes it when it goes away. The record holds a
    // plain pointer to the plugin, which must therefore outlive its dialogs.
    g_signal_connect_data(
        dialog, "destroy",
        G_CALLBACK(+[](GtkWidget*, gpointer data) {
            auto* closed = static_cast<Closed*>(data);
            --closed->plugin->open_dialogs_[closed->label];
        }),
        new Closed{this, call.window_label}, [](gpointer data, GClosure*) { delete static_cast<Closed*>(data); },
        GConnectFlags(0));
    return true;
}

}  // namespace orvanta::framework
