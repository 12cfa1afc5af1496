// Native GTK dialogs owned by an app window. Private to the framework.
//
// A dialog is modal for its own window only (that window gets a window group
// of its own, so the other windows keep taking input) and never blocks the
// main loop: it is shown, and its answer arrives later through a callback.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

namespace orvanta::framework {

// The GTK window of a live app window, or null.
GtkWindow* gtk_window_of(std::string_view label);

// Makes `dialog` modal and transient for `parent` (when there is one) and
// puts both into the parent's own window group.
void attach_to_parent(GtkWindow* dialog, GtkWindow* parent);

// Shows the dialog and calls `done` exactly once: with the response, or
// with GTK_RESPONSE_NONE when the dialog is destroyed unanswered (its parent
// closed). The dialog is destroyed right after `done` returns; `done` may
// read the dialog's widgets except in the GTK_RESPONSE_NONE case.
using DialogDone = std::function<void(GtkDialog* dialog, int response)>;
void show_dialog_async(GtkDialog* dialog, DialogDone done);

struct MessageDialogSpec {
    std::string title;
    std::string message;
    GtkMessageType type = GTK_MESSAGE_INFO;
    std::string ok_label = "OK";
    std::string cancel_label;  // empty: no cancel button
};

// A message dialog with the cancel button (if any) first and the OK button
// as the default (Enter), answering GTK_RESPONSE_OK or GTK_RESPONSE_CANCEL.
// Escape and the window's close button answer GTK_RESPONSE_DELETE_EVENT.
GtkDialog* make_message_dialog(GtkWindow* parent, const MessageDialogSpec& spec);

}  // namespace orvanta::framework
