#include "previews/dcraw.hpp"

#include "platform/files.hpp"
#include "platform/image_converter.hpp"
#include "platform/io_error.hpp"
#include "platform/process_runner.hpp"
#include "platform/raw_preview_files.hpp"
#include "platform/temp_files.hpp"
#include "text/path_names.hpp"
#include "text/utf8.hpp"

#include <vector>

namespace {

// How to install the decoder, in the words of the platform's package manager.
#ifdef __APPLE__
constexpr std::string_view kDcrawInstallCommand = "brew install dcraw";
#else
constexpr std::string_view kDcrawInstallCommand = "sudo apt install dcraw";
#endif

// A thumbnail must be larger than this to count.
constexpr std::size_t kMinThumbnailSize = 1000;
// dcraw decodes photos ahead of the user; when the processor is short, painting the current
// photo comes first.
constexpr int kDcrawNiceness = 5;

std::filesystem::path temp_dir_of(const DecodeTools &tools) {
  return tools.temp_dir.empty() ? system_temp_dir() : tools.temp_dir;
}

// A private folder holding the working copy of the source (a symbolic link to it) and whatever
// `dcraw -e` writes beside it: ".thumb.jpg" for a JPEG thumbnail, ".thumb.ppm", ".thumb.pgm" or
// ".thumb.pam" for a bitmap one, depending on its colours. Removing the folder whole removes
// every one of them, so the decoder never writes beside the photo, never through a link
// planted in the temporary folder, and leaves nothing there.
struct WorkingSet {
  TempDir dir;
  TempPath copy;
  std::string stem; // the copy's path without its extension
};

// Checks that the source opens as a regular file and links the working copy to it.
OsResult<WorkingSet> make_working_set(const std::string &source_path, const std::string &ext,
                                      const std::filesystem::path &temp_dir) {
  if (auto source = open_regular_file(source_path); !source) {
    return source.error();
  }
  auto dir = create_temp_dir(temp_dir, "velmora_");
  if (!dir) {
    return dir.error();
  }
  auto link = create_temp_symlink(dir->path(), "velmora_", "." + ext, source_path);
  if (!link) {
    return link.error();
  }
  WorkingSet set{std::move(dir.value()), std::move(link.value()), {}};
  set.stem = set.copy.path().substr(0, set.copy.path().size() - ext.size() - 1);
  return set;
}

// Reads one thumbnail file; the bytes when they are a usable preview.
std::optional<std::string> pick_up_thumbnail(const WorkingSet &set, const std::string &path,
                                             unsigned threads) {
  if (path == set.copy.path()) {
    return std::nullopt; // a ".jpg" working copy is itself the second thumbnail name
  }
  auto contents = read_whole_file(path);
  if (!contents || contents->size() <= kMinThumbnailSize ||
      !is_complete_jpeg(contents.value(), threads)) {
    return std::nullopt;
  }
  return std::move(contents.value());
}

ProcessOutcome run_dcraw(const DecodeTools &tools, std::vector<std::string> args) {
  args.insert(args.begin(), tools.dcraw);
  return run_process(args,
                     ProcessOptions{.timeout = tools.dcraw_timeout, .niceness = kDcrawNiceness});
}

// What the decoder's runs told of the file: whether it could be started at all, and the last
// thing it said about the file (its first line of errors, the working copy named as the file).
struct DcrawReport {
  bool started = true;
  std::string said;
};

constexpr std::size_t kMaxSaidLength = 200;

std::string first_line_about(const std::string &errors, const WorkingSet &set,
                             std::string_view file_name) {
  std::string line = errors.substr(0, errors.find('\n'));
  const std::string &copy = set.copy.path();
  if (line.starts_with(copy + ": ")) {
    line.erase(0, copy.size() + 2);
  }
  for (std::size_t at = line.find(copy); at != std::string::npos; at = line.find(copy, at)) {
    line.replace(at, copy.size(), file_name);
    at += file_name.size();
  }
  if (line.size() > kMaxSaidLength) {
    line.resize(kMaxSaidLength);
  }
  return to_valid_utf8(line);
}

void note_run(DcrawReport &report, const ProcessOutcome &run, const WorkingSet &set,
              std::string_view file_name, const DecodeTools &tools) {
  if (!run.started) {
    report.started = false;
    return;
  }
  if (run.timed_out) {
    report.said = "stopped after " + std::to_string(tools.dcraw_timeout.count() / 1000) + " s";
  } else if (!run.stderr_data.empty()) {
    report.said = first_line_about(run.stderr_data, set, file_name);
  }
}

// The first route: the camera's thumbnail as `dcraw -e` writes it.
std::optional<std::string> thumbnail_route(WorkingSet &set, const DecodeTools &tools,
                                           DcrawReport &report, std::string_view file_name,
                                           unsigned threads) {
  note_run(report, run_dcraw(tools, {"-e", set.copy.path()}), set, file_name, tools);
  for (const char *suffix : {".thumb.jpg", ".jpg"}) {
    if (auto thumbnail = pick_up_thumbnail(set, set.stem + suffix, threads)) {
      return thumbnail;
    }
  }
  return std::nullopt;
}

// The second route: the developed image, unturned ("-t 0") and interpolated with PPG ("-q 2",
// half the time of the default AHD, alike at 2400 pixels), made into a 2400-pixel JPEG.
std::optional<std::string> full_decode_route(WorkingSet &set, const DecodeTools &tools,
                                             DcrawReport &report, std::string_view file_name) {
  auto developed = run_dcraw(tools, {"-T", "-w", "-c", "-t", "0", "-q", "2", set.copy.path()});
  note_run(report, developed, set, file_name, tools);
  set.copy.remove();
  if (!developed.started || developed.timed_out || developed.stdout_data.empty()) {
    return std::nullopt;
  }
  return developed_tiff_to_jpeg(developed.stdout_data, kPreviewLongSide);
}

// Why no route gave a preview: the install hint only when the decoder could not be started,
// else what it said about the file (or, when it said nothing, why the embedded scan failed).
std::string failure_text(const DcrawReport &report, const std::string &embedded_error) {
  if (!report.started) {
    std::string text = "dcraw not available or failed. Install: ";
    text += kDcrawInstallCommand;
    return text + ". (" + embedded_error + ")";
  }
  if (report.said.empty()) {
    return "dcraw could not decode this file (" + embedded_error + ")";
  }
  return "dcraw could not decode this file: " + report.said;
}

// The last route: the largest embedded JPEG that decodes, found by scanning the file's bytes
// (never for a format whose scan finds only raw data besides its directories' previews).
BytesResult embedded_scan(const std::string &source_path, const std::string &ext,
                          unsigned threads) {
  const auto complete = [threads](std::string_view jpeg) {
    return is_complete_jpeg(jpeg, threads);
  };
  if (previews_only_in_directories(ext)) {
    if (auto found = preview_from_tiff_directories(source_path, complete)) {
      return {std::move(found), {}};
    }
    return {std::nullopt, "No embedded JPEG found"};
  }
  return extract_embedded_jpeg(source_path, complete);
}

} // namespace

RawPreview dcraw_preview(const std::string &source_path, const std::string &ext,
                         const DecodeTools &tools, std::string_view file_name, unsigned threads) {
  auto working = make_working_set(source_path, ext, temp_dir_of(tools));
  if (!working) {
    auto embedded = embedded_scan(source_path, ext, threads);
    if (embedded.bytes) {
      return {std::move(embedded.bytes), "embedded", std::nullopt, true};
    }
    return {std::nullopt, "error", std::move(embedded.error), false, false};
  }
  auto &set = working.value();
  const std::string shown_name =
      file_name.empty() ? to_valid_utf8(last_component(source_path)) : std::string(file_name);
  DcrawReport report;
  if (auto thumbnail = thumbnail_route(set, tools, report, shown_name, threads)) {
    return {std::move(thumbnail), "dcraw", std::nullopt, true};
  }
  report.said.clear(); // "has no thumbnail" is no reason for the whole file to fail
  if (auto developed = full_decode_route(set, tools, report, shown_name)) {
    return {std::move(developed), "dcraw", std::nullopt, false};
  }
  auto embedded = embedded_scan(source_path, ext, threads);
  if (embedded.bytes) {
    return {std::move(embedded.bytes), "embedded", std::nullopt, true};
  }
  return {std::nullopt, "dcraw", failure_text(report, embedded.error), false, report.started};
}

RawPreview dcraw_develop(const std::string &source_path, const std::string &ext,
                         const DecodeTools &tools) {
  auto working = make_working_set(source_path, ext, temp_dir_of(tools));
  if (!working) {
    return {std::nullopt, "error", error_text(working.error()), false};
  }
  DcrawReport report;
  const std::string shown_name = to_valid_utf8(last_component(source_path));
  if (auto developed = full_decode_route(working.value(), tools, report, shown_name)) {
    return {std::move(developed), "dcraw", std::nullopt, false};
  }
  std::string error = report.started && report.said.empty()
                          ? std::string("dcraw could not develop this file")
                          : failure_text(report, "no sensor data");
  return {std::nullopt, "dcraw", std::move(error), false};
}

bool check_dcraw(const DecodeTools &tools) {
  return run_process({tools.which, tools.dcraw}).succeeded();
}

bool check_dcraw() {
  return check_dcraw(DecodeTools{});
}
