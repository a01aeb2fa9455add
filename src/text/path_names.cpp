/*
 * Works on paths purely as text, without asking the file system: joins two, finds the last name,
 * and checks that a relative path stays below its folder.
 */
#include "text/path_names.hpp"

std::string join_path(const std::string &head, const std::string &tail) {
  if (!tail.empty() && tail.front() == '/') {
    return tail;
  }
  if (head.empty()) {
    return tail;
  }
  if (head.back() == '/') {
    return head + tail;
  }
  return head + "/" + tail;
}

std::string_view last_component(std::string_view path) {
  std::string_view last;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const auto component = path.substr(0, slash);
    if (!component.empty() && component != ".") {
      last = component;
    }
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  // Only a final ".." matters here: "../b" still gives "b".
  return last == ".." ? std::string_view{} : last;
}

bool is_path_below(std::string_view relative) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = relative.find('/', start);
    // Without a further slash the count is larger than what is left, and substr cuts it to the
    // end.
    const std::string_view part = relative.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") {
      return false;
    }
    if (slash == std::string_view::npos) {
      return true;
    }
    start = slash + 1;
  }
}
