#include "framework/script_dialogs.hpp"

#include "framework/core.hpp"
#include "framework/native_dialog.hpp"
#include "framework/plugins/dialog_plugin.hpp"

namespace orvanta::framework {

namespace {

// A page's text cut to what a dialog shows (laid out on the main thread, a
// long text holds it for seconds), at a character boundary, with "…" where
// it was cut.
std::string bounded(const char* text) {
    std::string_view whole = text ? text : "";
    if (whole.size() <= kMaxDialogMessage) return std::string(whole);
    size_t end = kMaxDialogMessage;
    while (end > 0 && (uint8_t(whole[end]) & 0xC0) == 0x80) --end;
    return std::string(whole.substr(0, end)) + "…";
}

MessageDialogSpec spec_for(WebKitScriptDialog* dialog) {
    MessageDialogSpec spec;
    spec.title = core()->context.product_name;
    spec.message = bounded(webkit_script_dialog_get_message(dialog));
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            spec.type = GTK_MESSAGE_INFO;
            break;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            spec.type = GTK_MESSAGE_QUESTION;
            spec.cancel_label = "Cancel";
            break;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            spec.type = GTK_MESSAGE_WARNING;
            spec.ok_label = "Leave Page";
            spec.cancel_label = "Stay on Page";
            break;
    }
    return spec;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* script, gpointer) {
    if (!App().plugin<DialogPlugin>()) return FALSE;  // WebKit's own dialog

    auto* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    auto* parent = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    auto* dialog = make_message_dialog(parent, spec_for(script));

    GtkEntry* entry = nullptr;
    if (webkit_script_dialog_get_dialog_type(script) == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        auto* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
        auto* widget = gtk_entry_new();
        entry = GTK_ENTRY(widget);
        gtk_entry_set_text(entry, bounded(webkit_script_dialog_prompt_get_default_text(script)).c_str());
        gtk_entry_set_activates_default(entry, TRUE);
        gtk_box_pack_end(GTK_BOX(area), widget, FALSE, FALSE, 0);
        gtk_widget_show(widget);
        gtk_widget_grab_focus(widget);
    }

    // The page waits in its script until the dialog is closed; answering
    // later is what keeps the main loop free meanwhile.
    webkit_script_dialog_ref(script);
    show_dialog_async(dialog, [script, entry](GtkDialog*, int response) {
        bool ok = response == GTK_RESPONSE_OK;
        switch (webkit_script_dialog_get_dialog_type(script)) {
            case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                webkit_script_dialog_confirm_set_confirmed(script, ok);
                break;
            case WEBKIT_SCRIPT_DIALOG_PROMPT:
                // Not setting a text answers null, as a cancelled prompt must.
                if (ok) webkit_script_dialog_prompt_set_text(script, gtk_entry_get_text(entry));
                break;
            case WEBKIT_SCRIPT_DIALOG_ALERT:
                break;
        }
        webkit_script_dialog_close(script);
        webkit_script_dialog_unref(script);
    });
    return TRUE;
}

}  // namespace

void install_script_dialogs(WindowState& state) {
    g_signal_connect(state.view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
}

}  // namespace orvanta::framework
