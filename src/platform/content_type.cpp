/*
 * Guesses a file's MIME type in two GLib steps, first a content type, then its MIME name, with a
 * fixed fallback when GLib gives none.
 */
#include "platform/content_type.hpp"

#include "platform/gobject_ptr.hpp"

#include <gio/gio.h>

std::string guess_mime_type(std::string_view file_name, std::string_view head) {
  const std::string name(file_name);
  gboolean uncertain = FALSE;
  const GCharPtr type(g_content_type_guess(
      name.c_str(), reinterpret_cast<const guchar *>(head.data()), head.size(), &uncertain));
  const GCharPtr mime(g_content_type_get_mime_type(type.get()));
  return mime ? std::string(mime.get()) : "application/octet-stream";
}
