/*
 * Gives GLib objects, strings and errors unique_ptr owners that release them with the matching
 * GLib call.
 */
#pragma once

#include <glib-object.h>
#include <memory>

// Owns one reference to a GObject (or a GLib-allocated string with GFreePtr).
struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) {
      g_object_unref(object);
    }
  }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError *error) const {
    if (error != nullptr) {
      g_error_free(error);
    }
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// For a reference the caller already owns, such as a `_new` result; null is allowed.
template <typename T> GObjectPtr<T> adopt_ref(T *object) {
  return GObjectPtr<T>(object);
}
// For a borrowed pointer: adds a reference, so the object must not be null.
template <typename T> GObjectPtr<T> take_ref(T *object) {
  return GObjectPtr<T>(static_cast<T *>(g_object_ref(object)));
}
