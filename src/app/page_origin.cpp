#include "app/page_origin.hpp"

#include "app/window_settings.hpp"

bool is_app_page_uri(std::string_view uri) {
  if (!uri.starts_with(kPageOrigin)) {
    return false;
  }
  // The origin must end where the path starts: "velmora://localhost.example/" is another host.
  const std::string_view rest = uri.substr(kPageOrigin.size());
  return rest.empty() || rest.front() == '/';
}
