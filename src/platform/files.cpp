/*
 * Opens, reads, copies, replaces, lists and removes files through POSIX calls, handing failures
 * back as OsError values. Reads of content start at open_regular_file and go through read_at,
 * which takes its own offset and leaves the descriptor's position alone. Both replacing functions
 * fill a temporary file in the given folder, set its mode, flush it, close it and rename it, in
 * that order, so a failure before the rename leaves the target untouched. The two listings measure
 * each entry relative to the open folder's descriptor.
 */
#include "platform/files.hpp"

#include "platform/temp_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 1 MiB: the size of the fallback buffer and the most one copy_file_range call is asked for, so it
// also sets how often progress is reported.
constexpr std::size_t kCopyChunk = std::size_t{1} << 20U;

bool holds_nul(const std::string &path) {
  return path.find('\0') != std::string::npos;
}

// Tells `progress` (when given) how much is copied; false when the copy is to be abandoned.
bool carry_on(const CopyProgress &progress, std::uint64_t copied) {
  // An empty std::function throws when called, so it is tested first and counts as consent.
  return !progress || progress(copied);
}

// Copies the content of `from` through a buffer.
OsStatus copy_by_reading(int from, int to, const CopyProgress &progress) {
  auto buffer = std::make_unique_for_overwrite<char[]>(kCopyChunk);
  std::uint64_t offset = 0;
  while (true) {
    const auto count = read_at(from, offset, std::span<char>(buffer.get(), kCopyChunk));
    if (!count) {
      return count.error();
    }
    // The buffer is never empty, so a count of zero can only mean the end of the source.
    if (count.value() == 0) {
      return {};
    }
    if (auto written = write_all(to, std::string_view(buffer.get(), count.value())); !written) {
      return written;
    }
    // A file of 2.5 MiB is reported as 1048576, 2097152 and then 2621440 bytes.
    offset += count.value();
    if (!carry_on(progress, offset)) {
      return OsError::from_errno(ECANCELED);
    }
  }
}

// Copies the whole content, in the kernel where it can (and shares blocks where the file
// system supports it), else through a buffer.
OsStatus copy_content(int from, int to, const CopyProgress &progress) {
  std::uint64_t copied = 0;
  while (true) {
    // With null offsets the kernel advances the file positions of both descriptors, so the next
    // round continues where this one stopped.
    const ssize_t count = ::copy_file_range(from, nullptr, to, nullptr, kCopyChunk, 0);
    if (count > 0) {
      copied += static_cast<std::uint64_t>(count);
      if (!carry_on(progress, copied)) {
        return OsError::from_errno(ECANCELED);
      }
      continue;
    }
    if (count == 0) {
      return {};
    }
    if (errno == EINTR) {
      continue;
    }
    const bool unsupported = errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP ||
                             errno == EINVAL || errno == EPERM;
    // Falling back is right only while nothing is copied: copy_by_reading starts again at source
    // offset 0 but writes at the current position of `to`, so bytes already copied would appear
    // twice.
    if (copied > 0 || !unsupported) {
      return last_os_error();
    }
    return copy_by_reading(from, to, progress);
  }
}

// Fills the temporary file `to` from `from` and renames it over `target`.
OsStatus fill_and_rename(const OpenedFile &from, CreatedTempFile &to, const std::string &target,
                         const CopyProgress &progress) {
  if (auto copied = copy_content(from.fd.get(), to.fd.get(), progress); !copied) {
    return copied;
  }
  // The mode is set through the descriptor before the rename, so the target never shows up with
  // the temporary file's own permissions. The flush also comes first, so that the new name does
  // not stand for content still waiting to reach the disk.
  if (::fchmod(to.fd.get(), from.permissions) != 0 || ::fdatasync(to.fd.get()) != 0) {
    return last_os_error();
  }
  // A close can report a late write error; checking it before the rename keeps the old target in
  // that case.
  if (auto closed = close_checked(to.fd); !closed) {
    return closed;
  }
  if (::rename(to.path.path().c_str(), target.c_str()) != 0) {
    return last_os_error();
  }
  to.path.release(); // renamed: nothing of ours is left under the temporary name
  return {};
}

// The folder holding `path` ("/" for a top-level one), empty when `path` has no "/".
std::string parent_of(const std::string &path) {
  // Trailing slashes are skipped first: "/a/b//" is searched as "/a/b" and gives "/a". For "/" the
  // answer is "/" itself, which make_folders must check for to end its recursion.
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

std::int64_t modified_ns_of(const struct stat &info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// d_type rules out most other kinds without a system call. DT_UNKNOWN comes from file systems that
// do not report a type, so there fstatat decides. `stamp` is written only when the answer is true.
bool is_regular_entry(int dir_fd, const dirent &entry, FileStamp &stamp) {
  if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_REG) {
    return false;
  }
  struct stat info {};
  if (::fstatat(dir_fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
    return false;
  }
  stamp = FileStamp{static_cast<std::uint64_t>(info.st_size), modified_ns_of(info)};
  return true;
}

OsResult<std::string> read_opened(const OpenedFile &file, std::uint64_t max_bytes) {
  // The buffer is the smaller of the limit and the size seen at opening: limit 100 and size 40
  // give 40 bytes. The resize below trims it if the file has shrunk since.
  std::string bytes(static_cast<std::size_t>(std::min(max_bytes, file.size)), '\0');
  const auto count = read_at(file.fd.get(), 0, bytes);
  if (!count) {
    return count.error();
  }
  bytes.resize(count.value());
  return bytes;
}

struct DirCloser {
  void operator()(DIR *dir) const { ::closedir(dir); }
};

} // namespace

OsResult<OpenedFile> open_regular_file(const std::string &path) {
  if (holds_nul(path)) {
    return OsError::from_errno(EINVAL);
  }
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    return last_os_error();
  }
  // fstat asks about the descriptor, not the path, so the kind, size and mode belong to the very
  // file that is read later, even if the path is replaced meanwhile.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return last_os_error();
  }
  if (S_ISDIR(info.st_mode)) {
    return OsError::from_errno(EISDIR);
  }
  if (!S_ISREG(info.st_mode)) {
    return OsError::not_a_regular_file();
  }
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100644
  // becomes 0644.
  return OpenedFile{std::move(fd), static_cast<std::uint64_t>(info.st_size),
                    static_cast<unsigned>(info.st_mode & 07777U)};
}

// pread may return less than asked, so the loop goes on from `filled`: 10 bytes may arrive as 6
// and then 4. Reaching the end is no error; the caller sees a count below the size of `into`.
OsResult<std::size_t> read_at(int fd, std::uint64_t offset, std::span<char> into) {
  std::size_t filled = 0;
  while (filled < into.size()) {
    const ssize_t got = ::pread(fd, into.data() + filled, into.size() - filled,
                                static_cast<off_t>(offset + filled));
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return last_os_error();
    }
    if (got == 0) {
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

OsResult<std::string> read_file_head(const std::string &path, std::uint64_t max_bytes) {
  auto file = open_regular_file(path);
  if (!file) {
    return file.error();
  }
  return read_opened(*file, max_bytes);
}

OsResult<std::string> read_whole_file(const std::string &path, std::uint64_t max_bytes) {
  auto file = open_regular_file(path);
  if (!file) {
    return file.error();
  }
  // Checked before the buffer is allocated; a file of exactly `max_bytes` is accepted.
  if (file->size > max_bytes) {
    return OsError::from_errno(EFBIG);
  }
  return read_opened(*file, max_bytes);
}

OsStatus write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return last_os_error();
    }
    // write may take only part of the bytes; the next round offers the rest.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

OsStatus close_checked(UniqueFd &fd) {
  // Ownership is given up before the close, whatever its result: Linux frees the descriptor number
  // even when close fails, and a second close could hit a file opened since.
  if (::close(fd.release()) != 0) {
    return last_os_error();
  }
  return {};
}

OsResult<FileStamp> regular_file_stamp(const std::string &path) {
  struct stat info {};
  if (holds_nul(path)) {
    return OsError::from_errno(EINVAL);
  }
  if (::stat(path.c_str(), &info) != 0) {
    return OsError::from_errno(errno);
  }
  if (!S_ISREG(info.st_mode)) {
    return OsError::not_a_regular_file();
  }
  return FileStamp{static_cast<std::uint64_t>(info.st_size), modified_ns_of(info)};
}

OsResult<std::string> real_path(const std::string &path) {
  if (holds_nul(path)) {
    return OsError::from_errno(EINVAL);
  }
  // Given a null buffer, realpath allocates the result with malloc, hence std::free as the
  // deleter.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                             &std::free);
  if (!resolved) {
    return last_os_error();
  }
  return std::string(resolved.get());
}

bool is_folder(const std::string &path) {
  struct stat info {};
  return !holds_nul(path) && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Tries the deepest folder first and climbs only on ENOENT. With only "/a" there, "/a/b/c" fails,
// the recursion makes "/a/b", and the second mkdir makes "c". An empty path succeeds without doing
// anything.
OsStatus make_folders(const std::string &path) {
  if (holds_nul(path)) {
    return OsError::from_errno(EINVAL);
  }
  if (path.empty() || is_folder(path) || ::mkdir(path.c_str(), 0777) == 0) {
    return {};
  }
  if (errno == ENOENT) {
    const std::string parent = parent_of(path);
    if (!parent.empty() && parent != path) {
      if (auto made = make_folders(parent); !made) {
        return made;
      }
      if (::mkdir(path.c_str(), 0777) == 0) {
        return {};
      }
    }
  }
  // Saved at once, because the stat inside is_folder can overwrite errno.
  const int error = errno;
  // Someone else may have made it meanwhile; a file in the way stays an error.
  if (error == EEXIST && is_folder(path)) {
    return {};
  }
  return OsError::from_errno(error);
}

OsStatus remove_file(const std::string &path) {
  if (holds_nul(path)) {
    return OsError::from_errno(EINVAL);
  }
  if (::unlink(path.c_str()) != 0) {
    return last_os_error();
  }
  return {};
}

// Inode numbers are unique only within one device, so both numbers must match. A path that cannot
// be examined also gives false, so false does not prove two different files.
bool is_same_file(const std::string &a, const std::string &b) {
  struct stat first {};
  struct stat second {};
  if (holds_nul(a) || holds_nul(b) || ::stat(a.c_str(), &first) != 0 ||
      ::stat(b.c_str(), &second) != 0) {
    return false;
  }
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

OsStatus copy_file_replacing(const std::string &source, const std::string &folder,
                             const std::string &target, const CopyProgress &progress) {
  auto from = open_regular_file(source);
  if (!from) {
    // A device or a pipe has no content to copy.
    return from.error().number() == 0 ? OsError::from_errno(EINVAL) : from.error();
  }
  // rename cannot cross file systems, so the temporary file is made in the target's folder. The
  // source is opened before it, so an unreadable source creates nothing.
  auto temp = create_temp_file(folder, ".velmora_t_", "");
  if (!temp) {
    return temp.error();
  }
  return fill_and_rename(*from, temp.value(), target, progress);
}

OsStatus write_file_replacing(const std::string &folder, const std::string &target,
                              std::string_view bytes, unsigned permissions) {
  if (holds_nul(target)) {
    return OsError::from_errno(EINVAL);
  }
  auto temp = create_temp_file(folder, ".velmora_t_", "");
  if (!temp) {
    return temp.error();
  }
  CreatedTempFile &to = temp.value();
  if (auto written = write_all(to.fd.get(), bytes); !written) {
    return written;
  }
  if (::fchmod(to.fd.get(), permissions) != 0 || ::fdatasync(to.fd.get()) != 0) {
    return last_os_error();
  }
  if (auto closed = close_checked(to.fd); !closed) {
    return closed;
  }
  if (::rename(to.path.path().c_str(), target.c_str()) != 0) {
    return last_os_error();
  }
  to.path.release();
  return {};
}

OsResult<std::vector<FolderEntry>>
list_regular_files(const std::string &folder, const std::function<bool(std::string_view)> &wanted) {
  if (holds_nul(folder)) {
    return OsError::from_errno(EINVAL);
  }
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) {
    return last_os_error();
  }
  // This descriptor belongs to `dir`, which closes it; it must not be closed separately.
  const int dir_fd = ::dirfd(dir.get());
  std::vector<FolderEntry> entries;
  // readdir ends the walk on an error as well as at the end of the folder.
  while (const dirent *entry = ::readdir(dir.get())) {
    FileStamp stamp;
    // The name is tested first, so a rejected one costs no fstatat.
    if (wanted(entry->d_name) && is_regular_entry(dir_fd, *entry, stamp)) {
      entries.push_back(FolderEntry{entry->d_name, stamp.size, stamp.modified_ns});
    }
  }
  return entries;
}

namespace {

enum class EntryKind { regular, folder, other };

// Like is_regular_entry, but tells folders apart too. An entry that vanished since it was listed
// counts as `other`, and `stamp` is filled only for a regular file.
EntryKind kind_of_entry(int dir_fd, const dirent &entry, FileStamp &stamp) {
  if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_REG && entry.d_type != DT_DIR) {
    return EntryKind::other;
  }
  struct stat info {};
  if (::fstatat(dir_fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return EntryKind::other;
  }
  if (S_ISDIR(info.st_mode)) {
    return EntryKind::folder;
  }
  if (!S_ISREG(info.st_mode)) {
    return EntryKind::other;
  }
  stamp = FileStamp{static_cast<std::uint64_t>(info.st_size), modified_ns_of(info)};
  return EntryKind::regular;
}

} // namespace

OsResult<FolderContents> list_folder_contents(const std::string &folder,
                                              const std::function<bool(std::string_view)> &wanted) {
  if (holds_nul(folder)) {
    return OsError::from_errno(EINVAL);
  }
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) {
    return last_os_error();
  }
  const int dir_fd = ::dirfd(dir.get());
  FolderContents contents;
  while (const dirent *entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    // A tree walk that followed these would revisit the same folder or climb out of it.
    if (name == "." || name == "..") {
      continue;
    }
    FileStamp stamp;
    // The kind is settled before `wanted` is asked, so folders are listed whatever their names and
    // the filter sees only regular files.
    switch (kind_of_entry(dir_fd, *entry, stamp)) {
    case EntryKind::regular:
      if (wanted(name)) {
        contents.files.push_back(FolderEntry{std::string(name), stamp.size, stamp.modified_ns});
      } else {
        contents.other_files.emplace_back(name);
      }
      break;
    case EntryKind::folder:
      contents.folders.emplace_back(name);
      break;
    // Symbolic links, devices and entries that could not be measured appear in none of the three
    // lists.
    case EntryKind::other:
      break;
    }
  }
  return contents;
}
