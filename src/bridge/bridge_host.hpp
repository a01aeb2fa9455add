#pragma once

#include <functional>
#include <optional>
#include <string>

// What the dispatcher needs from the window shell: a way back onto the main loop, and
// the native folder dialog (which lives on the main loop, never on a worker thread).
class BridgeHost {
public:
  virtual ~BridgeHost() = default;
  virtual void post_to_main(std::function<void()> task) = 0;
  virtual void choose_folder(std::function<void(std::optional<std::string>)> done) = 0;
};
