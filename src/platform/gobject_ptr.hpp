#pragma once

#include <glib-object.h>
#include <memory>

// Owners for GLib handles, for the code that uses GLib directly (platform/ and shell/): one
// reference to a GObject, memory from g_malloc, a GError.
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
template <typename T> using GFreePtr = std::unique_ptr<T, GFreeDeleter>;
using GCharPtr = GFreePtr<gchar>;

struct GErrorDeleter {
  void operator()(GError *error) const {
    if (error != nullptr) {
      g_error_free(error);
    }
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

template <typename T> GObjectPtr<T> adopt_ref(T *object) {
  return GObjectPtr<T>(object);
}
template <typename T> GObjectPtr<T> take_ref(T *object) {
  return GObjectPtr<T>(static_cast<T *>(g_object_ref(object)));
}
