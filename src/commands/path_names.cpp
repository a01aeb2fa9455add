/*
 * Works on the text of paths alone and never asks the file system, so links are not followed.
 */
#include "commands/path_names.hpp"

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
  // Only a final ".." empties the result: "a/.." names nothing, while "../b" names "b".
  return last == ".." ? std::string_view{} : last;
}
