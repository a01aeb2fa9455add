#pragma once

// The simple (one-to-one) Unicode lower-case mapping of the code point `c`, from the system's
// Unicode tables (GLib); `c` itself when it has none.
char32_t unicode_simple_lower(char32_t c);
