#include "platform/trash.hpp"

#include <gio/gio.h>
#include <memory>

namespace {

struct GObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorDeleter {
  void operator()(GError *error) const { g_error_free(error); }
};

} // namespace

bool GioTrash::move_to_trash(const std::string &path) {
  if (path.find('\0') != std::string::npos) {
    return false;
  }
  std::unique_ptr<GFile, GObjectDeleter> file(g_file_new_for_path(path.c_str()));
  GError *raw_error = nullptr;
  const gboolean moved = g_file_trash(file.get(), nullptr, &raw_error);
  std::unique_ptr<GError, GErrorDeleter> error(raw_error);
  return moved != FALSE;
}

Trash &system_trash() {
  static GioTrash trash;
  return trash;
}
