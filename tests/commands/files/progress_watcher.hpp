#pragma once

#include "commands/files/progress.hpp"

#include <functional>
#include <stop_token>
#include <vector>

// Stands where the bridge stands for an operation: records every progress report and asks the
// operation to stop once `stop_when` holds for a report.
struct ProgressWatcher {
  std::vector<OperationProgress> reports;
  std::stop_source stop;
  std::function<bool(const OperationProgress &)> stop_when = [](const OperationProgress &) {
    return false;
  };

  OperationControl control() {
    return OperationControl{[this](const OperationProgress &progress) {
                              reports.push_back(progress);
                              if (stop_when(progress)) {
                                stop.request_stop();
                              }
                            },
                            stop.get_token()};
  }

  // The reports that finished a file (each one's `done` above the one before it).
  std::vector<OperationProgress> file_ends() const {
    std::vector<OperationProgress> ends;
    for (std::size_t i = 1; i < reports.size(); ++i) {
      if (reports[i].done > reports[i - 1].done) {
        ends.push_back(reports[i]);
      }
    }
    return ends;
  }
};
