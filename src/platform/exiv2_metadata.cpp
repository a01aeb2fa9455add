#include "platform/exiv2_metadata.hpp"

#include "platform/files.hpp"
#include "platform/io_error.hpp"

#include <algorithm>
#include <cerrno>
#include <exiv2/exiv2.hpp>
#include <string_view>

namespace {

// A sidecar is a few kilobytes; a larger file is not read whole to find out it is not one.
constexpr std::uint64_t kMaxSidecarBytes = std::uint64_t{32} << 20U;

const char *const kRatingKey = "Xmp.xmp.Rating";
const char *const kLabelKey = "Xmp.xmp.Label";

// The last message Exiv2 logged, so that a failed parse can say why. Exiv2 is used from one
// thread only, so one slot serves.
std::string &last_logged() {
  static std::string message;
  return message;
}

void keep_log_message(int level, const char *message) {
  if (level >= Exiv2::LogMsg::warn && message != nullptr) {
    std::string text(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
      text.pop_back();
    }
    last_logged() = std::move(text);
  }
}

bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

std::string parse_failure(int code) {
  std::string reason = "not valid XMP";
  if (!last_logged().empty()) {
    reason += " (" + last_logged() + ")";
  } else if (code != 0) {
    reason += " (parser code " + std::to_string(code) + ")";
  }
  return reason;
}

// The sidecar's properties; the reason when it cannot be read or is not XMP.
std::variant<Exiv2::XmpData, std::string> parse_sidecar(const std::string &content) {
  Exiv2::XmpData data;
  if (is_blank(content)) {
    return data;
  }
  last_logged().clear();
  int code = 0;
  try {
    code = Exiv2::XmpParser::decode(data, content);
  } catch (const std::exception &error) {
    return std::string("not valid XMP (") + error.what() + ")";
  }
  if (code != 0) {
    return parse_failure(code);
  }
  // XML that holds no XMP at all decodes to nothing; writing it back would lose the file.
  if (data.empty() && content.find("rdf:RDF") == std::string::npos) {
    return std::string("not an XMP file");
  }
  return data;
}

std::optional<std::string> property_text(const Exiv2::XmpData &data, const char *key) {
  auto found = data.findKey(Exiv2::XmpKey(key));
  if (found == data.end()) {
    return std::nullopt;
  }
  return found->toString();
}

ExifValue value_of(const Exiv2::Exifdatum &datum) {
  ExifValue value;
  const long count = datum.count();
  switch (datum.typeId()) {
  case Exiv2::unsignedRational:
  case Exiv2::signedRational:
    value.kind = ExifValue::Kind::rationals;
    for (long i = 0; i < count; ++i) {
      const Exiv2::Rational r = datum.toRational(i);
      value.rationals.emplace_back(r.first, r.second);
    }
    break;
  case Exiv2::unsignedByte:
  case Exiv2::unsignedShort:
  case Exiv2::unsignedLong:
  case Exiv2::signedByte:
  case Exiv2::signedShort:
  case Exiv2::signedLong:
    value.kind = ExifValue::Kind::integers;
    for (long i = 0; i < count; ++i) {
      value.integers.push_back(datum.toLong(i));
    }
    break;
  default:
    value.kind = ExifValue::Kind::text;
    value.text = datum.toString();
    while (!value.text.empty() && (value.text.back() == '\0' || value.text.back() == ' ')) {
      value.text.pop_back();
    }
    break;
  }
  return value;
}

// The name a tag goes by for the page's reader, where it differs from Exiv2's.
std::string page_name(const std::string &exiv2_name) {
  return exiv2_name == "ImageLength" ? "ImageHeight" : exiv2_name;
}

bool sets_a_value(const XmpVerdictChange &change) {
  return (change.rating && change.rating->has_value()) ||
         (change.label && change.label->has_value());
}

// Sets the property `key` to `value`, or removes it when none; false when it already was so.
bool apply(Exiv2::XmpData &data, const char *key, const std::optional<std::string> &value) {
  auto current = data.findKey(Exiv2::XmpKey(key));
  if (value) {
    if (current != data.end() && current->toString() == *value) {
      return false;
    }
    data[key] = *value;
    return true;
  }
  if (current == data.end()) {
    return false;
  }
  data.erase(current);
  return true;
}

} // namespace

void initialize_metadata_library() {
  Exiv2::LogMsg::setHandler(keep_log_message);
  Exiv2::XmpParser::initialize();
  Exiv2::enableBMFF(true);
}

std::variant<XmpVerdict, std::string> read_xmp_verdict(const std::string &sidecar_path) {
  auto content = read_whole_file(sidecar_path, kMaxSidecarBytes);
  if (!content) {
    return error_text(content.error());
  }
  auto parsed = parse_sidecar(*content);
  if (auto *reason = std::get_if<std::string>(&parsed)) {
    return *reason;
  }
  const auto &data = std::get<Exiv2::XmpData>(parsed);
  return XmpVerdict{property_text(data, kRatingKey), property_text(data, kLabelKey)};
}

std::optional<std::string> write_xmp_rating(const std::string &sidecar_path,
                                            const std::optional<std::string> &rating) {
  return write_xmp_verdict(sidecar_path, XmpVerdictChange{rating, std::nullopt});
}

std::optional<std::string> write_xmp_verdict(const std::string &sidecar_path,
                                             const XmpVerdictChange &change) {
  // A relative path would land in whatever folder the app was started from.
  if (sidecar_path.empty() || sidecar_path.front() != '/' ||
      sidecar_path.find('\0') != std::string::npos) {
    return std::string("Path must be absolute");
  }
  const std::size_t slash = sidecar_path.rfind('/');
  const std::string folder = slash == 0 ? "/" : sidecar_path.substr(0, slash);
  Exiv2::XmpData data;
  unsigned permissions = 0644; // a new sidecar: readable by all, as photo files usually are
  auto opened = open_regular_file(sidecar_path);
  if (opened) {
    permissions = opened->permissions;
    auto content = read_whole_file(sidecar_path, kMaxSidecarBytes);
    if (!content) {
      return error_text(content.error());
    }
    auto parsed = parse_sidecar(*content);
    if (auto *reason = std::get_if<std::string>(&parsed)) {
      return *reason;
    }
    data = std::move(std::get<Exiv2::XmpData>(parsed));
  } else if (opened.error().number() != ENOENT) {
    return error_text(opened.error());
  } else if (!sets_a_value(change)) {
    return std::nullopt; // no sidecar, and none is wanted to hold nothing
  }

  const bool rating_changed = change.rating && apply(data, kRatingKey, *change.rating);
  const bool label_changed = change.label && apply(data, kLabelKey, *change.label);
  if (!rating_changed && !label_changed) {
    return std::nullopt; // already so: the file is left as it is
  }

  std::string packet;
  last_logged().clear();
  int code = 0;
  try {
    code = Exiv2::XmpParser::encode(
        packet, data, Exiv2::XmpParser::omitPacketWrapper | Exiv2::XmpParser::useCompactFormat);
  } catch (const std::exception &error) {
    return std::string("could not write XMP (") + error.what() + ")";
  }
  if (code != 0) {
    return "could not write XMP" +
           (last_logged().empty() ? std::string() : " (" + last_logged() + ")");
  }
  if (packet.empty()) {
    // Exiv2 writes nothing for no properties; the sidecar stays a valid, empty XMP packet.
    packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
             " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>\n"
             "</x:xmpmeta>\n";
  }
  std::string content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + packet;
  if (content.back() != '\n') {
    content += '\n';
  }
  if (auto written = write_file_replacing(folder, sidecar_path, content, permissions); !written) {
    return error_text(written.error());
  }
  return std::nullopt;
}

std::variant<std::map<std::string, ExifValue>, std::string>
read_exif_values(const std::string &path, const std::vector<std::string> &wanted) {
  // Exiv2 opens the file itself; make sure first that it is a regular file it can read.
  auto opened = open_regular_file(path);
  if (!opened) {
    return error_text(opened.error());
  }
  std::map<std::string, ExifValue> values;
  last_logged().clear();
  try {
    auto image = Exiv2::ImageFactory::open(path);
    if (image.get() == nullptr) {
      return std::string("unknown file type");
    }
    image->readMetadata();
    for (const Exiv2::Exifdatum &datum : image->exifData()) {
      const std::string group = datum.groupName();
      if (group != "Image" && group != "Photo") {
        continue; // thumbnails and maker notes carry tags of the same names
      }
      const std::string name = page_name(datum.tagName());
      if (std::find(wanted.begin(), wanted.end(), name) != wanted.end() && !values.contains(name)) {
        values.emplace(name, value_of(datum));
      }
    }
  } catch (const Exiv2::Error &error) {
    if (error.code() == Exiv2::kerFileContainsUnknownImageType) {
      return values; // not a camera file Exiv2 knows: no tags, as for a file without EXIF
    }
    return std::string(error.what());
  } catch (const std::exception &error) {
    return std::string(error.what());
  }
  return values;
}
