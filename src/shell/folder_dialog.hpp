#pragma once

#include <functional>
#include <gtk/gtk.h>
#include <optional>
#include <string>

// The native folder chooser, run on the main loop. A request made while the dialog is
// already open is answered with null and the open dialog is kept.
class FolderDialog {
public:
  explicit FolderDialog(GtkWindow *parent) : parent_(parent) {}
  FolderDialog(const FolderDialog &) = delete;
  FolderDialog &operator=(const FolderDialog &) = delete;
  ~FolderDialog();

  void choose(std::function<void(std::optional<std::string>)> done);

private:
  static void on_response(GtkNativeDialog *dialog, int response, gpointer self);
  void finish(std::optional<std::string> folder);

  GtkWindow *parent_;
  GtkFileChooserNative *dialog_ = nullptr;
  std::function<void(std::optional<std::string>)> done_;
};
