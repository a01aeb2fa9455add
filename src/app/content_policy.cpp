#include "app/content_policy.hpp"

std::string content_security_policy(std::string_view script_hashes) {
  std::string script_src = "script-src 'self' 'unsafe-inline'";
  if (!script_hashes.empty()) {
    script_src += " " + std::string(script_hashes);
  }
  return "default-src 'self' asset: preview: blob: data:; "
         "img-src 'self' asset: preview: blob: data:; " +
         script_src +
         "; "
         "style-src 'self' 'unsafe-inline'; "
         // A preview that cannot be made answers with its reason as text, read by fetch.
         "connect-src 'self' preview:";
}
