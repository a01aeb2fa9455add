/*
 * Leaves the lower-casing of a single code point to GLib.
 */
#include "platform/unicode.hpp"

#include <glib.h>

char32_t unicode_simple_lower(char32_t c) {
  return g_unichar_tolower(c);
}
