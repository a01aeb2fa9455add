#pragma once

#include "platform/os_result.hpp"
#include "platform/unique_fd.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The system's temporary folder ($TMPDIR, else /tmp).
std::filesystem::path system_temp_dir();

// Whole nanoseconds since the Unix epoch, 0 when the clock reads earlier than the epoch.
std::uint64_t nanos_since_epoch();

// A path in a temporary folder that is removed (unlink, errors ignored) when the owner goes
// away. Move-only.
class TempPath {
public:
  TempPath() = default;
  explicit TempPath(std::string path) : path_(std::move(path)) {}
  TempPath(TempPath &&other) noexcept;
  TempPath &operator=(TempPath &&other) noexcept;
  TempPath(const TempPath &) = delete;
  TempPath &operator=(const TempPath &) = delete;
  ~TempPath() { remove(); }

  const std::string &path() const { return path_; }
  bool empty() const { return path_.empty(); }
  // Removes the file now; later calls do nothing.
  void remove();
  // Forgets the path without removing it (the file was renamed away).
  void release() { path_.clear(); }

private:
  std::string path_;
};

// A private folder (mode 0700) made with mkdtemp, removed with everything in it when the owner
// goes away (links inside are removed, never followed). Move-only.
class TempDir {
public:
  TempDir() = default;
  explicit TempDir(std::string path) : path_(std::move(path)) {}
  TempDir(TempDir &&other) noexcept;
  TempDir &operator=(TempDir &&other) noexcept;
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  ~TempDir() { remove(); }

  const std::string &path() const { return path_; }
  // Removes the folder and its content now (errors ignored); later calls do nothing.
  void remove();

private:
  std::string path_;
};

// Creates the folder `dir`/`prefix` + six random characters with mkdtemp.
OsResult<TempDir> create_temp_dir(const std::filesystem::path &dir, std::string_view prefix);

// A freshly created temporary file with its open write descriptor.
struct CreatedTempFile {
  TempPath path;
  UniqueFd fd;
};

// Creates `dir`/`prefix` + N + `suffix`, N = nanos_since_epoch(), with
// O_CREAT|O_EXCL|O_NOFOLLOW and mode 0600. When the name is taken (a file or a planted link),
// the clock is read again and another name tried, up to a bounded number of times. Fails with
// the errno of the last attempt.
OsResult<CreatedTempFile> create_temp_file(const std::filesystem::path &dir,
                                           std::string_view prefix, std::string_view suffix);

// Creates a symbolic link `dir`/`prefix` + N + `suffix` pointing at `target` (made absolute),
// retrying on a clash like create_temp_file. Fails with the errno of the last attempt.
OsResult<TempPath> create_temp_symlink(const std::filesystem::path &dir, std::string_view prefix,
                                       std::string_view suffix, const std::string &target);

// Creates `path` exclusively (O_CREAT|O_EXCL|O_NOFOLLOW, 0600) as an empty file, so that a
// program told to write there writes into a file of ours and never through a planted link.
OsResult<TempPath> reserve_temp_name(const std::string &path);

// A temporary file made like create_temp_file holding `bytes`, written and closed.
OsResult<TempPath> write_temp_file(const std::filesystem::path &dir, std::string_view prefix,
                                   std::string_view suffix, std::string_view bytes);
