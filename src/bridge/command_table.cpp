#include "bridge/command_table.hpp"

#include "commands/decode.hpp"
#include "commands/export.hpp"
#include "commands/folders.hpp"
#include "commands/paths.hpp"
#include "commands/preview_service.hpp"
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
                   return CommandOutcome(JsonText{to_json_text(
                       shared_preview_service().decode_record(args.text("filePath")))});
                 }},
    CommandEntry{"decode_raw_bytes", Runs::decode,
                 [](const ArgReader &args, const CommandContext &) {
                   auto filename = args.text("filename");
                   auto data = args.text("data");
                   return CommandOutcome(JsonText{
                       to_json_text(shared_preview_service().decode_bytes_record(filename, data))});
                 }},
    CommandEntry{"preview_cache_info", Runs::async,
                 [](const ArgReader &, const CommandContext &) {
                   return record(preview_cache_info(shared_preview_service()));
                 }},
    CommandEntry{"preview_cache_clear", Runs::async,
                 [](const ArgReader &, const CommandContext &) {
                   return record(preview_cache_clear(shared_preview_service()));
                 }},
    CommandEntry{"jpeg_rendition_bytes", Runs::decode,
                 [](const ArgReader &args, const CommandContext &) {
                   auto filename = args.text("filename");
                   auto data = args.text("data");
                   return CommandOutcome(
                       JsonText{to_json_text(jpeg_rendition_bytes(filename, data))});
                 }},
    CommandEntry{"trash_files", Runs::async,
                 [](const ArgReader &args, const CommandContext &) {
                   return record(trash_files(args.text_list("files")));
                 }},
    CommandEntry{"delete_permanent", Runs::sync,
                 [](const ArgReader &args, const CommandContext &) {
                   auto files = args.text_list("files");
                   auto confirm = args.boolean("confirm");
                   return delete_outcome(delete_permanent(files, confirm));
                 }},
    CommandEntry{"export_to_folder", Runs::async,
                 [](const ArgReader &args, const CommandContext &) {
                   auto source_paths = args.text_list("sourcePaths");
                   auto target_folder = args.text("targetFolder");
                   auto folder_name = args.text("folderName");
                   return record(export_to_folder(source_paths, target_folder, folder_name));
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
