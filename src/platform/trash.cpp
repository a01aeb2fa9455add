/*
 * Hands one file to GIO's trash call and reports only whether it worked, not why it failed.
 */
#include "platform/trash.hpp"

#include "platform/gobject_ptr.hpp"

#include <gio/gio.h>

bool GioTrash::move_to_trash(const std::string &path) {
  // c_str() would end at the NUL: "a\0b" would trash "a".
  if (path.find('\0') != std::string::npos) {
    return false;
  }
  const GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GError *raw_error = nullptr;
  const gboolean moved = g_file_trash(file.get(), nullptr, &raw_error);
  const GErrorPtr error(raw_error);
  return moved != FALSE;
}

Trash &system_trash() {
  static GioTrash trash;
  return trash;
}
