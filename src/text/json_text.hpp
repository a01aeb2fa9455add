#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// `text` as a JSON value: the string, or null.
nlohmann::ordered_json optional_text(const std::optional<std::string> &text);

// Pieces of reply JSON written directly. A reply that carries megabytes of base64 is built by
// appending instead of through a JSON value: base64 needs no escaping, and nlohmann's dump
// looks at every character on its way out (about 15 ms per mebibyte of text).

// `text` as a JSON string, escaped; invalid UTF-8 becomes U+FFFD as in every other reply.
std::string json_string(const std::string &text);

// `text` as a JSON string, or null.
std::string json_string_or_null(const std::optional<std::string> &text);

// Appends base64 `text` as a JSON string (or null) without looking at its characters.
void append_base64_or_null(std::string &out, const std::optional<std::string> &text);
