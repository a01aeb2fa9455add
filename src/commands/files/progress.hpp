#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>

// How far an operation on a list of files has come: the files finished (whatever their
// outcome) and, for a copy, the bytes, counted against totals known before the first file.
struct OperationProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
  bool operator==(const OperationProgress &) const = default;
};

// What an operation on a list of files is handed by whoever runs it: where it reports its
// progress, and the token that asks it to stop. Either may be empty (no one listens, nothing
// can stop it).
struct OperationControl {
  std::function<void(const OperationProgress &)> report;
  std::stop_token stop;

  void tell(const OperationProgress &progress) const {
    if (report) {
      report(progress);
    }
  }
  bool stop_requested() const { return stop.stop_requested(); }
};
