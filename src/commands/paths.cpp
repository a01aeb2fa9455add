/*
 * Looks for a folder, reads the start of a file as base64, and hands paths and addresses to the
 * desktop's opener. A folder that is not found comes back as an unresolved result, and a failed
 * read as error text without data. The JSON functions then write those results out, with null
 * where an optional value is absent.
 */
#include "commands/paths.hpp"

#include "app/identity.hpp"
#include "commands/base64.hpp"
#include "commands/json_text.hpp"
#include "platform/io_error.hpp"
#include "platform/opener.hpp"
#include "platform/unique_fd.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <glib.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool is_folder(const std::string &path) {
  struct stat info {};
  // The NUL check comes first because c_str() would end at that character and stat would answer
  // for a shorter path. Links are followed, so a link to a folder counts as one.
  return path.find('\0') == std::string::npos && stat(path.c_str(), &info) == 0 &&
         S_ISDIR(info.st_mode);
}

std::string home_folder() {
  const char *home = std::getenv("HOME");
  // A HOME that is not UTF-8 counts as unset, since the paths built from it go into JSON, which
  // holds only UTF-8 text.
  if (home == nullptr || g_utf8_validate(home, -1, nullptr) == FALSE) {
    return {};
  }
  return home;
}

nlohmann::ordered_json optional_text(const std::optional<std::string> &value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

} // namespace

nlohmann::ordered_json to_json(const ResolveResult &result) {
  nlohmann::ordered_json json;
  json["resolved"] = result.resolved;
  json["path"] = optional_text(result.path);
  json["candidates"] = nlohmann::ordered_json::array();
  for (const std::string &candidate : result.candidates) {
    json["candidates"].push_back(candidate);
  }
  return json;
}

nlohmann::ordered_json to_json(const ReadSliceResult &result) {
  nlohmann::ordered_json json;
  json["data"] = optional_text(result.data);
  json["error"] = optional_text(result.error);
  return json;
}

std::string to_json_text(const ReadSliceResult &result) {
  std::string text;
  // The data goes straight into the reserved text, without a copy in a JSON object on the way.
  text.reserve((result.data ? result.data->size() : 0) + 64);
  text += "{\"data\":";
  append_base64_or_null(text, result.data);
  text += ",\"error\":" + json_string_or_null(result.error);
  text += '}';
  return text;
}

ResolveResult resolve_path(const std::optional<std::string> &folder_name,
                           const std::optional<std::string> &user_path) {
  // A given path decides alone: the folder name is not consulted, even when the path turns out not
  // to be a folder.
  if (user_path) {
    if (is_folder(*user_path)) {
      return ResolveResult{true, *user_path, {}};
    }
    return ResolveResult{false, std::nullopt, {}};
  }
  const std::string home = home_folder();
  const std::string name = folder_name.value_or("");
  const std::array<std::string, 5> search_folders = {
      home + "/Desktop", home + "/Pictures", home + "/Downloads", home + "/Documents", home};
  ResolveResult result;
  for (const std::string &folder : search_folders) {
    std::string candidate = folder + "/" + name;
    if (is_folder(candidate)) {
      result.candidates.push_back(std::move(candidate));
    }
  }
  // Only a single match settles the question: "Trip" in both Pictures and Downloads is returned as
  // two candidates with no path chosen.
  if (result.candidates.size() == 1) {
    result.resolved = true;
    result.path = result.candidates.front();
  }
  return result;
}

ReadSliceResult read_file_slice(const std::string &file_path,
                                std::optional<std::uint64_t> byte_length) {
  const std::uint64_t wanted = byte_length.value_or(kMaxSliceLength);
  // The bound is applied before narrowing, so a huge request becomes kMaxSliceLength rather than a
  // truncated number.
  const auto length = static_cast<std::size_t>(wanted < kMaxSliceLength ? wanted : kMaxSliceLength);
  if (file_path.find('\0') != std::string::npos) {
    return ReadSliceResult{std::nullopt, io_error_text(EINVAL)};
  }
  const UniqueFd file(open(file_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    return ReadSliceResult{std::nullopt, io_error_text(errno)};
  }
  auto buffer = std::make_unique_for_overwrite<char[]>(length > 0 ? length : 1);
  ssize_t count = 0;
  // A read interrupted by a signal is tried again. Otherwise there is one read, so fewer bytes
  // than asked for, or none from an empty file, count as success.
  do {
    count = read(file.get(), buffer.get(), length);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    return ReadSliceResult{std::nullopt, io_error_text(errno)};
  }
  return ReadSliceResult{
      base64_encode(std::string_view(buffer.get(), static_cast<std::size_t>(count))), std::nullopt};
}

void open_path(const std::string &path) {
  xdg_opener().open(path);
}

void open_external(const std::string &url) {
  xdg_opener().open(url);
}

std::string get_app_version() {
  return std::string(kAppVersion);
}
