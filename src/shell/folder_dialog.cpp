/*
 * Shows one native folder chooser at a time and gives its outcome to the callback passed to
 * choose. A non-null dialog_ means that a request is open; the response handler turns the answer
 * into an optional path, and finish clears the state and calls back.
 */
#include "shell/folder_dialog.hpp"

#include "platform/gobject_ptr.hpp"
#include "text/utf8.hpp"

#include <utility>

FolderDialog::~FolderDialog() {
  if (dialog_ != nullptr) {
    // Disconnected first, so that no response can reach an object being destroyed; a pending
    // callback is dropped uncalled.
    g_signal_handlers_disconnect_by_data(dialog_, this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog_));
    g_object_unref(dialog_);
  }
}

void FolderDialog::choose(std::function<void(std::optional<std::string>)> done) {
  if (dialog_ != nullptr) {
    done(std::nullopt);
    return;
  }
  done_ = std::move(done);
  dialog_ = gtk_file_chooser_native_new("Select photo folder", parent_,
                                        GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog_), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog_), FALSE);
  g_signal_connect(dialog_, "response", G_CALLBACK(&FolderDialog::on_response), this);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog_));
}

void FolderDialog::on_response(GtkNativeDialog *dialog, int response, gpointer self) {
  std::optional<std::string> folder;
  // Cancelling, closing the dialog or picking a place without a local path leaves the folder
  // empty, which the caller sees as null.
  if (response == GTK_RESPONSE_ACCEPT) {
    auto file = adopt_ref(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
    GCharPtr path(file ? g_file_get_path(file.get()) : nullptr);
    if (path) {
      folder = to_valid_utf8(path.get());
    }
  }
  static_cast<FolderDialog *>(self)->finish(std::move(folder));
}

void FolderDialog::finish(std::optional<std::string> folder) {
  // Both members are emptied before the callback runs, so it may call choose again at once.
  GtkFileChooserNative *dialog = std::exchange(dialog_, nullptr);
  auto done = std::exchange(done_, nullptr);
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
  g_object_unref(dialog);
  if (done) {
    done(std::move(folder));
  }
}
