/*
 * Turns plain and optional strings into JSON, either as a value for a larger document or as
 * finished text for a reply.
 */
#include "text/json_text.hpp"

nlohmann::ordered_json optional_text(const std::optional<std::string> &text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

std::string json_string(const std::string &text) {
  // The replace handler matters: under the default strict one, dump throws on invalid UTF-8.
  return nlohmann::ordered_json(text).dump(-1, ' ', false,
                                           nlohmann::ordered_json::error_handler_t::replace);
}

std::string json_string_or_null(const std::optional<std::string> &text) {
  return text ? json_string(*text) : std::string("null");
}

void append_base64_or_null(std::string &out, const std::optional<std::string> &text) {
  if (!text) {
    out += "null";
    return;
  }
  out += '"';
  out += *text; // A-Z a-z 0-9 + / =: nothing to escape
  out += '"';
}
