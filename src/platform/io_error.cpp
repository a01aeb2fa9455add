#include "platform/io_error.hpp"

#include <array>
#include <clocale>
#include <cstring>

namespace {

// strerror_r comes in two shapes (GNU returns a pointer, XSI an int); both are handled.
[[maybe_unused]] const char *pick(const char *gnu_result, const char *) {
  return gnu_result;
}
[[maybe_unused]] const char *pick(int xsi_result, const char *buffer) {
  return xsi_result == 0 ? buffer : "Unknown error";
}

// The texts are the system's untranslated ones whatever locale the GTK shell selected, so
// the page always sees "No such file or directory (os error 2)".
locale_t c_locale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

} // namespace

std::string io_error_text(int errnum) {
  std::string description;
  if (locale_t locale = c_locale(); locale != static_cast<locale_t>(nullptr)) {
    description = strerror_l(errnum, locale);
  } else {
    std::array<char, 256> buffer{};
    description = pick(strerror_r(errnum, buffer.data(), buffer.size()), buffer.data());
  }
  return description + " (os error " + std::to_string(errnum) + ")";
}

std::string error_text(const OsError &error) {
  return error.number() == 0 ? std::string("Not a regular file") : io_error_text(error.number());
}
