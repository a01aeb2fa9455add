#include "codecs/jpeg_scaling.hpp"

#include "codecs/jpeg_structure.hpp"

#include <algorithm>
#include <memory>
#include <turbojpeg.h>
#include <vector>

namespace {

constexpr int kJpegQuality = 85;
constexpr int kEighths = 8;

struct HandleCloser {
  void operator()(void *handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct BufferFreer {
  void operator()(unsigned char *buffer) const { tjFree(buffer); }
};
using EncodedBuffer = std::unique_ptr<unsigned char, BufferFreer>;

int scaled(int side, int eighths) {
  return (side * eighths + kEighths - 1) / kEighths;
}

const unsigned char *bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char *>(text.data());
}

// The Exif and XMP (APP1) and ICC (APP2) segments before the first scan, in file order.
std::string metadata_segments(std::string_view jpeg) {
  std::string kept;
  for (const JpegSegment &segment : JpegSegments(jpeg)) {
    if (segment.marker == jpeg_marker::kExifXmp || segment.marker == jpeg_marker::kIcc) {
      kept.append(jpeg.substr(segment.at, segment.end - segment.at));
    }
  }
  return kept;
}

// `encoded` with `segments` placed after its start-of-image and JFIF segment.
std::string with_segments(std::string_view encoded, const std::string &segments) {
  std::size_t at = 2;
  JpegSegments walk(encoded);
  if (const auto first = walk.next(); first && first->marker == jpeg_marker::kJfif) {
    at = first->end;
  }
  at = std::min(at, encoded.size());
  std::string joined;
  joined.reserve(encoded.size() + segments.size());
  joined.append(encoded.substr(0, at)).append(segments).append(encoded.substr(at));
  return joined;
}

struct JpegHeader {
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
};

// What the frame header says, read without decoding; empty when it does not read.
std::optional<JpegHeader> header_of(tjhandle decoder, std::string_view jpeg) {
  JpegHeader header;
  if (decoder == nullptr || jpeg.empty() ||
      tjDecompressHeader3(decoder, bytes_of(jpeg), jpeg.size(), &header.width, &header.height,
                          &header.subsampling, &header.colorspace) != 0 ||
      header.width <= 0 || header.height <= 0) {
    return std::nullopt;
  }
  return header;
}

// A warning leaves a complete picture behind; only with `refuse_damaged` is it a failure.
bool decoded_well(tjhandle handle, int status, bool refuse_damaged) {
  return status == 0 || (!refuse_damaged && tjGetErrorCode(handle) == TJERR_WARNING);
}

} // namespace

int dct_scale_for(int long_side, int target) {
  if (long_side <= target || long_side <= 0 || target <= 0) {
    return 0;
  }
  const int least = target * 3 / 4;
  int eighths = kEighths - 1;
  while (eighths > 1 && scaled(long_side, eighths) > target) {
    --eighths;
  }
  if (scaled(long_side, eighths) >= least) {
    return eighths;
  }
  // Steps of an eighth are too coarse at this size to land between three quarters and the
  // target; the next step up overshoots instead, which is the lesser harm for the screen.
  return eighths + 1 < kEighths ? eighths + 1 : 0;
}

std::optional<std::string> dct_scaled_jpeg(std::string_view jpeg, int target, bool refuse_damaged,
                                           unsigned /*threads*/) {
  if (jpeg.empty() || (refuse_damaged && !has_complete_jpeg_structure(jpeg))) {
    return std::nullopt;
  }
  const Handle decoder(tjInitDecompress());
  const Handle encoder(tjInitCompress());
  if (!decoder || !encoder) {
    return std::nullopt;
  }
  const auto header = header_of(decoder.get(), jpeg);
  if (!header || (header->colorspace != TJCS_YCbCr && header->colorspace != TJCS_GRAY) ||
      header->subsampling < 0) {
    return std::nullopt;
  }
  const int width = header->width;
  const int height = header->height;
  const int subsampling = header->subsampling;
  const int eighths = dct_scale_for(std::max(width, height), target);
  if (eighths == 0) {
    return std::nullopt;
  }
  const int out_width = scaled(width, eighths);
  const int out_height = scaled(height, eighths);
  std::vector<unsigned char> planes(tjBufSizeYUV2(out_width, 1, out_height, subsampling));
  const int flags = refuse_damaged ? TJFLAG_STOPONWARNING : 0;
  const int status = tjDecompressToYUV2(decoder.get(), bytes_of(jpeg), jpeg.size(), planes.data(),
                                        out_width, 1, out_height, flags);
  if (!decoded_well(decoder.get(), status, refuse_damaged)) {
    return std::nullopt;
  }
  const std::string segments = metadata_segments(jpeg);
  unsigned char *encoded = nullptr;
  unsigned long encoded_size = 0;
  const int written = tjCompressFromYUV(encoder.get(), planes.data(), out_width, 1, out_height,
                                        subsampling, &encoded, &encoded_size, kJpegQuality, 0);
  const EncodedBuffer owned(encoded);
  if (written != 0 || encoded == nullptr) {
    return std::nullopt;
  }
  const std::string_view made(reinterpret_cast<const char *>(encoded), encoded_size);
  return segments.empty() ? std::string(made) : with_segments(made, segments);
}

int jpeg_long_side(std::string_view jpeg_bytes) {
  const Handle decoder(tjInitDecompress());
  const auto header = header_of(decoder.get(), jpeg_bytes);
  return header ? std::max(header->width, header->height) : 0;
}

bool is_complete_jpeg(std::string_view bytes, unsigned /*threads*/) {
  if (!has_complete_jpeg_structure(bytes)) {
    return false;
  }
  const Handle decoder(tjInitDecompress());
  const auto header = header_of(decoder.get(), bytes);
  if (!header) {
    return false;
  }
  // An eighth of the size still reads every block of the entropy-coded data, so damage there
  // shows as a decoder warning, at a fraction of the cost of a full decode. Grey output spares
  // the colour planes' inverse transform; four-colour pictures can only come out as they are.
  const bool four_colours = header->colorspace == TJCS_CMYK || header->colorspace == TJCS_YCCK;
  const int format = four_colours ? TJPF_CMYK : TJPF_GRAY;
  const int out_width = scaled(header->width, 1);
  const int out_height = scaled(header->height, 1);
  std::vector<unsigned char> pixels(static_cast<std::size_t>(out_width) * out_height *
                                    tjPixelSize[format]);
  return tjDecompress2(decoder.get(), bytes_of(bytes), bytes.size(), pixels.data(), out_width, 0,
                       out_height, format, TJFLAG_STOPONWARNING) == 0;
}
