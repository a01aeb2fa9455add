#pragma once

#include "platform/os_result.hpp"
#include "platform/unique_fd.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Files and folders. Paths holding a NUL byte name no file: every function refuses them with
// EINVAL rather than act on the shorter path before the NUL.

// A regular file open for reading.
struct OpenedFile {
  UniqueFd fd;
  std::uint64_t size = 0;
  unsigned permissions = 0; // the mode's permission bits
};

// Opens `path` for reading (O_NONBLOCK, so that opening a FIFO never waits for a writer, and
// O_CLOEXEC) and makes sure it is a regular file: EISDIR for a folder, not_a_regular_file for
// anything else (a FIFO, a device, a socket).
OsResult<OpenedFile> open_regular_file(const std::string &path);

// Reads from `fd` at `offset` until `into` is full or the file ends; returns how many bytes it
// read.
OsResult<std::size_t> read_at(int fd, std::uint64_t offset, std::span<char> into);

// At most the first `max_bytes` bytes of the regular file at `path`.
OsResult<std::string> read_file_head(const std::string &path, std::uint64_t max_bytes);

// The whole regular file at `path`; EFBIG when it is larger than `max_bytes`.
inline constexpr std::uint64_t kMaxWholeFileBytes = std::uint64_t{1} << 30U;
OsResult<std::string> read_whole_file(const std::string &path,
                                      std::uint64_t max_bytes = kMaxWholeFileBytes);

// Writes all of `bytes` to `fd`.
OsStatus write_all(int fd, std::string_view bytes);

// Closes `fd` now, reporting a failed close (a late write error).
OsStatus close_checked(UniqueFd &fd);

// What tells two versions of a file apart: its size and its modification time.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0; // nanoseconds since the Unix epoch
  bool operator==(const FileStamp &) const = default;
};

// The stamp of the regular file at `path` (following links); not_a_regular_file otherwise.
OsResult<FileStamp> regular_file_stamp(const std::string &path);

// True when `a` and `b` both exist and are the same file (same device and inode, following
// links): a hard link, a symbolic link or the very same path.
bool is_same_file(const std::string &a, const std::string &b);

// The absolute path of `path` with every symbolic link, "." and ".." resolved; the file or
// folder must exist.
OsResult<std::string> real_path(const std::string &path);

// True when `path` names a folder (following links).
bool is_folder(const std::string &path);

// Creates the folder `path` and its missing parents (mode 0777 before the umask); a folder
// already there is fine, a file in the way is not.
OsStatus make_folders(const std::string &path);

// Removes the file or symbolic link `path` (never a folder).
OsStatus remove_file(const std::string &path);

// Told the bytes of the content copied so far after each piece of a copy; answering false
// abandons the copy.
using CopyProgress = std::function<bool(std::uint64_t copied)>;

// Copies the file `source` to `target` in the folder `folder`: the content goes to a hidden
// temporary file there (".velmora_t_" + nanoseconds), which takes the source's permissions,
// is flushed to disk and only then renamed over `target`. On any failure the temporary file
// is removed and `target` is left as it was. A source that is not a regular file gives EINVAL
// (EISDIR for a folder). A copy that `progress` abandons fails the same way, with ECANCELED.
OsStatus copy_file_replacing(const std::string &source, const std::string &folder,
                             const std::string &target, const CopyProgress &progress = {});

// Writes `bytes` to `target` in the folder `folder` the same way: a hidden temporary file there
// with the mode bits `permissions`, flushed to disk, then renamed over `target`. On any failure
// the temporary file is removed and `target` is left as it was.
OsStatus write_file_replacing(const std::string &folder, const std::string &target,
                              std::string_view bytes, unsigned permissions);

// One regular file of a folder.
struct FolderEntry {
  std::string name; // the name's bytes as stored
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0; // nanoseconds since the Unix epoch
};

// The regular files directly inside `folder` (symbolic links are not followed) whose names
// `wanted` accepts, in the order the folder lists them. Only accepted names are measured; an
// entry that cannot be measured is left out.
OsResult<std::vector<FolderEntry>>
list_regular_files(const std::string &folder, const std::function<bool(std::string_view)> &wanted);

// What one folder holds, for a walk of a folder tree: the regular files `wanted` accepts
// (measured), the names of the other regular files, and the names of its sub-folders (symbolic
// links are not followed, "." and ".." are left out).
struct FolderContents {
  std::vector<FolderEntry> files;
  std::vector<std::string> other_files;
  std::vector<std::string> folders;
};
OsResult<FolderContents> list_folder_contents(const std::string &folder,
                                              const std::function<bool(std::string_view)> &wanted);
