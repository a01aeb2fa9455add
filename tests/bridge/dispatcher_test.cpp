#include "bridge/command_table.hpp"
#include "bridge/dispatcher.hpp"

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

using json = nlohmann::json;

const CommandContext kContext{"1.0.0"};

Reply call(std::string_view name, const char *args_json) {
  return run_command(name, json::parse(args_json), kContext);
}

TEST(CommandTable, HoldsTheFourteenCommandsWithTheirThreads) {
  std::vector<std::pair<std::string, Runs>> table;
  for (const CommandEntry &command : command_table()) {
    table.emplace_back(command.name, command.runs);
  }
  const std::vector<std::pair<std::string, Runs>> expected = {
      {"open_folder_dialog", Runs::folder_dialog},
      {"list_folder", Runs::sync},
      {"resolve_path", Runs::sync},
      {"read_file_slice", Runs::sync},
      {"open_path", Runs::sync},
      {"open_external", Runs::sync},
      {"get_app_version", Runs::sync},
      {"check_dcraw", Runs::sync},
      {"decode_raw_path", Runs::async},
      {"decode_raw_bytes", Runs::async},
      {"jpeg_rendition_bytes", Runs::async},
      {"trash_files", Runs::async},
      {"delete_permanent", Runs::sync},
      {"export_to_folder", Runs::async},
  };
  EXPECT_EQ(table, expected);
}

struct RejectionCase {
  const char *name;
  const char *args;
  const char *text;
};

TEST(ArgumentReading, RejectsWithTheExactTexts) {
  const RejectionCase cases[] = {
      {"no_such_command", "{}", "Command no_such_command not found"},
      {"LIST_FOLDER", "{}", "Command LIST_FOLDER not found"},
      {"list_folder", "{}",
       "invalid args `folderPath` for command `list_folder`: command list_folder missing required "
       "key folderPath"},
      {"list_folder", R"({"folderPath": null})",
       "invalid args `folderPath` for command `list_folder`: command list_folder missing required "
       "key folderPath"},
      {"list_folder", R"({"folderPath": 7})",
       "invalid args `folderPath` for command `list_folder`: invalid type: number, expected a "
       "string"},
      {"delete_permanent", R"({"files": ["/nowhere/x.jpg"], "confirm": "true"})",
       "invalid args `confirm` for command `delete_permanent`: invalid type: string, expected a "
       "boolean"},
      // Arguments are read in order: the first bad one is reported.
      {"delete_permanent", R"({"confirm": "yes"})",
       "invalid args `files` for command `delete_permanent`: command delete_permanent missing "
       "required key files"},
      {"trash_files", R"({"files": ["/a", 3]})",
       "invalid args `files` for command `trash_files`: invalid type: number, expected a string"},
      {"read_file_slice", R"({"filePath": "/x", "byteLength": -1})",
       "invalid args `byteLength` for command `read_file_slice`: invalid type: number, expected a "
       "non-negative integer"},
      {"export_to_folder", R"({"sourcePaths": [], "targetFolder": "/tmp"})",
       "invalid args `folderName` for command `export_to_folder`: command export_to_folder missing "
       "required key folderName"},
      {"delete_permanent", R"({"files": [], "confirm": false})", "Must set confirm=true"},
  };
  for (const RejectionCase &c : cases) {
    const Reply reply = call(c.name, c.args);
    EXPECT_FALSE(reply.resolved) << c.name << " " << c.args;
    EXPECT_EQ(reply.text, c.text) << c.name << " " << c.args;
  }
}

TEST(ArgumentReading, OptionalArgumentsMayBeAbsentOrNull) {
  EXPECT_EQ(call("get_app_version", "{}").text, "\"1.0.0\"");
  EXPECT_EQ(call("get_app_version", "null").text, "\"1.0.0\"");
  const auto dir = std::filesystem::temp_directory_path() / "velmora_dispatch_test";
  std::filesystem::create_directories(dir);
  const auto file = dir / "head.bin";
  std::ofstream(file) << "abc";
  for (const char *extra : {"", R"(, "byteLength": null)"}) {
    const std::string args = R"({"filePath": ")" + file.string() + "\"" + extra + "}";
    const Reply reply = call("read_file_slice", args.c_str());
    EXPECT_TRUE(reply.resolved);
    EXPECT_EQ(reply.text, R"({"data":"YWJj","error":null})");
  }
  std::filesystem::remove_all(dir);
  // Unknown keys are ignored; resolve_path runs with neither key.
  EXPECT_TRUE(call("resolve_path", R"({"unrelated": 1})").resolved);
}

// A host whose "main loop" is a queue drained by the test.
class QueueHost : public BridgeHost {
public:
  void post_to_main(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  void choose_folder(std::function<void(std::optional<std::string>)> done) override {
    done(std::nullopt);
  }
  bool run_pending() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(tasks_);
    }
    for (auto &task : tasks) {
      task();
    }
    return !tasks.empty();
  }

private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

TEST(Dispatcher, AnswersSyncCallsAtOnceAndAsyncCallsOnTheMainLoop) {
  QueueHost host;
  Dispatcher dispatcher(host, kContext);
  std::vector<std::string> answers;
  const auto record = [&answers](Reply reply) {
    answers.push_back((reply.resolved ? "ok " : "rejected ") + reply.text);
  };
  dispatcher.dispatch("get_app_version", json::object(), record);
  ASSERT_EQ(answers, std::vector<std::string>{"ok \"1.0.0\""});

  dispatcher.dispatch("trash_files", json::object(), record);
  dispatcher.dispatch("open_folder_dialog", json::object(), record);
  // The async rejection comes back only through the main loop.
  EXPECT_EQ(answers.size(), 2u);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (answers.size() < 3 && std::chrono::steady_clock::now() < deadline) {
    if (!host.run_pending()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  EXPECT_EQ(answers.at(1), "ok null");
  EXPECT_EQ(answers.at(2), "rejected invalid args `files` for command `trash_files`: command "
                           "trash_files missing required key files");
}

} // namespace
