/*
 * Creates temporary files, links and folders and ties each to an owner that deletes it. Names come
 * from the clock, but it is exclusive creation that makes them unique: a taken name fails with
 * EEXIST and is tried again with a new reading. An empty path means that an owner holds nothing,
 * which moves, removal and destruction rely on.
 */
#include "platform/temp_files.hpp"

#include "platform/files.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

// How often a clashing name is retried before giving up.
constexpr int kMaxAttempts = 1000;

std::string temp_name(const std::filesystem::path &dir, std::string_view prefix,
                      std::string_view suffix) {
  // With prefix "a_", suffix ".jpg" and a clock reading of 17, the name is "a_17.jpg".
  std::string name(prefix);
  name += std::to_string(nanos_since_epoch());
  name += suffix;
  return (dir / name).string();
}

} // namespace

std::filesystem::path system_temp_dir() {
  std::error_code error;
  auto dir = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : dir;
}

std::uint64_t nanos_since_epoch() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos);
}

// A plain string move leaves the source's value unspecified; it must be empty, or the source's
// destructor could unlink the file now owned here.
TempPath::TempPath(TempPath &&other) noexcept : path_(std::exchange(other.path_, {})) {}

TempPath &TempPath::operator=(TempPath &&other) noexcept {
  // Without this test, assigning an object to itself would delete its own file.
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

void TempPath::remove() {
  if (!path_.empty()) {
    ::unlink(path_.c_str());
    path_.clear();
  }
}

TempDir::TempDir(TempDir &&other) noexcept : path_(std::exchange(other.path_, {})) {}

TempDir &TempDir::operator=(TempDir &&other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

void TempDir::remove() {
  if (!path_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
  }
}

OsResult<TempDir> create_temp_dir(const std::filesystem::path &dir, std::string_view prefix) {
  std::string pattern = (dir / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp reads a C string that must end in XXXXXX; a NUL inside would cut those off. On success
  // it writes the final name into `pattern`.
  if (pattern.find('\0') != std::string::npos) {
    return OsError::from_errno(EINVAL);
  }
  if (::mkdtemp(pattern.data()) == nullptr) {
    return last_os_error();
  }
  return TempDir(std::move(pattern));
}

OsResult<CreatedTempFile> create_temp_file(const std::filesystem::path &dir,
                                           std::string_view prefix, std::string_view suffix) {
  // Starts as EEXIST to enter the loop. Any other error, such as EACCES, ends it after that
  // attempt; after kMaxAttempts clashes EEXIST itself is returned.
  int last_error = EEXIST;
  for (int attempt = 0; attempt < kMaxAttempts && last_error == EEXIST; ++attempt) {
    std::string path = temp_name(dir, prefix, suffix);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      return CreatedTempFile{TempPath(std::move(path)), UniqueFd(fd)};
    }
    last_error = errno;
  }
  return OsError::from_errno(last_error);
}

OsResult<TempPath> create_temp_symlink(const std::filesystem::path &dir, std::string_view prefix,
                                       std::string_view suffix, const std::string &target) {
  std::error_code error;
  // A relative link target is resolved from the link's own folder, not from our working folder, so
  // it is made absolute first.
  const auto absolute = std::filesystem::absolute(target, error);
  if (error) {
    return OsError::from_errno(error.value());
  }
  int last_error = EEXIST;
  for (int attempt = 0; attempt < kMaxAttempts && last_error == EEXIST; ++attempt) {
    std::string path = temp_name(dir, prefix, suffix);
    if (::symlink(absolute.c_str(), path.c_str()) == 0) {
      return TempPath(std::move(path));
    }
    last_error = errno;
  }
  return OsError::from_errno(last_error);
}

OsResult<TempPath> reserve_temp_name(const std::string &path) {
  // The descriptor closes on return and the empty file stays. When the name is taken there is no
  // retry, and no owner is made that could delete the existing file.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) {
    return last_os_error();
  }
  return TempPath(path);
}

OsResult<TempPath> write_temp_file(const std::filesystem::path &dir, std::string_view prefix,
                                   std::string_view suffix, std::string_view bytes) {
  auto created = create_temp_file(dir, prefix, suffix);
  if (!created) {
    return created.error();
  }
  if (auto written = write_all(created->fd.get(), bytes); !written) {
    return written.error();
  }
  // Some file systems report a failed write only at close. On either early return `created` goes
  // away and unlinks the partial file.
  if (auto closed = close_checked(created->fd); !closed) {
    return closed.error();
  }
  return std::move(created->path);
}
