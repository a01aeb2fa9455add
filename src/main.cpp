#include "shell/application.hpp"

#include <cstring>

int main(int argc, char **argv) {
  // The only argument is --automation, given by WebKitWebDriver for the end-to-end tests.
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) {
      automation = true;
    }
  }
  return run_application(automation);
}
