#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

// The paths that launches of the app asked the window to open (its own command line, or a
// second launch handing its paths to this one), kept until the page takes them. Main thread.
class OpenRequests {
public:
  void add(std::vector<std::string> paths) { pending_.push_back(std::move(paths)); }

  std::optional<std::vector<std::string>> take() {
    if (pending_.empty()) {
      return std::nullopt;
    }
    auto oldest = std::move(pending_.front());
    pending_.pop_front();
    return oldest;
  }

private:
  std::deque<std::vector<std::string>> pending_;
};
