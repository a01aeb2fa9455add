#pragma once

#include <cerrno>
#include <utility>
#include <variant>

// Why an operation on the system failed: the errno it reported, or a file that is not a
// regular file (a folder is reported as EISDIR, as the system does).
class OsError {
public:
  static OsError from_errno(int number) { return OsError(number); }
  static OsError not_a_regular_file() { return OsError(0); }

  // The errno; 0 for a file that is not a regular file.
  int number() const { return number_; }
  bool operator==(const OsError &) const = default;

private:
  explicit OsError(int number) : number_(number) {}
  int number_;
};

// A value, or the OsError that kept it from being made. Every function in platform/ that
// touches files reports failure this way; the text is made where a command writes its record
// (error_text in platform/io_error.hpp).
template <typename T> class OsResult {
public:
  OsResult(T value) : state_(std::move(value)) {}
  OsResult(OsError error) : state_(error) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }
  T &value() { return std::get<T>(state_); }
  const T &value() const { return std::get<T>(state_); }
  T &operator*() { return value(); }
  const T &operator*() const { return value(); }
  T *operator->() { return &value(); }
  const T *operator->() const { return &value(); }
  OsError error() const { return std::get<OsError>(state_); }

private:
  std::variant<T, OsError> state_;
};

// Success, or the OsError of a failed operation that gives no value.
template <> class OsResult<void> {
public:
  OsResult() = default;
  OsResult(OsError error) : error_(error), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  OsError error() const { return error_; }

private:
  OsError error_ = OsError::from_errno(0);
  bool failed_ = false;
};

using OsStatus = OsResult<void>;

// The OsError for the current errno.
inline OsError last_os_error() {
  return OsError::from_errno(errno);
}
