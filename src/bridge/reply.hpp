#pragma once

#include <functional>
#include <string>

// One answer to one call: either the result as JSON text, or the rejection text.
struct Reply {
  bool resolved;
  std::string text;
};

using ReplyFn = std::function<void(Reply)>;
