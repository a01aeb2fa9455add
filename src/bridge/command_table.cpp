#include "bridge/command_table.hpp"

#include "bridge/operations.hpp"
#include "commands/decode.hpp"
#include "commands/export.hpp"
#include "commands/folders.hpp"
#include "commands/paths.hpp"
#include "commands/rendition.hpp"
#include "commands/trash.hpp"

#include <array>

namespace {

using json = nlohmann::ordered_json;

template <typename Record> CommandOutcome record(const Record &value) {
  return to_json(value);
}

CommandOutcome no_result() {
  return json(nullptr);
}

CommandOutcome delete_outcome(std::variant<TrashResult, CommandRejection> outcome) {
  if (auto *rejection = std::get_if<CommandRejection>(&outcome)) {
    return *rejection;
  }
  return to_json(std::get<TrashResult>(outcome));
}

// The progress reports and stop request of the call, when the page named it.
const OperationControl &control_of(const CommandContext &context) {
  static const OperationControl unwatched;
  return context.operation != nullptr ? *context.operation : unwatched;
}

const std::array kCommands = {
    CommandEntry{"open_folder_dialog", Runs::folder_dialog, {}},
    CommandEntry{"list_folder", Runs::sync,
                 [](const ArgReader &args, const CommandContext &) {
                   return record(list_folder(args.text("folderPath")));
                 }},
    CommandEntry{"resolve_path", Runs::sync,
                 [](const ArgReader &args, const CommandContext &) {
                   auto folder_name = args.optional_text("folderName");
                   auto user_path = args.optional_text("userPath");
                   return record(resolve_path(folder_name, user_path));
                 }},
    CommandEntry{"read_file_slice", Runs::sync,
                 [](const ArgReader &args, const CommandContext &) {
                   auto file_path = args.text("filePath");
                   auto byte_length = args.optional_count("byteLength");
                   return CommandOutcome(
                       JsonText{to_json_text(read_file_slice(file_path, byte_length))});
                 }},
    CommandEntry{"open_path", Runs::sync,
                 [](const ArgReader &args, const CommandContext &) {
                   open_path(args.text("path"));
                   return no_result();
                 }},
    CommandEntry{"open_external", Runs::sync,
                 [](const ArgReader &args, const CommandContext &) {
                   open_external(args.text("url"));
                   return no_result();
                 }},
    CommandEntry{"get_app_version", Runs::sync,
                 [](const ArgReader &, const CommandContext &context) {
                   return CommandOutcome(json(context.app_version));
                 }},
    CommandEntry{"check_dcraw", Runs::sync,
                 [](const ArgReader &, const CommandContext &) {
                   return CommandOutcome(json(check_dcraw()));
                 }},
    CommandEntry{"decode_raw_path", Runs::decode,
                 [](const ArgReader &args, const CommandContext &) {
                   return CommandOutcome(
                       JsonText{to_json_text(decode_raw_path(args.text("filePath")))});
                 }},
    CommandEntry{"decode_raw_bytes", Runs::decode,
                 [](const ArgReader &args, const CommandContext &) {
                   auto filename = args.text("filename");
                   auto data = args.text("data");
                   return CommandOutcome(JsonText{to_json_text(decode_raw_bytes(filename, data))});
                 }},
    CommandEntry{"jpeg_rendition_bytes", Runs::decode,
                 [](const ArgReader &args, const CommandContext &) {
                   auto filename = args.text("filename");
                   auto data = args.text("data");
                   return CommandOutcome(
                       JsonText{to_json_text(jpeg_rendition_bytes(filename, data))});
                 }},
    CommandEntry{"trash_files", Runs::async,
                 [](const ArgReader &args, const CommandContext &context) {
                   return record(trash_files(args.text_list("files"), control_of(context)));
                 }},
    CommandEntry{"delete_permanent", Runs::async,
                 [](const ArgReader &args, const CommandContext &context) {
                   auto files = args.text_list("files");
                   auto confirm = args.boolean("confirm");
                   return delete_outcome(delete_permanent(files, confirm, control_of(context)));
                 }},
    CommandEntry{"export_to_folder", Runs::async,
                 [](const ArgReader &args, const CommandContext &context) {
                   auto source_paths = args.text_list("sourcePaths");
                   auto target_folder = args.text("targetFolder");
                   auto folder_name = args.text("folderName");
                   return record(export_to_folder(source_paths, target_folder, folder_name,
                                                  control_of(context)));
                 }},
    CommandEntry{"cancel_operation", Runs::sync,
                 [](const ArgReader &args, const CommandContext &context) {
                   const auto name = args.text("operation");
                   return CommandOutcome(
                       json(context.operations != nullptr && context.operations->cancel(name)));
                 }},
};

} // namespace

std::span<const CommandEntry> command_table() {
  return kCommands;
}

const CommandEntry *find_command(std::string_view name) {
  for (const CommandEntry &command : kCommands) {
    if (command.name == name) {
      return &command;
    }
  }
  return nullptr;
}
