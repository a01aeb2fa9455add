/*
 * Turns a photo, given as a path or as base64 text, into one record that holds either a base64
 * JPEG or an error. Paths are split by extension: non-RAW files are read and returned unchanged,
 * while RAW files go to the preview service or straight to dcraw_preview. Sent bytes are first
 * written to a temporary file, because both RAW routes take a path. Failures reported on the way
 * end up in the record's error field.
 */
#include "commands/previews/decode.hpp"

#include "platform/files.hpp"
#include "platform/image_converter.hpp"
#include "platform/io_error.hpp"
#include "platform/temp_files.hpp"
#include "previews/extensions.hpp"
#include "text/base64.hpp"
#include "text/json_text.hpp"
#include "text/path_names.hpp"
#include "text/utf8.hpp"

#include <variant>

namespace {

DecodeResult with_jpeg(std::string_view jpeg, const std::string &filename, std::string source) {
  return DecodeResult{base64_encode(jpeg), filename, std::move(source), std::nullopt, std::nullopt};
}

// A camera's own preview, with its display copy when it is larger than a full decode.
DecodeResult with_camera_preview(std::string_view jpeg, const std::string &filename,
                                 std::string source) {
  DecodeResult result = with_jpeg(jpeg, filename, std::move(source));
  // When no reduced copy comes back, display_jpeg stays unset and the record still carries the
  // full preview.
  if (auto reduced = reduced_jpeg(jpeg, kPreviewLongSide)) {
    result.display_jpeg = base64_encode(*reduced);
  }
  return result;
}

DecodeResult with_error(std::string error, const std::string &filename, std::string source) {
  return DecodeResult{std::nullopt, filename, std::move(source), std::move(error), std::nullopt};
}

// The record of a full preview made by the service, with its display copy beside it.
DecodeResult record_of(const std::string &filename, PreviewService::FullAndDisplay made) {
  if (!made.full.picture) {
    // Only a 404 status is labelled "error"; other failures name the decoder as their source.
    return with_error(std::move(made.full.error), filename,
                      made.full.status == 404 ? "error" : "dcraw");
  }
  const PreviewPicture &picture = *made.full.picture;
  DecodeResult result = with_jpeg(picture.bytes, filename,
                                  picture.source == PreviewSource::embedded ? "embedded" : "dcraw");
  if (made.display) {
    result.display_jpeg = base64_encode(made.display->bytes);
  }
  return result;
}

} // namespace

nlohmann::ordered_json to_json(const DecodeResult &result) {
  nlohmann::ordered_json json;
  json["jpeg"] = optional_text(result.jpeg);
  json["filename"] = result.filename;
  json["source"] = result.source;
  json["error"] = optional_text(result.error);
  json["displayJpeg"] = optional_text(result.display_jpeg);
  return json;
}

std::string to_json_text(const DecodeResult &result) {
  std::string text;
  // The base64 texts make up nearly the whole reply, so room for them is reserved first; otherwise
  // appending could regrow and copy a string of several megabytes. The error text is not counted,
  // and a long one just lets the string grow.
  text.reserve((result.jpeg ? result.jpeg->size() : 0) +
               (result.display_jpeg ? result.display_jpeg->size() : 0) + result.filename.size() +
               160);
  text += "{\"jpeg\":";
  append_base64_or_null(text, result.jpeg);
  // Unlike base64, these texts may hold quotes or control characters, so they go through
  // json_string. The fields must stay in the order to_json uses for both outputs to match.
  text += ",\"filename\":" + json_string(result.filename);
  text += ",\"source\":" + json_string(result.source);
  text += ",\"error\":" + json_string_or_null(result.error);
  text += ",\"displayJpeg\":";
  append_base64_or_null(text, result.display_jpeg);
  text += '}';
  return text;
}

DecodeResult decode_raw_bytes_inner(const std::string &source_path, const std::string &filename,
                                    const std::string &ext, const DecodeTools &tools,
                                    unsigned threads) {
  RawPreview preview = dcraw_preview(source_path, ext, tools, filename, threads);
  if (!preview.jpeg) {
    // An absent reason becomes an empty string, not null, so the record still has its error field
    // set when there is no JPEG.
    return with_error(preview.error.value_or(""), filename, std::move(preview.source));
  }
  if (preview.camera_preview) {
    return with_camera_preview(*preview.jpeg, filename, std::move(preview.source));
  }
  return with_jpeg(*preview.jpeg, filename, std::move(preview.source));
}

DecodeResult decode_raw_path(const std::string &file_path, const DecodeTools &tools) {
  const std::string_view name = last_component(file_path);
  const std::string filename = to_valid_utf8(name);
  const std::string ext = lowered_extension(name);
  if (!is_raw_ext(ext)) {
    const auto contents = read_whole_file(file_path);
    if (!contents) {
      return with_error(error_text(contents.error()), filename, "direct");
    }
    // The file's own bytes are encoded without conversion, so `jpeg` holds whatever format the
    // file has.
    return with_jpeg(contents.value(), filename, "direct");
  }
  return decode_raw_bytes_inner(file_path, filename, ext, tools);
}

DecodeResult decode_raw_path(const std::string &file_path) {
  return decode_raw_path(file_path, DecodeTools{});
}

DecodeResult decode_record(PreviewService &service, const std::string &path, unsigned threads) {
  const std::string ext = extension_of(path);
  if (!is_raw_ext(ext)) {
    return decode_raw_path(path, service.settings().tools);
  }
  const std::string filename = to_valid_utf8(last_component(path));
  return record_of(filename, service.get_full_and_display(path, threads));
}

DecodeResult decode_bytes_record(PreviewService &service, const std::string &filename,
                                 const std::string &data_base64, unsigned threads) {
  const std::string ext = lowered_extension(filename);
  // Decoding comes before the disk is touched. Source "bytes" marks a failure in receiving the
  // data; once the pipeline starts, it sets the source itself.
  auto decoded = base64_decode(data_base64);
  if (auto *error = std::get_if<Base64Error>(&decoded)) {
    return with_error(error->text(), filename, "bytes");
  }
  const DecodeTools &tools = service.settings().tools;
  const std::filesystem::path temp_dir =
      tools.temp_dir.empty() ? system_temp_dir() : tools.temp_dir;
  // The temporary file keeps the lower-case extension: "A.NEF" gives the suffix ".nef", and a name
  // without an extension gives none.
  const auto upload = write_temp_file(temp_dir, "velmora_", ext.empty() ? "" : "." + ext,
                                      std::get<std::string>(decoded));
  if (!upload) {
    return with_error(error_text(upload.error()), filename, "bytes");
  }
  if (!takes_camera_preview(preview_route_for_extension(ext))) {
    // Whatever the extension, sent bytes go through the RAW pipeline.
    return decode_raw_bytes_inner(upload->path(), filename, ext, tools, threads);
  }
  // Sent bytes have no lasting path to keep their preview under: it is made once, uncached.
  return record_of(filename, service.make_full_and_display_once(upload->path(), ext, threads));
}
