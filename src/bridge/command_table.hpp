#pragma once

#include "bridge/arg_reader.hpp"
#include "codecs/jpeg_scaling.hpp"
#include "commands/files/progress.hpp"
#include "commands/files/rejection.hpp"
#include "commands/sessions/session_book.hpp"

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
  sync,          // on the main thread, answered before the dispatcher returns
  async,         // on the file-operation workers, answered on the main loop when done
  decode,        // on the preview queue, by priority; answered on the main loop when done
  metadata,      // on the one metadata thread (Exiv2 and XMP), in order; answered on the main loop
  folder_dialog, // asynchronous, but lives on the main loop (the native dialog)
  session,       // on the one session-writer thread, in arrival order; answered when committed
  open_request   // takes the host's next open request on the main loop, then looks at its
                 // paths on the file-operation workers (a path may be on a slow mount)
};

class RunningOperations;

// What the commands are told about the application that runs them.
struct CommandContext {
  std::string app_version;
  // Where culling sessions are saved ("" saves none), and the book that saves them, which only
  // the session-writer thread uses; the dispatcher makes it from the path.
  std::string sessions_path;
  SessionBook *sessions = nullptr;
  // The named file operations under way (for cancel_operation); null when none can be named.
  RunningOperations *operations = nullptr;
  // This call's progress reports and stop request, for a file operation the page named (its
  // `operation` argument); null otherwise.
  const OperationControl *operation = nullptr;
  // The cores a decode command's pictures are decoded on, as the preview queue allows this call
  // (kAllDecodeCores for the current and the next photo, 1 for the rest).
  unsigned threads = kAllDecodeCores;
};

struct CommandEntry {
  std::string_view name;
  Runs runs;
  // Reads the arguments (in order) and runs the command. Empty for folder_dialog and
  // open_request.
  std::function<CommandOutcome(const ArgReader &, const CommandContext &)> run;
};

// The complete command table.
std::span<const CommandEntry> command_table();
const CommandEntry *find_command(std::string_view name);
