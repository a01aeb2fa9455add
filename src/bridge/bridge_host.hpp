#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the dispatcher needs from the window shell: a way back onto the main loop, the native
// folder dialog (which lives on the main loop, never on a worker thread), the paths that
// launches of the app asked the window to open, and a way to tell the page something it did
// not ask for.
class BridgeHost {
public:
  virtual ~BridgeHost() = default;
  virtual void post_to_main(std::function<void()> task) = 0;
  virtual void choose_folder(std::function<void(std::optional<std::string>)> done) = 0;
  // The oldest open request not yet taken (the paths of one launch), or none. Main thread.
  virtual std::optional<std::vector<std::string>> take_open_request() { return std::nullopt; }
  // Dispatches the event `name` on the page's window with `detail_json` parsed as its detail.
  // Callable from any thread; events reach the page from the main loop in the order they were
  // sent, ahead of the answers posted after them.
  virtual void send_event(std::string_view name, std::string detail_json) = 0;
};
