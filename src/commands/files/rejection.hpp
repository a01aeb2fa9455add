#pragma once

#include <string>

// A command that refuses the whole call (rather than reporting inside its record)
// returns this; the bridge turns it into a rejected promise with `message`.
struct CommandRejection {
  std::string message;
};
