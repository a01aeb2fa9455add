/*
 * Encodes planar YUV or gray samples as one JPEG by compressing bands of MCU rows in parallel,
 * each with its own libjpeg state, and splicing the results. encode_planes_in_bands works out the
 * plane geometry and band boundaries, runs encode_band for each band, and passes the buffers to
 * joined_bands once all have succeeded. The threads share the read-only geometry and boundaries,
 * and write only to their own encoder and result flag. The splice relies on one MCU row being
 * exactly one restart interval, so a row index is also an interval index.
 */
#include "codecs/jpeg_split_encoder.hpp"

#include "codecs/jpeg_segments.hpp"
#include "codecs/parallel_runs.hpp"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio> // jpeglib.h uses FILE
#include <cstdlib>
#include <jpeglib.h>
#include <string_view>
#include <thread>
#include <turbojpeg.h>
#include <vector>

namespace {

constexpr int kBlockSide = 8;
constexpr int kMaxComponents = 3;
constexpr int kMaxFactor = 4; // the largest luma sampling factor TurboJPEG names
constexpr unsigned char kFirstRestart = 0xD0;
constexpr int kRestartMarkers = 8;

// The planes and their geometry.
struct Planes {
  const unsigned char *data = nullptr;
  int width = 0;
  int height = 0;
  int components = 0;
  int luma_h = 1;
  int luma_v = 1;
  // Sizes as stored in the input, which can be narrower than padded_width().
  std::array<int, kMaxComponents> widths{};
  std::array<int, kMaxComponents> heights{};
  std::array<const unsigned char *, kMaxComponents> starts{};

  int factor_h(int component) const { return component == 0 ? luma_h : 1; }
  int factor_v(int component) const { return component == 0 ? luma_v : 1; }
  // The samples libjpeg reads from each line: whole blocks.
  int padded_width(int component) const {
    // Rounds up twice, first to the component's own width, then to whole blocks. At width 35 with
    // luma_h 2, luma gives 35 and then 40, chroma 18 and then 24.
    const int width_in_component = (width * factor_h(component) + luma_h - 1) / luma_h;
    return (width_in_component + kBlockSide - 1) / kBlockSide * kBlockSide;
  }
  int mcu_rows() const { return (height + kBlockSide * luma_v - 1) / (kBlockSide * luma_v); }
  int mcus_per_row() const { return (width + kBlockSide * luma_h - 1) / (kBlockSide * luma_h); }
};

Planes planes_of(const unsigned char *data, int width, int height, int subsampling) {
  Planes planes;
  planes.data = data;
  planes.width = width;
  planes.height = height;
  planes.components = subsampling == TJSAMP_GRAY ? 1 : kMaxComponents;
  planes.luma_h = tjMCUWidth[subsampling] / kBlockSide;
  planes.luma_v = tjMCUHeight[subsampling] / kBlockSide;
  const unsigned char *at = data;
  for (int c = 0; c < planes.components; ++c) {
    // The planes lie back to back, so each start is the sum of the sizes before it. TurboJPEG
    // rounds luma up to its sampling factor: width 35 in 4:2:0 is stored as 36 luma and 18 chroma
    // samples.
    planes.widths[c] = tjPlaneWidth(c, width, subsampling);
    planes.heights[c] = tjPlaneHeight(c, height, subsampling);
    planes.starts[c] = at;
    at += static_cast<std::size_t>(planes.widths[c]) * planes.heights[c];
  }
  return planes;
}

// libjpeg reports failures by calling error_exit, which must not return: it jumps back to
// encode_band, past libjpeg's own frames only.
struct BandEncoder {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  std::jmp_buf failed{};
  unsigned char *output = nullptr;
  unsigned long output_size = 0;
  // Set once jpeg_create_compress has returned, so the destructor does not destroy a compressor
  // that was never set up.
  bool created = false;

  BandEncoder() = default;
  // A copy would hold pointers into the source object (info.err, info.client_data), and both
  // destructors would release the same memory.
  BandEncoder(const BandEncoder &) = delete;
  BandEncoder &operator=(const BandEncoder &) = delete;
  ~BandEncoder() {
    if (created) {
      jpeg_destroy_compress(&info);
    }
    std::free(output); // NOLINT(cppcoreguidelines-no-malloc): jpeg_mem_dest's buffer
  }
};

[[noreturn]] void jump_out(j_common_ptr info) {
  // Each band has its own jmp_buf, so a failure unwinds only the thread that hit it, and setjmp
  // there returns 1.
  std::longjmp(static_cast<BandEncoder *>(info->client_data)->failed, 1);
}

void set_up(jpeg_compress_struct &info, const Planes &planes, int band_height, int quality) {
  info.image_width = static_cast<JDIMENSION>(planes.width);
  info.image_height = static_cast<JDIMENSION>(band_height);
  info.input_components = planes.components;
  info.in_color_space = planes.components == 1 ? JCS_GRAYSCALE : JCS_YCbCr;
  // Needs in_color_space, and resets the sampling factors, raw_data_in, dct_method and
  // restart_interval, so the overrides must follow it.
  jpeg_set_defaults(&info);
  // TRUE limits quantisation values to 8 bits, which keeps the frame header the baseline kind
  // joined_bands looks for. Quality must be the same for all bands, because only the first band's
  // tables survive.
  jpeg_set_quality(&info, quality, TRUE);
  info.raw_data_in = TRUE;
  info.dct_method = JDCT_IFAST; // what TurboJPEG encodes with
  for (int c = 0; c < planes.components; ++c) {
    info.comp_info[c].h_samp_factor = planes.factor_h(c);
    info.comp_info[c].v_samp_factor = planes.factor_v(c);
  }
  // libjpeg writes a marker between intervals but none after the last, so a band of 4 rows holds 3
  // markers.
  info.restart_interval = static_cast<unsigned>(planes.mcus_per_row());
}

// MCU rows [first_row, first_row + rows) as a JPEG of their own; false when libjpeg fails.
// Nothing with a destructor may be made in this frame after setjmp.
bool encode_band(const Planes &planes, int first_row, int rows, int quality, BandEncoder &encoder) {
  constexpr std::size_t kMostLines = std::size_t{kBlockSide} * kMaxFactor;
  std::array<std::array<JSAMPROW, kMostLines>, kMaxComponents> row_pointers{};
  std::array<JSAMPARRAY, kMaxComponents> component_rows{};
  // Lines of a plane narrower than whole blocks go through here, their last sample repeated.
  std::array<std::vector<unsigned char>, kMaxComponents> widened;
  for (int c = 0; c < planes.components; ++c) {
    component_rows[c] = row_pointers[c].data();
    if (planes.padded_width(c) > planes.widths[c]) {
      widened[c].resize(static_cast<std::size_t>(planes.padded_width(c)) * kBlockSide *
                        planes.factor_v(c));
    }
  }
  const int mcu_height = kBlockSide * planes.luma_v;
  const int top = first_row * mcu_height;
  // The last band may end inside an MCU row: at height 35 with 16-line MCUs, a band starting at
  // row 2 has min(16, 35 - 32) = 3 lines.
  const int band_height = std::min(rows * mcu_height, planes.height - top);

  // The error handler and client_data must be in place before jpeg_create_compress, which can
  // itself fail; it preserves both while clearing the rest of the struct.
  encoder.info.err = jpeg_std_error(&encoder.errors);
  encoder.errors.error_exit = jump_out;
  encoder.info.client_data = &encoder;
  if (setjmp(encoder.failed) != 0) { // NOLINT(cert-err52-cpp): libjpeg's way out
    return false;
  }
  jpeg_create_compress(&encoder.info);
  encoder.created = true;
  jpeg_mem_dest(&encoder.info, &encoder.output, &encoder.output_size);
  set_up(encoder.info, planes, band_height, quality);
  jpeg_start_compress(&encoder.info, TRUE);
  for (int row = 0; row < rows; ++row) {
    for (int c = 0; c < planes.components; ++c) {
      const int lines = kBlockSide * planes.factor_v(c);
      const int first_line = (first_row + row) * lines;
      for (int line = 0; line < lines; ++line) {
        // Lines past the plane's end repeat its last line, as a partial MCU row needs.
        const int y = std::min(first_line + line, planes.heights[c] - 1);
        const unsigned char *source =
            planes.starts[c] + static_cast<std::size_t>(y) * planes.widths[c];
        // An empty buffer means the plane already spans whole blocks, so libjpeg reads the
        // caller's samples directly.
        if (widened[c].empty()) {
          row_pointers[c][line] = const_cast<JSAMPROW>(source); // NOLINT: libjpeg only reads
          continue;
        }
        // Each line needs its own slot because libjpeg takes the whole MCU row in one call; the
        // slots are reused for the next row.
        unsigned char *copy =
            widened[c].data() + static_cast<std::size_t>(line) * planes.padded_width(c);
        std::copy_n(source, planes.widths[c], copy);
        std::fill(copy + planes.widths[c], copy + planes.padded_width(c),
                  source[planes.widths[c] - 1]);
        row_pointers[c][line] = copy;
      }
    }
    jpeg_write_raw_data(&encoder.info, component_rows.data(), static_cast<JDIMENSION>(mcu_height));
  }
  // Writes the end-of-image marker and stores the final buffer address and size in the encoder,
  // which joined_bands reads.
  jpeg_finish_compress(&encoder.info);
  return true;
}

// Where a libjpeg-made JPEG's marker `marker` (before the scan data) starts; npos if absent.
// With kStartOfScan, where the scan data after its header starts.
std::size_t find_segment(std::string_view jpeg, unsigned char marker) {
  for (const JpegSegment &segment : JpegSegments(jpeg)) {
    if (segment.marker == marker) {
      return marker == jpeg_marker::kStartOfScan ? segment.end : segment.at;
    }
  }
  return std::string_view::npos;
}

// Appends a band's scan data, its restart markers counted on from `intervals_before`.
void append_renumbered(std::string &joined, std::string_view data, int intervals_before) {
  const std::size_t from = joined.size();
  joined.append(data);
  // A 0xFF data byte is followed by a stuffed zero in a scan, so 0xFF before D0 to D7 is a real
  // restart marker. Starting at `from` leaves earlier bands' markers alone.
  for (std::size_t i = from; i + 1 < joined.size(); ++i) {
    const auto next = static_cast<unsigned char>(joined[i + 1]);
    if (static_cast<unsigned char>(joined[i]) == 0xFF && next >= kFirstRestart &&
        next < kFirstRestart + kRestartMarkers) {
      // For a band starting at row 5, its D0 becomes D5, D2 becomes D7 and D3 wraps round to D0.
      joined[i + 1] = static_cast<char>(kFirstRestart + (next - kFirstRestart + intervals_before) %
                                                            kRestartMarkers);
      ++i;
    }
  }
}

// The bands joined into one JPEG: the first band's headers with the whole height, then every
// band's scan data, each after the restart marker that ends the interval before it.
std::optional<std::string> joined_bands(const std::vector<BandEncoder> &bands,
                                        const std::vector<int> &first_rows, int height) {
  const std::string_view first(reinterpret_cast<const char *>(bands[0].output),
                               bands[0].output_size);
  const std::size_t frame = find_segment(first, jpeg_marker::kBaselineFrame);
  const std::size_t data = find_segment(first, jpeg_marker::kStartOfScan);
  if (frame == std::string_view::npos || data == std::string_view::npos || first.size() < 2) {
    return std::nullopt;
  }
  std::string joined(first.substr(0, data));
  // The height follows the marker (2 bytes), length (2) and precision (1), high byte first: 1080
  // is stored as 04 38. Until now it held the first band's height.
  joined[frame + 5] = static_cast<char>((height >> 8) & 0xFF);
  joined[frame + 6] = static_cast<char>(height & 0xFF);
  for (std::size_t b = 0; b < bands.size(); ++b) {
    const std::string_view band(reinterpret_cast<const char *>(bands[b].output),
                                bands[b].output_size);
    const std::size_t start = b == 0 ? data : find_segment(band, jpeg_marker::kStartOfScan);
    // Room for the two-byte end marker is required, or the length passed to substr below would
    // wrap.
    if (start == std::string_view::npos || band.size() < start + 2) {
      return std::nullopt;
    }
    if (b > 0) {
      const int before = first_rows[b];
      joined += '\xFF';
      // The marker closes row before - 1: a band starting at row 5 is preceded by D4, and its own
      // markers go on from D5.
      joined += static_cast<char>(kFirstRestart + (before - 1) % kRestartMarkers);
    }
    // Leaves out the band's end-of-image marker; a single one is appended after the last band.
    append_renumbered(joined, band.substr(start, band.size() - 2 - start), first_rows[b]);
  }
  joined.append("\xFF\xD9");
  return joined;
}

} // namespace

std::optional<std::string> encode_planes_in_bands(const unsigned char *planes, int width,
                                                  int height, int subsampling, int quality,
                                                  unsigned threads) {
  // Subsampling is checked before planes_of uses it to index TurboJPEG's tables.
  if (planes == nullptr || width <= 0 || height <= 0 || subsampling < 0 ||
      subsampling >= TJ_NUMSAMP || threads == 0) {
    return std::nullopt;
  }
  const Planes geometry = planes_of(planes, width, height, subsampling);
  const int rows = geometry.mcu_rows();
  // No more bands than MCU rows, so none is empty.
  const int count = std::clamp(static_cast<int>(threads), 1, rows);
  std::vector<int> first_rows(count + 1);
  for (int b = 0; b <= count; ++b) {
    // Spreads the remainder: 10 rows in 4 bands start at 0, 2, 5 and 7, with 10 as the closing
    // bound.
    first_rows[b] = rows * b / count;
  }
  std::vector<BandEncoder> bands(count);
  // Chars rather than vector<bool>, whose packed bits would make threads write to the same byte.
  std::vector<char> encoded(count, 0);
  const bool ran = run_on_threads(static_cast<std::size_t>(count), [&](std::size_t b) {
    encoded[b] = static_cast<char>(
        encode_band(geometry, first_rows[b], first_rows[b + 1] - first_rows[b], quality, bands[b]));
  });
  if (!ran || std::find(encoded.begin(), encoded.end(), 0) != encoded.end()) {
    return std::nullopt;
  }
  return joined_bands(bands, first_rows, height);
}
