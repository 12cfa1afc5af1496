/*
 * Wraps GTK dialogs so that an answer reaches one callback without a nested main loop. A dialog is
 * built, attached to its parent, then shown with its callback stored on the dialog itself. Both
 * the "response" and "destroy" signals lead to the same completion step, and a shared flag lets
 * the first of them win.
 */
#include "framework/native_dialog.hpp"

#include <memory>

#include "framework/core.hpp"

namespace orvanta::framework {

namespace {

struct PendingDialog {
    DialogDone done;
    bool finished = false;
};

void finish(GtkDialog* dialog, PendingDialog* pending, int response) {
    // Destroying an answered dialog emits "destroy", which comes back here; the flag stops a
    // second call.
    if (pending->finished) return;
    pending->finished = true;
    // Moved to a local, so whatever the callback captured is released on return rather than when
    // the dialog is finalized.
    auto done = std::move(pending->done);
    done(dialog, response);
}

void on_response(GtkDialog* dialog, int response, gpointer data) {
    auto* pending = static_cast<PendingDialog*>(data);
    if (pending->finished) return;
    finish(dialog, pending, response);
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_destroy(GtkWidget* widget, gpointer data) {
    finish(GTK_DIALOG(widget), static_cast<PendingDialog*>(data), GTK_RESPONSE_NONE);
}

// Labels are shown as given: an underscore is not a mnemonic marker.
GtkWidget* add_button(GtkDialog* dialog, const std::string& label, int response) {
    auto* button = gtk_button_new_with_label(label.c_str());
    // GTK accepts a widget as the default only if it has this flag.
    gtk_widget_set_can_default(button, TRUE);
    // Needed per button: show_dialog_async shows the dialog with gtk_widget_show, which does not
    // show children.
    gtk_widget_show(button);
    gtk_dialog_add_action_widget(dialog, button, response);
    return button;
}

}  // namespace

GtkWindow* gtk_window_of(std::string_view label) {
    auto* c = core();
    if (!c) return nullptr;
    auto state = c->find(label);
    if (!state || !state->alive || !state->window) return nullptr;
    return GTK_WINDOW(state->window);
}

void attach_to_parent(GtkWindow* dialog, GtkWindow* parent) {
    gtk_window_set_modal(dialog, TRUE);
    if (!parent) return;
    // Without a group of its own the parent shares the default group with
    // every other window, and the dialog's grab would freeze them all.
    if (!gtk_window_has_group(parent)) {
        auto* group = gtk_window_group_new();
        gtk_window_group_add_window(group, parent);
        // The group's member windows keep it alive, so the creating reference can go.
        g_object_unref(group);
    }
    gtk_window_set_transient_for(dialog, parent);
    gtk_window_set_destroy_with_parent(dialog, TRUE);
    gtk_window_group_add_window(gtk_window_get_group(parent), dialog);
}

void show_dialog_async(GtkDialog* dialog, DialogDone done) {
    auto* pending = new PendingDialog{std::move(done)};
    // Tied to the dialog's finalization, so the state outlives both signal handlers.
    g_object_set_data_full(G_OBJECT(dialog), "orvanta-pending-dialog", pending,
                           [](gpointer p) { delete static_cast<PendingDialog*>(p); });
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), pending);
    gtk_widget_show(GTK_WIDGET(dialog));
    gtk_window_present(GTK_WINDOW(dialog));
}

GtkDialog* make_message_dialog(GtkWindow* parent, const MessageDialogSpec& spec) {
    // "%s": the message is shown as given, never read as a format.
    auto* widget = gtk_message_dialog_new(parent, GtkDialogFlags(0), spec.type, GTK_BUTTONS_NONE, "%s",
                                          spec.message.c_str());
    auto* dialog = GTK_DIALOG(widget);
    gtk_window_set_title(GTK_WINDOW(widget), spec.title.c_str());
    attach_to_parent(GTK_WINDOW(widget), parent);
    if (!spec.cancel_label.empty()) add_button(dialog, spec.cancel_label, GTK_RESPONSE_CANCEL);
    auto* ok = add_button(dialog, spec.ok_label, GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);
    // Otherwise the cancel button, added first, could take the initial focus and receive Enter.
    gtk_widget_grab_focus(ok);
    return dialog;
}

}  // namespace orvanta::framework
