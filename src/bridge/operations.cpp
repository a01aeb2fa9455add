/*
 * Keeps a stop source per operation name under one mutex, so a cancel reaches work on another
 * thread, and writes and thins out progress reports.
 */
#include "bridge/operations.hpp"

#include <nlohmann/json.hpp>

std::optional<std::stop_token> RunningOperations::begin(const std::string &name) {
  const std::lock_guard lock(mutex_);
  // A duplicate name leaves the earlier call's stop source untouched.
  auto [entry, added] = running_.try_emplace(name);
  if (!added) {
    return std::nullopt;
  }
  return entry->second.get_token();
}

void RunningOperations::end(const std::string &name) {
  const std::lock_guard lock(mutex_);
  running_.erase(name);
}

bool RunningOperations::cancel(std::string_view name) {
  const std::lock_guard lock(mutex_);
  const auto entry = running_.find(name);
  if (entry == running_.end()) {
    return false;
  }
  entry->second.request_stop();
  return true;
}

std::string progress_event_json(std::string_view operation, const OperationProgress &progress) {
  nlohmann::ordered_json json;
  json["operation"] = operation;
  json["done"] = progress.done;
  json["total"] = progress.total;
  json["bytesDone"] = progress.bytes_done;
  json["bytesTotal"] = progress.bytes_total;
  // Invalid UTF-8 in the name is replaced instead of throwing.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool ProgressThrottle::admit(const OperationProgress &progress, Clock::time_point now) {
  const bool first = !last_.has_value();
  const bool last = progress.done == progress.total;
  // Testing first keeps an empty last_ from being read. With a 100 ms interval, unfinished reports
  // at 0, 60 and 110 ms pass, drop and pass.
  if (first || last || now - *last_ >= interval_) {
    last_ = now;
    return true;
  }
  return false;
}
