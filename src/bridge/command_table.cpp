/*
 * Holds the table of commands the page can call, each with a name, the way it is run and a
 * function that reads its arguments, calls the command's code and wraps the result as a
 * CommandOutcome. The helpers before the table turn arguments into checked values and throw
 * ArgumentError on the first bad one, which happens before the command's own work starts. Session
 * commands use the book in the context, which may be null; sidecar commands reach their memory
 * through the sessions path instead.
 */
#include "bridge/command_table.hpp"

#include "bridge/operations.hpp"
#include "commands/files/export.hpp"
#include "commands/files/trash.hpp"
#include "commands/folders/folders.hpp"
#include "commands/folders/paths.hpp"
#include "commands/metadata/camera_metadata.hpp"
#include "commands/metadata/capture_times.hpp"
#include "commands/metadata/orientation.hpp"
#include "commands/metadata/sidecars.hpp"
#include "commands/previews/cache_info.hpp"
#include "commands/previews/decode.hpp"
#include "commands/previews/rendition.hpp"
#include "commands/sessions/session_book.hpp"
#include "text/path_names.hpp"

#include <array>
#include <charconv>

namespace {

using json = nlohmann::ordered_json;

// Serves each result type that has a to_json() overload, so a new result type needs that overload
// before a command can return it this way.
template <typename Record> CommandOutcome record(const Record &value) {
  return to_json(value);
}

// A JSON null, the answer of commands that have nothing to report.
CommandOutcome no_result() {
  return json(nullptr);
}

// The decision a sidecar is to reflect: "keep", "delete", "star", or none (null or absent).
std::optional<std::string> decision_argument(const ArgReader &args) {
  auto decision = args.optional_text("decision");
  // An empty string is refused like any other unknown word; only null or an absent key means no
  // decision.
  if (decision && *decision != "keep" && *decision != "delete" && *decision != "star") {
    throw ArgumentError("invalid args `decision` for command `write_xmp_rating`: expected "
                        "keep, delete, star or null");
  }
  return decision;
}

// Stars of 0 (none, the default) to 5.
int stars_argument(const ArgReader &args) {
  const std::uint64_t stars = args.optional_count("stars").value_or(0);
  // Compared while still 64-bit and unsigned, so a huge count is refused instead of being cut down
  // by the cast to int into something that looks valid.
  if (stars > static_cast<std::uint64_t>(kMaxStars)) {
    args.reject("stars", "not a number of stars from 0 to 5");
  }
  return static_cast<int>(stars);
}

// A colour label: "red", "yellow", "green", "blue", or none (null or absent).
std::optional<std::string> label_argument(const ArgReader &args) {
  auto label = args.optional_text("label");
  // The set of colours lives in is_colour_label(); the wording of the rejection has to be kept in
  // step with it.
  if (label && !is_colour_label(*label)) {
    args.reject("label", "not red, yellow, green, blue or null");
  }
  return label;
}

// Reads the three marks in a fixed order, so when several are bad the decision is reported first,
// then the stars, then the label. It works on the call's own arguments as well as on one record of
// a list.
PhotoMarks marks_argument(const ArgReader &args) {
  auto decision = decision_argument(args);
  auto stars = stars_argument(args);
  return PhotoMarks{std::move(decision), stars, label_argument(args)};
}

// Wraps the list in an object, {"results": [...]}, with one item per result in the order given; no
// results give an empty array.
nlohmann::ordered_json results_json(const std::vector<SidecarWriteResult> &results) {
  json list = json::array();
  for (const SidecarWriteResult &result : results) {
    list.push_back(to_json(result));
  }
  return json{{"results", std::move(list)}};
}

// A rejection is passed on as it is, so the call fails with it; a TrashResult becomes an ordinary
// JSON answer.
CommandOutcome delete_outcome(std::variant<TrashResult, CommandRejection> outcome) {
  if (auto *rejection = std::get_if<CommandRejection>(&outcome)) {
    return *rejection;
  }
  return to_json(std::get<TrashResult>(outcome));
}

constexpr int kRecentSessions = 5;

// The status for a null session book. Session commands answer with it instead of throwing, so the
// page gets a normal result that says nothing was saved.
SaveStatus no_sessions() {
  return SaveStatus{false, 0, "sessions are not saved in this run"};
}

// A file's name in the folder, or its path below it for a photo of a sub-folder: never outside.
std::string file_name_of(const ArgReader &args) {
  // text() has already unescaped the name, as `fileName` is one of the path keys, so the check
  // below sees the real bytes of the path.
  std::string name = args.text("fileName");
  if (!is_path_below(name)) {
    args.reject("fileName", "not the name of a file in the folder");
  }
  return name;
}

// The time travels as text because a present-day value such as 1700000000000000000 lies beyond
// 2^53, above which a JavaScript number cannot hold every integer. A leading minus is accepted,
// for times before the epoch; an empty text, trailing characters or a value outside 64 bits is
// rejected.
std::int64_t nanoseconds_of(const ArgReader &args) {
  const std::string text = args.text("modifiedNs");
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    args.reject("modifiedNs", "not a whole number of nanoseconds");
  }
  return value;
}

std::vector<ListedFile> listed_files(const ArgReader &args) {
  std::vector<ListedFile> files;
  for (const ArgReader &file : args.records("files")) {
    // A braced list is evaluated from left to right, so the name is checked before the size and
    // the size before the time.
    files.push_back(ListedFile{file_name_of(file), file.count("size"), nanoseconds_of(file)});
  }
  return files;
}

std::vector<SavedPhoto> saved_files(const ArgReader &args) {
  std::vector<SavedPhoto> files;
  // Builds the complete list before returning, so one bad record rejects the call and none of its
  // photos reach the session book.
  for (const ArgReader &file : args.records("files")) {
    SavedPhoto photo;
    photo.name = file_name_of(file);
    photo.size = file.count("size");
    photo.modified_ns = nanoseconds_of(file);
    photo.decision = file.optional_text("decision");
    // An absent decision is allowed and stays empty, which is how a photo without one is
    // described.
    if (photo.decision && *photo.decision != "keep" && *photo.decision != "delete" &&
        *photo.decision != "star") {
      file.reject("decision", "not keep, delete or star");
    }
    const std::uint64_t rotation = file.count("rotation");
    // 270 passes; 45 fails the first test and 360 the second. The range is tested before the cast
    // to int below.
    if (rotation % 90 != 0 || rotation >= 360) {
      file.reject("rotation", "not 0, 90, 180 or 270");
    }
    photo.rotation = static_cast<int>(rotation);
    photo.stars = stars_argument(file);
    photo.label = label_argument(file);
    files.push_back(std::move(photo));
  }
  return files;
}

std::vector<CaptureFile> capture_files(const ArgReader &args) {
  const std::vector<ArgReader> records = args.records("files");
  // The limit is tested before any record is converted, and exactly kMaxCaptureTimeFiles files are
  // still accepted.
  if (records.size() > kMaxCaptureTimeFiles) {
    args.reject("files", "more than " + std::to_string(kMaxCaptureTimeFiles) + " files");
  }
  std::vector<CaptureFile> files;
  files.reserve(records.size());
  for (const ArgReader &file : records) {
    files.push_back(CaptureFile{file.text("path"), file.count("size"), nanoseconds_of(file)});
  }
  return files;
}

// The saved-sessions database of the metadata thread; none when it cannot be opened.
SessionStore *metadata_store(const CommandContext &context) {
  // sidecar_memory() gives a variant; whichever alternative is not a store becomes null here, so
  // callers must be ready for a null pointer.
  auto memory = sidecar_memory(context.sessions_path);
  auto *store = std::get_if<SessionStore *>(&memory);
  return store != nullptr ? *store : nullptr;
}

// Runs `use` on the session book and converts what it returns, or answers no_sessions() without
// calling it. Callers read their arguments first, so a malformed call is rejected even when there
// is no book. `use` is called at most once and before this returns, which lets the lambdas capture
// locals by reference and move from them.
template <typename Use> CommandOutcome with_sessions(const CommandContext &context, Use use) {
  if (context.sessions == nullptr) {
    return to_json(no_sessions());
  }
  return to_json(use(*context.sessions));
}

// The progress reports and stop request of the call, when the page named it.
const OperationControl &control_of(const CommandContext &context) {
  // Static, so that the returned reference stays valid; all calls without an operation share this
  // one object.
  static const OperationControl unwatched;
  return context.operation != nullptr ? *context.operation : unwatched;
}

// The first two entries carry an empty function, so whoever runs an entry must look at its Runs
// value before calling it. Many entries read their arguments into locals first: the order in which
// function arguments are evaluated is unspecified, and the first bad argument decides the
// rejection text.
const std::array kCommands = {
    CommandEntry{"open_folder_dialog", Runs::folder_dialog, {}},
    CommandEntry{"take_open_request", Runs::open_request, {}},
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
                   // A missing `byteLength` is passed on as nullopt, not as zero. The answer is
                   // handed over as JsonText instead of the json value that record() returns.
                   auto file_path = args.text("filePath");
                   auto byte_length = args.optional_count("byteLength");
                   return CommandOutcome(
                       JsonText{to_json_text(read_file_slice(file_path, byte_length))});
                 }},
    CommandEntry{"read_orientation", Runs::sync,
                 [](const ArgReader &args, const CommandContext &) {
                   return record(read_orientation(args.text("filePath")));
                 }},
    CommandEntry{"open_path", Runs::sync,
                 [](const ArgReader &args, const CommandContext &) {
                   // Whatever the call does, the page receives null; an exception is the only
                   // other way out of this function.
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
                 [](const ArgReader &args, const CommandContext &context) {
                   // The decode commands and the cache commands below use the same shared preview
                   // service, so clearing the cache acts on the service that decodes here. The
                   // thread count comes from the context, not from the page.
                   return CommandOutcome(JsonText{to_json_text(decode_record(
                       shared_preview_service(), args.text("filePath"), context.threads))});
                 }},
    CommandEntry{"decode_raw_bytes", Runs::decode,
                 [](const ArgReader &args, const CommandContext &context) {
                   // This key is `filename`, not `fileName`: path keys are matched by exact case,
                   // so the text is passed on without unescaping.
                   auto filename = args.text("filename");
                   auto data = args.text("data");
                   return CommandOutcome(JsonText{to_json_text(decode_bytes_record(
                       shared_preview_service(), filename, data, context.threads))});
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
                 [](const ArgReader &args, const CommandContext &context) {
                   // The file list arrives unescaped, and the operation control, if the page named
                   // one, lets the call be followed and stopped.
                   return record(trash_files(args.text_list("files"), control_of(context)));
                 }},
    CommandEntry{"delete_permanent", Runs::async,
                 [](const ArgReader &args, const CommandContext &context) {
                   auto files = args.text_list("files");
                   // Required, so a call without it is rejected here; a value of false is still
                   // passed on, and delete_permanent() decides the outcome, which may be a
                   // rejection.
                   auto confirm = args.boolean("confirm");
                   return delete_outcome(delete_permanent(files, confirm, control_of(context)));
                 }},
    CommandEntry{"export_to_folder", Runs::async,
                 [](const ArgReader &args, const CommandContext &context) {
                   // All three are required, and they are read in this order before anything is
                   // exported.
                   auto source_paths = args.text_list("sourcePaths");
                   auto target_folder = args.text("targetFolder");
                   auto folder_name = args.text("folderName");
                   return record(export_to_folder(source_paths, target_folder, folder_name,
                                                  control_of(context)));
                 }},
    CommandEntry{"cancel_operation", Runs::sync,
                 [](const ArgReader &args, const CommandContext &context) {
                   // Answers true only when there is a table of operations and its cancel()
                   // returns true for this name; without a table the answer is false, not an
                   // error.
                   const auto name = args.text("operation");
                   return CommandOutcome(
                       json(context.operations != nullptr && context.operations->cancel(name)));
                 }},
    CommandEntry{"write_xmp_rating", Runs::metadata,
                 [](const ArgReader &args, const CommandContext &context) {
                   auto file_path = args.text("filePath");
                   // The marks are checked in full before the sidecar memory is opened, so a bad
                   // star count or label leaves the files untouched.
                   auto marks = marks_argument(args);
                   auto naming = args.boolean("withExtension") ? SidecarNaming::with_extension
                                                               : SidecarNaming::without_extension;
                   auto companion = args.optional_text("companionPath");
                   return record(write_marks_to_sidecars(
                       file_path, marks, naming, sidecar_memory(context.sessions_path), companion));
                 }},
    CommandEntry{"sync_xmp_ratings", Runs::metadata,
                 [](const ArgReader &args, const CommandContext &context) {
                   std::vector<SavedDecision> photos;
                   // Every record is read before the first sidecar is handled, so one bad photo
                   // rejects the whole call. Each record goes through the same marks check as a
                   // single write.
                   for (const ArgReader &photo : args.records("photos")) {
                     auto file_path = photo.text("filePath");
                     auto marks = marks_argument(photo);
                     photos.emplace_back(std::move(file_path), std::move(marks.decision),
                                         marks.stars, std::move(marks.label));
                   }
                   return CommandOutcome(results_json(
                       bring_sidecars_up_to_date(photos, sidecar_memory(context.sessions_path))));
                 }},
    CommandEntry{"restore_xmp_ratings", Runs::metadata,
                 [](const ArgReader &args, const CommandContext &context) {
                   // Answers in the same {"results": [...]} form as the sync command above.
                   auto files = args.text_list("files");
                   return CommandOutcome(results_json(
                       restore_sidecar_ratings(files, sidecar_memory(context.sessions_path))));
                 }},
    CommandEntry{"read_xmp_hints", Runs::metadata,
                 [](const ArgReader &args, const CommandContext &context) {
                   auto files = args.text_list("files");
                   // The hints are placed under a `hints` key, so the answer is an object and not
                   // a bare value.
                   return CommandOutcome(
                       json{{"hints", to_json(read_sidecar_hints(
                                          files, sidecar_memory(context.sessions_path)))}});
                 }},
    CommandEntry{"read_camera_metadata", Runs::metadata,
                 [](const ArgReader &args, const CommandContext &) {
                   return record(read_camera_metadata(args.text("filePath")));
                 }},
    CommandEntry{"read_capture_times", Runs::metadata,
                 [](const ArgReader &args, const CommandContext &context) {
                   // Optional, unlike the file list. The store passed below may be null, and the
                   // current time is handed in by this call.
                   auto folder = args.optional_text("folderPath");
                   auto files = capture_files(args);
                   return record(read_capture_times(folder, files, metadata_store(context),
                                                    milliseconds_now()));
                 }},
    CommandEntry{"open_session", Runs::session,
                 [](const ArgReader &args, const CommandContext &context) {
                   auto folder = args.text("folderPath");
                   // Without a list of the folder's files, the saved ones are measured where
                   // they are: a large folder's page need not send its whole listing back.
                   std::optional<std::vector<ListedFile>> files;
                   // has() treats null like an absent key, so both lead to measuring the saved
                   // files, while an empty array counts as a given list of no files. With 120
                   // files the photo count is `photoCount` if sent, otherwise 120; with neither it
                   // is 0.
                   if (args.has("files")) {
                     files = listed_files(args);
                   }
                   // A photo may be made of more than one file; without a count, one each.
                   const auto photos = static_cast<std::int64_t>(
                       args.optional_count("photoCount").value_or(files ? files->size() : 0));
                   // Tested after the arguments are read, so a malformed call is rejected in
                   // either case. The other fields of the answer keep their defaults.
                   if (context.sessions == nullptr) {
                     OpenedSession unsaved;
                     unsaved.status = no_sessions();
                     return record(unsaved);
                   }
                   return record(files ? context.sessions->open(folder, *files, photos)
                                       : context.sessions->open(folder, photos));
                 }},
    CommandEntry{"save_session_photo", Runs::session,
                 [](const ArgReader &args, const CommandContext &context) {
                   auto folder = args.text("folderPath");
                   auto files = saved_files(args);
                   // The files are moved into the book, so `files` must not be used after this
                   // call.
                   return with_sessions(context, [&](SessionBook &book) {
                     return book.save(folder, std::move(files));
                   });
                 }},
    CommandEntry{"save_session_view", Runs::session,
                 [](const ArgReader &args, const CommandContext &context) {
                   auto folder = args.text("folderPath");
                   // Must be a string; its content is passed to the book without being looked at
                   // here.
                   auto view = args.text("view");
                   return with_sessions(context, [&](SessionBook &book) {
                     return book.save_view(folder, std::move(view));
                   });
                 }},
    CommandEntry{"start_fresh_session", Runs::session,
                 [](const ArgReader &args, const CommandContext &context) {
                   auto folder = args.text("folderPath");
                   return with_sessions(
                       context, [&](SessionBook &book) { return book.start_fresh(folder); });
                 }},
    CommandEntry{"mark_session_moved", Runs::session,
                 [](const ArgReader &args, const CommandContext &context) {
                   auto folder = args.text("folderPath");
                   auto names = args.text_list("fileNames");
                   auto how = args.text("how");
                   // Checked before the book is consulted, so an unknown word is rejected even
                   // when sessions are not saved.
                   if (how != "trash" && how != "deleted") {
                     args.reject("how", "not trash or deleted");
                   }
                   return with_sessions(context, [&](SessionBook &book) {
                     return book.mark_moved(folder, std::move(names), how);
                   });
                 }},
    CommandEntry{"forget_session", Runs::session,
                 [](const ArgReader &args, const CommandContext &context) {
                   auto folder = args.text("folderPath");
                   return with_sessions(context,
                                        [&](SessionBook &book) { return book.forget(folder); });
                 }},
    CommandEntry{"recent_sessions", Runs::session,
                 [](const ArgReader &, const CommandContext &context) {
                   // Does not go through with_sessions() because this answer has another shape: an
                   // empty list of sessions next to the status.
                   if (context.sessions == nullptr) {
                     return record(RecentSessions{{}, no_sessions()});
                   }
                   return record(context.sessions->recent(kRecentSessions));
                 }},
    CommandEntry{"retry_session_saves", Runs::session,
                 [](const ArgReader &, const CommandContext &context) {
                   // Takes no arguments and captures nothing; the book itself holds what is to be
                   // retried.
                   return with_sessions(context, [](SessionBook &book) { return book.retry(); });
                 }},
};

} // namespace

// The span refers to a constant array with static lifetime, so callers may keep it but own
// nothing.
std::span<const CommandEntry> command_table() {
  return kCommands;
}

// Compares names exactly, including case, from the top of the table, so a duplicate further down
// would never be reached. The pointer stays valid for the whole run; null means there is no such
// command and must be checked by the caller.
const CommandEntry *find_command(std::string_view name) {
  for (const CommandEntry &command : kCommands) {
    if (command.name == name) {
      return &command;
    }
  }
  return nullptr;
}
