#pragma once

#include "bridge/arg_reader.hpp"
#include "commands/progress.hpp"
#include "commands/rejection.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// A result already written as JSON text (for large records, written in one pass).
struct JsonText {
  std::string text;
};

// What a command answers: its result as JSON, or a rejection of the whole call.
using CommandOutcome = std::variant<nlohmann::ordered_json, JsonText, CommandRejection>;

enum class Runs {
  sync,         // on the main thread, answered before the dispatcher returns
  async,        // on the file-operation workers, answered on the main loop when done
  decode,       // on the decode workers, by priority; answered on the main loop when done
  folder_dialog // asynchronous, but lives on the main loop (the native dialog)
};

class RunningOperations;

// What the commands are told about the application that runs them.
struct CommandContext {
  std::string app_version;
  // The named file operations under way (for cancel_operation); null when none can be named.
  RunningOperations *operations = nullptr;
  // This call's progress reports and stop request, for a file operation the page named (its
  // `operation` argument); null otherwise.
  const OperationControl *operation = nullptr;
};

struct CommandEntry {
  std::string_view name;
  Runs runs;
  // Reads the arguments (in order) and runs the command. Empty for folder_dialog.
  std::function<CommandOutcome(const ArgReader &, const CommandContext &)> run;
};

// The complete command table.
std::span<const CommandEntry> command_table();
const CommandEntry *find_command(std::string_view name);
