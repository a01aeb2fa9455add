#include "bridge/arg_reader.hpp"

ArgReader::ArgReader(std::string_view command, const nlohmann::json &args)
    : command_(command), args_(args) {}

const nlohmann::json *ArgReader::find(std::string_view key) const {
  if (!args_.is_object()) {
    return nullptr;
  }
  auto it = args_.find(key);
  if (it == args_.end() || it->is_null()) {
    return nullptr;
  }
  return &*it;
}

const nlohmann::json &ArgReader::require(std::string_view key) const {
  const nlohmann::json *value = find(key);
  if (value == nullptr) {
    fail(key, "command " + command_ + " missing required key " + std::string(key));
  }
  return *value;
}

void ArgReader::fail(std::string_view key, std::string_view reason) const {
  throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + command_ +
                      "`: " + std::string(reason));
}

void ArgReader::fail_type(std::string_view key, const nlohmann::json &value,
                          std::string_view expected) const {
  fail(key,
       "invalid type: " + std::string(value.type_name()) + ", expected " + std::string(expected));
}

std::string ArgReader::text(std::string_view key) const {
  const nlohmann::json &value = require(key);
  if (!value.is_string()) {
    fail_type(key, value, "a string");
  }
  return value.get<std::string>();
}

std::vector<std::string> ArgReader::text_list(std::string_view key) const {
  const nlohmann::json &value = require(key);
  if (!value.is_array()) {
    fail_type(key, value, "a sequence");
  }
  std::vector<std::string> texts;
  texts.reserve(value.size());
  for (const nlohmann::json &item : value) {
    if (!item.is_string()) {
      fail_type(key, item, "a string");
    }
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

bool ArgReader::boolean(std::string_view key) const {
  const nlohmann::json &value = require(key);
  if (!value.is_boolean()) {
    fail_type(key, value, "a boolean");
  }
  return value.get<bool>();
}

std::optional<std::string> ArgReader::optional_text(std::string_view key) const {
  const nlohmann::json *value = find(key);
  if (value == nullptr) {
    return std::nullopt;
  }
  if (!value->is_string()) {
    fail_type(key, *value, "a string");
  }
  return value->get<std::string>();
}

std::optional<std::uint64_t> ArgReader::optional_count(std::string_view key) const {
  const nlohmann::json *value = find(key);
  if (value == nullptr) {
    return std::nullopt;
  }
  if (!value->is_number_unsigned()) {
    fail_type(key, *value, "a non-negative integer");
  }
  return value->get<std::uint64_t>();
}
