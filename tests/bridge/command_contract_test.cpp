#include "../source_tree.hpp"
#include "bridge/command_table.hpp"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The page calls the backend by the names of its command map (the `Commands` interface of
// website/src/bridge/commands.ts); the native command table answers them. Both are written by
// hand, so these tests keep them naming the same commands.

namespace {

bool is_name_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
}

// Where the comment or string literal starting at `at` ends (just past it), or `at` itself
// when none starts there.
std::size_t skip_comment_or_string(std::string_view text, std::size_t at) {
  if (text.substr(at, 2) == "//") {
    const std::size_t end = text.find('\n', at);
    return end == std::string_view::npos ? text.size() : end;
  }
  if (text.substr(at, 2) == "/*") {
    const std::size_t end = text.find("*/", at + 2);
    return end == std::string_view::npos ? text.size() : end + 2;
  }
  const char quote = text[at];
  if (quote == '"' || quote == '\'' || quote == '`') {
    std::size_t end = at + 1;
    while (end < text.size() && text[end] != quote) {
      end += text[end] == '\\' ? 2 : 1;
    }
    return std::min(end + 1, text.size());
  }
  return at;
}

// The member names of `export interface <name> { ... }` in TypeScript source: the name that
// starts each member at the interface's own level (after its `{` or a `;`), not the names
// inside the members' types.
std::set<std::string> interface_members(std::string_view source, std::string_view name) {
  const std::string opening = "export interface " + std::string(name) + " {";
  std::size_t at = source.find(opening);
  if (at == std::string_view::npos) {
    ADD_FAILURE() << "no `" << opening << "` found";
    return {};
  }
  at += opening.size();
  std::set<std::string> members;
  int depth = 1; // brackets of any kind open, the interface's brace included
  bool member_starts = true;
  while (at < source.size() && depth > 0) {
    if (const std::size_t skipped = skip_comment_or_string(source, at); skipped != at) {
      at = skipped;
      continue;
    }
    const char c = source[at];
    if (depth == 1 && member_starts && is_name_character(c)) {
      std::size_t end = at;
      while (end < source.size() && is_name_character(source[end])) {
        ++end;
      }
      members.emplace(source.substr(at, end - at));
      member_starts = false;
      at = end;
      continue;
    }
    if (c == '{' || c == '(' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ')' || c == ']') {
      --depth;
    } else if (c == ';' && depth == 1) {
      member_starts = true;
    }
    ++at;
  }
  return members;
}

std::set<std::string> page_command_names() {
  return interface_members(source_file_text("website/src/bridge/commands.ts"), "Commands");
}

std::vector<std::string> table_command_names() {
  std::vector<std::string> names;
  for (const CommandEntry &command : command_table()) {
    names.emplace_back(command.name);
  }
  return names;
}

std::string listed(const std::set<std::string> &names) {
  std::string text;
  for (const std::string &name : names) {
    text += (text.empty() ? "" : ", ") + name;
  }
  return text;
}

TEST(CommandContract, ThePageAndTheTableNameTheSameCommands) {
  const std::set<std::string> page = page_command_names();
  const std::vector<std::string> table_list = table_command_names();
  const std::set<std::string> table(table_list.begin(), table_list.end());

  std::set<std::string> only_in_table;
  std::ranges::set_difference(table, page, std::inserter(only_in_table, only_in_table.end()));
  std::set<std::string> only_on_page;
  std::ranges::set_difference(page, table, std::inserter(only_on_page, only_on_page.end()));

  EXPECT_TRUE(only_in_table.empty())
      << "in src/bridge/command_table.cpp, not in the Commands of website/src/bridge/"
         "commands.ts: "
      << listed(only_in_table);
  EXPECT_TRUE(only_on_page.empty())
      << "in the Commands of website/src/bridge/commands.ts, not in src/bridge/"
         "command_table.cpp: "
      << listed(only_on_page);
}

TEST(CommandContract, TheTableNamesEachCommandOnce) {
  const std::vector<std::string> names = table_command_names();
  const std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), names.size());
}

TEST(CommandContract, ReadsOnlyTheMembersOfTheInterface) {
  const std::string source = R"ts(
export interface Other { not_this: number }
export interface Commands {
  /** a comment with { braces; and: names } */
  first: { args: { nested: string; other?: number }; result: string | null };
  second_one?: { args: (x: { y: number }) => void; result: "a;b" | 'c}' }; // third: x
  third: {
    args: Record<string, never>;
    result: [number, { z: boolean }];
  };
}
export interface After { nor_this: string }
)ts";
  EXPECT_EQ(interface_members(source, "Commands"),
            (std::set<std::string>{"first", "second_one", "third"}));
}

} // namespace
