#include "commands/export.hpp"

#include "commands/utf8.hpp"
#include "platform/io_error.hpp"
#include "platform/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kCopyChunk = 1U << 20U;

// Closes `fd` now, reporting a failed close (a late write error) as its errno.
int close_checked(UniqueFd &fd) {
  return ::close(fd.release()) == 0 ? 0 : errno;
}

bool has_nul(const std::string &text) {
  return text.find('\0') != std::string::npos;
}

bool is_directory(const std::string &path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string parent_of(const std::string &path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') {
    --end;
  }
  const std::size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) {
    return {};
  }
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Creates `path` and its missing parents (mode 0777 before the umask); 0 or an errno.
int make_folders(const std::string &path) {
  if (path.empty() || is_directory(path)) {
    return 0;
  }
  if (mkdir(path.c_str(), 0777) == 0) {
    return 0;
  }
  if (errno == ENOENT) {
    const std::string parent = parent_of(path);
    if (!parent.empty() && parent != path) {
      if (const int error = make_folders(parent); error != 0) {
        return error;
      }
      if (mkdir(path.c_str(), 0777) == 0) {
        return 0;
      }
    }
  }
  const int error = errno;
  // Someone else may have made it meanwhile; a file in the way stays an error.
  return error == EEXIST && is_directory(path) ? 0 : error;
}

std::uint64_t now_nanoseconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto count = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  return count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

// A new, empty file in `folder` under a hidden temporary name, or an errno.
struct TempFile {
  std::string path;
  int fd = -1;
  int error = 0;
};

TempFile create_temp_in(const std::string &folder) {
  for (;;) {
    std::string path = join_path(folder, ".velmora_t_" + std::to_string(now_nanoseconds()));
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      return TempFile{std::move(path), fd, 0};
    }
    if (errno != EEXIST) {
      return TempFile{{}, -1, errno};
    }
  }
}

int write_all(int fd, const char *data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return 0;
}

int copy_by_reading(int from, int to) {
  auto buffer = std::make_unique_for_overwrite<char[]>(kCopyChunk);
  for (;;) {
    const ssize_t count = read(from, buffer.get(), kCopyChunk);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (count == 0) {
      return 0;
    }
    if (const int error = write_all(to, buffer.get(), static_cast<std::size_t>(count));
        error != 0) {
      return error;
    }
  }
}

// Copies the whole content, in the kernel where it can (and shares blocks where the file
// system supports it), else through a buffer. 0 or an errno.
int copy_content(int from, int to) {
  bool copied_any = false;
  for (;;) {
    const ssize_t count = copy_file_range(from, nullptr, to, nullptr, kCopyChunk, 0);
    if (count > 0) {
      copied_any = true;
      continue;
    }
    if (count == 0) {
      return 0;
    }
    if (errno == EINTR) {
      continue;
    }
    const bool unsupported = errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP ||
                             errno == EINVAL || errno == EPERM;
    if (copied_any || !unsupported) {
      return errno;
    }
    return copy_by_reading(from, to);
  }
}

int open_source(const std::string &source, UniqueFd &fd, struct stat &info) {
  if (has_nul(source)) {
    return EINVAL;
  }
  UniqueFd opened(open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (opened.get() < 0) {
    return errno;
  }
  if (fstat(opened.get(), &info) != 0) {
    return errno;
  }
  if (S_ISDIR(info.st_mode)) {
    return EISDIR;
  }
  if (!S_ISREG(info.st_mode)) {
    return EINVAL; // a device or pipe has no content to copy
  }
  fd = std::move(opened);
  return 0;
}

// Writes `source` completely under a temporary name next to `target`, then renames it over
// `target`. The temporary file is removed on any failure. 0 or an errno.
int copy_file(const std::string &source, const std::string &destination,
              const std::string &target) {
  UniqueFd from;
  struct stat info {};
  if (const int error = open_source(source, from, info); error != 0) {
    return error;
  }
  TempFile temp = create_temp_in(destination);
  if (temp.fd < 0) {
    return temp.error;
  }
  UniqueFd to(temp.fd);
  int error = copy_content(from.get(), to.get());
  if (error == 0 && fchmod(to.get(), info.st_mode & 07777) != 0) {
    error = errno;
  }
  if (error == 0 && fdatasync(to.get()) != 0) {
    error = errno;
  }
  if (const int close_error = close_checked(to); error == 0) {
    error = close_error;
  }
  if (error == 0 && rename(temp.path.c_str(), target.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    unlink(temp.path.c_str());
  }
  return error;
}

CopyResult export_one(const std::string &source, const std::string &destination) {
  const std::string target = join_path(destination, last_component(source));
  if (const int error = copy_file(source, destination, target); error != 0) {
    return CopyResult{source, false, io_error_text(error)};
  }
  return CopyResult{source, true, std::nullopt};
}

nlohmann::ordered_json optional_text(const std::optional<std::string> &value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

} // namespace

std::string join_path(const std::string &head, const std::string &tail) {
  if (!tail.empty() && tail.front() == '/') {
    return tail;
  }
  if (head.empty()) {
    return tail;
  }
  if (head.back() == '/') {
    return head + tail;
  }
  return head + "/" + tail;
}

std::string last_component(const std::string &path) {
  std::size_t end = path.size();
  for (;;) {
    while (end > 0 && path[end - 1] == '/') {
      --end;
    }
    const std::size_t start = path.rfind('/', end == 0 ? 0 : end - 1);
    const std::size_t begin = start == std::string::npos ? 0 : start + 1;
    if (end == 0 || begin > end) {
      return {};
    }
    const std::string component = path.substr(begin, end - begin);
    if (component == "..") {
      return {};
    }
    if (component == "." && begin > 0) {
      end = begin; // "a/." names "a"
      continue;
    }
    return component == "." ? std::string() : component;
  }
}

nlohmann::ordered_json to_json(const CopyResult &result) {
  nlohmann::ordered_json json;
  json["file"] = to_valid_utf8(result.file); // unchanged when it came from the page
  json["success"] = result.success;
  json["error"] = optional_text(result.error);
  return json;
}

nlohmann::ordered_json to_json(const ExportResult &result) {
  nlohmann::ordered_json json;
  json["destDir"] = optional_text(result.dest_dir);
  json["results"] = nlohmann::ordered_json::array();
  for (const CopyResult &entry : result.results) {
    json["results"].push_back(to_json(entry));
  }
  json["succeeded"] = result.succeeded;
  json["failed"] = result.failed;
  json["error"] = optional_text(result.error);
  return json;
}

ExportResult export_to_folder(const std::vector<std::string> &source_paths,
                              const std::string &target_folder, const std::string &folder_name) {
  const std::string destination = join_path(target_folder, folder_name);
  const int error = has_nul(destination) ? EINVAL : make_folders(destination);
  if (error != 0) {
    return ExportResult{std::nullopt, {}, 0, 0, io_error_text(error)};
  }
  ExportResult result;
  result.dest_dir = to_valid_utf8(destination);
  result.results.reserve(source_paths.size());
  for (const std::string &source : source_paths) {
    result.results.push_back(export_one(source, destination));
  }
  result.succeeded = static_cast<std::uint64_t>(
      std::count_if(result.results.begin(), result.results.end(),
                    [](const CopyResult &entry) { return entry.success; }));
  result.failed = result.results.size() - result.succeeded;
  return result;
}
