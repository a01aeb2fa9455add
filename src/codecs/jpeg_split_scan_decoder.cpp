#include "codecs/jpeg_split_scan_decoder.hpp"

#include "codecs/jpeg_segments.hpp"
#include "codecs/parallel_runs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <thread>

namespace {

constexpr int kBlockSide = 8;
constexpr int kCoefficients = 64;
constexpr int kMaxComponents = 3;
constexpr int kMaxBlocksPerMcu = 10;
constexpr int kLookupBits = 9;
constexpr int kFastBits = 11;
constexpr std::uint32_t kFastLength = 0x1F;
constexpr std::uint32_t kFastEnd = 1U << 10U;
constexpr std::uint32_t kFastValue = 1U << 11U;
constexpr int kMaxCodeLength = 16;
// Output values are kept in eighths of a level until they are written.
constexpr float kFraction = 8.0F;
constexpr int kFractionShift = 3;
constexpr int kCentre = 128;
// How far a run reads into the next stretch to meet the next run's decoding, which in camera
// previews falls into step within a few blocks.
constexpr std::uint64_t kOverlapBits = 1U << 16U;
constexpr std::uint64_t kLeastStretchBytes = 64;

// Zigzag position -> row-major position in the 8 x 8 block.
constexpr std::array<std::uint8_t, kCoefficients> kNaturalOrder = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

std::uint8_t byte_at(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]);
}

unsigned be16(std::string_view bytes, std::size_t at) {
  return (static_cast<unsigned>(byte_at(bytes, at)) << 8U) | byte_at(bytes, at + 1);
}

// `size` bits read as a JPEG magnitude category's signed value.
int extend(std::uint64_t bits, int size) {
  const int value = static_cast<int>(bits);
  return value < (1 << (size - 1)) ? value - (1 << size) + 1 : value;
}

// A canonical Huffman table: codes up to kLookupBits long are looked up whole.
struct HuffmanTable {
  bool defined = false;
  std::array<std::uint16_t, 1U << kLookupBits> lookup{}; // (length << 8) | value; 0: longer
  std::array<std::int32_t, kMaxCodeLength + 1> max_code{};
  std::array<std::int32_t, kMaxCodeLength + 1> value_offset{};
  std::array<std::uint8_t, 256> values{};
  // Every code whose value bits follow within kFastBits, decoded whole: the bits it takes
  // (kFastLength), how far it moves the coefficient index (kFastAdvance: the zero run and
  // the coefficient, or 16), whether it ends the block or has a value, and that value in the
  // upper 16 bits. 0: look the code up the long way.
  std::array<std::uint32_t, 1U << kFastBits> fast{};
};

std::uint32_t fast_entry(int bits, int advance, bool end, int size, int value) {
  return static_cast<std::uint32_t>(bits) | (static_cast<std::uint32_t>(advance) << 5U) |
         (end ? kFastEnd : 0U) | (size > 0 ? kFastValue : 0U) |
         (static_cast<std::uint32_t>(value) << 16U);
}

// The fast entries of one code: one for each pattern of the value bits after it. A DC
// table's values are sizes alone, which read the same way (no run, never an end).
void add_fast_entries(HuffmanTable &table, int code, int length, std::uint8_t symbol) {
  const int run = symbol >> 4U;
  const int size = symbol & 0xFU;
  if (length + size > kFastBits) {
    return;
  }
  const bool end = size == 0 && run != 15;
  const int advance = size == 0 ? 16 : run + 1;
  const int shift = kFastBits - length - size;
  for (int extra = 0; extra < (1 << size); ++extra) {
    const int value = size == 0 ? 0 : extend(static_cast<std::uint64_t>(extra), size);
    const std::uint32_t entry = fast_entry(length + size, advance, end, size, value);
    std::fill_n(table.fast.begin() + ((((code << size) | extra)) << shift), 1 << shift, entry);
  }
}

bool build_table(std::string_view segment, std::size_t &at, HuffmanTable &table) {
  if (at + 16 > segment.size()) {
    return false;
  }
  std::array<int, kMaxCodeLength + 1> counts{};
  int total = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    counts[length] = byte_at(segment, at + length - 1);
    total += counts[length];
  }
  at += 16;
  if (total > 256 || at + total > segment.size()) {
    return false;
  }
  for (int i = 0; i < total; ++i) {
    table.values[i] = byte_at(segment, at + i);
  }
  at += total;
  table.lookup.fill(0);
  table.fast.fill(0);
  std::int32_t code = 0;
  int index = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    table.value_offset[length] = index - code;
    for (int i = 0; i < counts[length]; ++i, ++code, ++index) {
      if (code >= (1 << length)) {
        return false; // more codes than this length has
      }
      if (length <= kLookupBits) {
        const int shift = kLookupBits - length;
        const auto entry = static_cast<std::uint16_t>((length << 8) | table.values[index]);
        std::fill_n(table.lookup.begin() + (code << shift), 1 << shift, entry);
      }
      add_fast_entries(table, code, length, table.values[index]);
    }
    table.max_code[length] = counts[length] > 0 ? code - 1 : -1;
    code <<= 1;
  }
  table.defined = true;
  return true;
}

// Zero bytes after the scan's data: more than the longest block can read past its start.
constexpr std::size_t kSpareBytes = 320;

// Bits of unstuffed data, first bit highest, at least 56 of them in `window` after refill().
class BitStream {
public:
  BitStream(const std::uint8_t *data, std::uint64_t bit) : data_(data), next_(data + bit / 8) {
    refill();
    skip(static_cast<int>(bit % 8));
  }

  std::uint64_t position() const { return (next_ - data_) * 8 - held_; }
  std::uint64_t window() const { return window_; }
  void skip(int bits) {
    window_ <<= static_cast<unsigned>(bits);
    held_ -= bits;
  }
  void refill() {
    std::uint64_t word = 0;
    std::memcpy(&word, next_, sizeof word);
    window_ |= __builtin_bswap64(word) >> static_cast<unsigned>(held_);
    next_ += (63 - held_) >> 3;
    held_ |= 56;
  }

private:
  const std::uint8_t *data_;
  const std::uint8_t *next_;
  std::uint64_t window_ = 0;
  int held_ = 0;
};

// The value of the code at the top of `window`, and its length; length 0 when no code fits.
struct Symbol {
  int value = 0;
  int length = 0;
};

inline Symbol decode_symbol(const HuffmanTable &table, std::uint64_t window) {
  const std::uint16_t entry = table.lookup[window >> (64U - kLookupBits)];
  if (entry != 0) {
    return {entry & 0xFF, entry >> 8};
  }
  for (int length = kLookupBits + 1; length <= kMaxCodeLength; ++length) {
    const auto code = static_cast<std::int32_t>(window >> (64U - length));
    if (code <= table.max_code[length]) {
      return {table.values[(code + table.value_offset[length]) & 0xFF], length};
    }
  }
  return {};
}

struct Component {
  int id = 0;
  int h = 1;
  int v = 1;
  int quant = 0;
  int dc_table = 0;
  int ac_table = 0;
};

// Where a block of an MCU belongs: its component and its place inside the MCU.
struct McuPlace {
  int component = 0;
  int x = 0;
  int y = 0;
};

struct Scan {
  int width = 0;
  int height = 0;
  int eighths = 8;
  int max_h = 1;
  int max_v = 1;
  std::vector<Component> components;
  std::array<std::array<std::uint16_t, kCoefficients>, 4> quant{};
  std::array<bool, 4> quant_defined{};
  std::array<HuffmanTable, 4> dc_tables{};
  std::array<HuffmanTable, 4> ac_tables{};
  int restart_interval = 0;            // MCUs per restart interval; 0 without restart markers
  std::vector<std::uint64_t> restarts; // where each interval after the first starts
  std::vector<McuPlace> mcu;           // the blocks of one MCU, in coding order
  int mcus_x = 0;
  int mcus_y = 0;
  std::uint64_t total_blocks = 0;
  // Per component: the quantised coefficient's weight in each output sample, in eighths of a
  // level, for the zigzag positions 0..last_needed (zero where the coefficient is not kept).
  std::array<std::vector<float>, kMaxComponents> weights;
  int last_needed = 0;
  std::vector<std::uint8_t> data; // the entropy-coded data, unstuffed, then spare zero bytes
  std::uint64_t data_bits = 0;
};

bool read_frame(std::string_view segment, Scan &scan) {
  if (segment.size() < 6 || byte_at(segment, 0) != 8) {
    return false; // only 8-bit samples
  }
  scan.height = static_cast<int>(be16(segment, 1));
  scan.width = static_cast<int>(be16(segment, 3));
  const int count = byte_at(segment, 5);
  if (scan.width == 0 || scan.height == 0 || (count != 1 && count != kMaxComponents) ||
      segment.size() < 6 + 3 * static_cast<std::size_t>(count)) {
    return false;
  }
  for (int i = 0; i < count; ++i) {
    const std::size_t at = 6 + 3 * static_cast<std::size_t>(i);
    Component component;
    component.id = byte_at(segment, at);
    component.h = byte_at(segment, at + 1) >> 4U;
    component.v = byte_at(segment, at + 1) & 0xFU;
    component.quant = byte_at(segment, at + 2);
    if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4 ||
        component.quant > 3) {
      return false;
    }
    scan.components.push_back(component);
  }
  for (std::size_t i = 1; i < scan.components.size(); ++i) {
    if (scan.components[i].h != 1 || scan.components[i].v != 1) {
      return false; // chroma sampled more than once per MCU
    }
  }
  scan.max_h = count == 1 ? 1 : scan.components[0].h;
  scan.max_v = count == 1 ? 1 : scan.components[0].v;
  if (count == 1) {
    scan.components[0].h = scan.components[0].v = 1; // one component: one block per MCU
  }
  return true;
}

bool read_quant_tables(std::string_view segment, Scan &scan) {
  std::size_t at = 0;
  while (at < segment.size()) {
    const int precision = byte_at(segment, at) >> 4U;
    const int slot = byte_at(segment, at) & 0xFU;
    const std::size_t size = precision == 0 ? 1 : 2;
    if (precision > 1 || slot > 3 || at + 1 + kCoefficients * size > segment.size()) {
      return false;
    }
    for (int i = 0; i < kCoefficients; ++i) {
      const std::size_t from = at + 1 + i * size;
      scan.quant[slot][i] = size == 1 ? byte_at(segment, from) : be16(segment, from);
    }
    scan.quant_defined[slot] = true;
    at += 1 + kCoefficients * size;
  }
  return true;
}

bool read_huffman_tables(std::string_view segment, Scan &scan) {
  std::size_t at = 0;
  while (at < segment.size()) {
    const int kind = byte_at(segment, at) >> 4U;
    const int slot = byte_at(segment, at) & 0xFU;
    ++at;
    if (kind > 1 || slot > 3) {
      return false;
    }
    if (!build_table(segment, at, kind == 0 ? scan.dc_tables[slot] : scan.ac_tables[slot])) {
      return false;
    }
  }
  return true;
}

// The scan header: every component of the frame, in frame order, over the whole spectrum.
bool read_scan_header(std::string_view segment, Scan &scan) {
  if (segment.empty() || byte_at(segment, 0) != scan.components.size() ||
      segment.size() < 1 + 2 * scan.components.size() + 3) {
    return false;
  }
  for (std::size_t i = 0; i < scan.components.size(); ++i) {
    Component &component = scan.components[i];
    if (byte_at(segment, 1 + 2 * i) != component.id) {
      return false;
    }
    component.dc_table = byte_at(segment, 2 + 2 * i) >> 4U;
    component.ac_table = byte_at(segment, 2 + 2 * i) & 0xFU;
    if (component.dc_table > 3 || component.ac_table > 3 ||
        !scan.dc_tables[component.dc_table].defined ||
        !scan.ac_tables[component.ac_table].defined || !scan.quant_defined[component.quant]) {
      return false;
    }
  }
  const std::size_t spectrum = 1 + 2 * scan.components.size();
  return byte_at(segment, spectrum) == 0 && byte_at(segment, spectrum + 1) == 63 &&
         byte_at(segment, spectrum + 2) == 0;
}

// Copies the entropy-coded data from `at` to the next marker, dropping the stuffed zero
// bytes and noting where each restart marker was (only the next one in the count is one);
// returns where the marker after the data starts, or npos when there is none.
std::size_t unstuff_scan_data(std::string_view bytes, std::size_t at, Scan &scan) {
  scan.data.clear();
  scan.data.reserve(bytes.size() - at + kSpareBytes);
  while (at < bytes.size()) {
    const void *found = std::memchr(bytes.data() + at, 0xFF, bytes.size() - at);
    const std::size_t ff =
        found == nullptr ? bytes.size() : static_cast<const char *>(found) - bytes.data();
    scan.data.insert(scan.data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(ff));
    if (ff + 1 >= bytes.size()) {
      return std::string_view::npos;
    }
    const std::uint8_t marker = byte_at(bytes, ff + 1);
    const auto expected = static_cast<std::uint8_t>(0xD0 + scan.restarts.size() % 8);
    if (scan.restart_interval > 0 && marker == expected) {
      scan.restarts.push_back(scan.data.size() * 8);
      at = ff + 2;
      continue;
    }
    if (marker != 0) {
      scan.data_bits = scan.data.size() * 8;
      scan.data.insert(scan.data.end(), kSpareBytes, 0);
      return ff;
    }
    scan.data.push_back(0xFF);
    at = ff + 2;
  }
  return std::string_view::npos;
}

// Reads the headers up to and including the only scan, and that scan's data.
bool read_scan(std::string_view jpeg, Scan &scan) {
  using namespace jpeg_marker;
  bool framed = false;
  for (const JpegSegment &segment : JpegSegments(jpeg)) {
    const unsigned char marker = segment.marker;
    const std::string_view body = segment.body;
    if (marker == kBaselineFrame || marker == kExtendedFrame) {
      if (framed || !read_frame(body, scan)) {
        return false;
      }
      framed = true;
    } else if (is_frame_marker(marker) || marker == kArithmeticTable || marker == kEndOfImage) {
      return false; // progressive, lossless, arithmetic or hierarchical; or no scan
    } else if (marker == kQuantizationTable) {
      if (!read_quant_tables(body, scan)) {
        return false;
      }
    } else if (marker == kHuffmanTable) {
      if (!read_huffman_tables(body, scan)) {
        return false;
      }
    } else if (marker == kRestartInterval) {
      if (body.size() < 2) {
        return false;
      }
      scan.restart_interval = static_cast<int>(be16(body, 0));
    } else if (marker == kStartOfScan) {
      if (!framed || !read_scan_header(body, scan)) {
        return false;
      }
      const std::size_t end = unstuff_scan_data(jpeg, segment.end, scan);
      // One scan, then the end of the image.
      return end != std::string_view::npos && byte_at(jpeg, end + 1) == kEndOfImage;
    }
  }
  return false;
}

int divide_up(int value, int by) {
  return (value + by - 1) / by;
}

void lay_out_blocks(Scan &scan) {
  scan.mcu.clear();
  for (int c = 0; c < static_cast<int>(scan.components.size()); ++c) {
    for (int y = 0; y < scan.components[c].v; ++y) {
      for (int x = 0; x < scan.components[c].h; ++x) {
        scan.mcu.push_back({c, x, y});
      }
    }
  }
  scan.mcus_x = divide_up(scan.width, kBlockSide * scan.max_h);
  scan.mcus_y = divide_up(scan.height, kBlockSide * scan.max_v);
  scan.total_blocks = static_cast<std::uint64_t>(scan.mcus_x) * scan.mcus_y * scan.mcu.size();
}

// The N-point inverse DCT of the N x N lowest frequencies, sampled at the centres of the
// N x N output samples: the block low-passed and reduced, with its mean kept.
void make_weights(Scan &scan) {
  const int n = scan.eighths;
  scan.last_needed = 0;
  for (int zz = 0; zz < kCoefficients; ++zz) {
    if (kNaturalOrder[zz] / kBlockSide < n && kNaturalOrder[zz] % kBlockSide < n) {
      scan.last_needed = zz;
    }
  }
  const auto scale = [](int frequency) { return frequency == 0 ? std::numbers::sqrt2 / 2 : 1.0; };
  for (std::size_t c = 0; c < scan.components.size(); ++c) {
    const auto &quant = scan.quant[scan.components[c].quant];
    auto &weights = scan.weights[c];
    weights.assign(static_cast<std::size_t>(scan.last_needed + 1) * n * n, 0.0F);
    for (int zz = 0; zz <= scan.last_needed; ++zz) {
      const int u = kNaturalOrder[zz] / kBlockSide; // vertical frequency
      const int v = kNaturalOrder[zz] % kBlockSide;
      if (u >= n || v >= n) {
        continue;
      }
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
          const double weight =
              0.25 * scale(u) * scale(v) * std::cos((2 * i + 1) * u * std::numbers::pi / (2 * n)) *
              std::cos((2 * j + 1) * v * std::numbers::pi / (2 * n)) * quant[zz] * kFraction;
          weights[(static_cast<std::size_t>(zz) * n + i) * n + j] = static_cast<float>(weight);
        }
      }
    }
  }
}

// One thread's decoding: every block it read, with the bit it started at, its place in the
// MCU as this decoding counts it, the DC predictor after it and its AC part, reduced.
// Aligned so that the runs of different threads never share a cache line.
struct alignas(64) Run {
  // Grows without clearing what it adds: every slot is written before it is read.
  template <typename T> struct Slots {
    std::unique_ptr<T[]> items;
    std::size_t size = 0;

    void grow(std::size_t wanted, std::size_t kept) {
      auto larger = std::make_unique_for_overwrite<T[]>(wanted);
      std::copy_n(items.get(), std::min(kept, size), larger.get());
      items = std::move(larger);
      size = wanted;
    }
    T &operator[](std::size_t at) { return items[at]; }
    const T &operator[](std::size_t at) const { return items[at]; }
  };

  std::size_t count = 0;
  Slots<std::uint32_t> starts;
  Slots<std::int32_t> dcs;
  Slots<std::int16_t> acs;   // N x N per block, in eighths of a level
  std::uint64_t end_bit = 0; // where the last block read ends
  bool failed = false;       // a restart interval did not decode exactly

  void make_room(std::size_t blocks, int samples) {
    starts.grow(blocks, count);
    dcs.grow(blocks, count);
    acs.grow(blocks * samples, count * samples);
  }
};

// `value` rounded to the nearest whole number in the range of int16.
std::int16_t rounded(float value) {
  constexpr float kLimit = 32767.0F;
  const float limited = std::clamp(value, -kLimit, kLimit);
  return static_cast<std::int16_t>(static_cast<int>(limited + kLimit + 1.5F) - 32768);
}

// Reads blocks reduced to N x N samples.
template <int N> class BlockReader {
public:
  BlockReader(const Scan &scan, Run &run) : scan_(scan), run_(run) {}

  // Reads blocks from `bit` while they start before `stop_bit`, at most `limit` of them. A
  // code that does not decode before `restart_before` starts the reading again at the next
  // byte, forgetting what was read; past it, the reading ends there.
  void read(std::uint64_t bit, std::uint64_t stop_bit, std::uint64_t restart_before,
            std::uint64_t limit) {
    std::size_t place = 0;
    std::array<std::int32_t, kMaxComponents> predictors{};
    BitStream bits(scan_.data.data(), bit);
    while (run_.count < limit) {
      const std::uint64_t start = bits.position();
      if (start >= stop_bit) {
        break;
      }
      if (run_.count == run_.starts.size) {
        run_.make_room(run_.count * 3 / 2 + 1024, kSamples);
      }
      if (!read_block(bits, place, predictors)) {
        if (start >= restart_before) {
          break;
        }
        run_.count = 0;
        predictors.fill(0);
        place = 0;
        bits = BitStream(scan_.data.data(), (start / 8 + 1) * 8);
        continue;
      }
      run_.starts[run_.count] = static_cast<std::uint32_t>(start);
      run_.dcs[run_.count] = predictors[scan_.mcu[place].component];
      run_.end_bit = bits.position();
      ++run_.count;
      place = place + 1 == scan_.mcu.size() ? 0 : place + 1;
    }
  }

  // Reads restart intervals [first, last) exactly: each starts afresh (predictors at zero) at
  // its own marker and must end in the padding before the next one.
  void read_intervals(std::size_t first, std::size_t last) {
    const std::uint64_t blocks_per_interval =
        static_cast<std::uint64_t>(scan_.restart_interval) * scan_.mcu.size();
    for (std::size_t interval = first; interval < last; ++interval) {
      const std::uint64_t start = interval == 0 ? 0 : scan_.restarts[interval - 1];
      const std::uint64_t end =
          interval < scan_.restarts.size() ? scan_.restarts[interval] : scan_.data_bits;
      const std::uint64_t blocks =
          std::min(blocks_per_interval, scan_.total_blocks - interval * blocks_per_interval);
      BitStream bits(scan_.data.data(), start);
      std::array<std::int32_t, kMaxComponents> predictors{};
      for (std::uint64_t b = 0; b < blocks; ++b) {
        if (run_.count == run_.starts.size) {
          run_.make_room(run_.count * 3 / 2 + 1024, kSamples);
        }
        const std::size_t place = b % scan_.mcu.size();
        if (!read_block(bits, place, predictors)) {
          run_.failed = true;
          return;
        }
        run_.dcs[run_.count] = predictors[scan_.mcu[place].component];
        ++run_.count;
      }
      if (bits.position() > end || end - bits.position() >= 8) {
        run_.failed = true;
        return;
      }
    }
  }

private:
  bool read_block(BitStream &bits, std::size_t place,
                  std::array<std::int32_t, kMaxComponents> &predictors) {
    const int component = scan_.mcu[place].component;
    const Component &coding = scan_.components[component];
    bits.refill();
    const HuffmanTable &dc_table = scan_.dc_tables[coding.dc_table];
    const std::uint32_t dc_fast = dc_table.fast[bits.window() >> (64U - kFastBits)];
    if (dc_fast != 0) {
      bits.skip(static_cast<int>(dc_fast & kFastLength));
      predictors[component] += static_cast<std::int16_t>(dc_fast >> 16U);
    } else {
      const Symbol dc = decode_symbol(dc_table, bits.window());
      if (dc.length == 0 || dc.value > 11) {
        return false;
      }
      bits.skip(dc.length);
      if (dc.value > 0) {
        predictors[component] += extend(bits.window() >> (64U - dc.value), dc.value);
        bits.skip(dc.value);
      }
    }

    const HuffmanTable &ac_table = scan_.ac_tables[coding.ac_table];
    std::array<float, kSamples> sums{};
    const float *weights = scan_.weights[component].data();
    int k = 1;
    // The coefficients that count towards the reduced block...
    while (k <= scan_.last_needed) {
      bits.refill();
      const std::uint32_t fast = ac_table.fast[bits.window() >> (64U - kFastBits)];
      Symbol ac;
      int value = 0;
      if (fast != 0) {
        bits.skip(static_cast<int>(fast & kFastLength));
        const int advance = static_cast<int>((fast >> 5U) & 0x1FU);
        // The symbol the entry stands for, as far as the code below reads it: end of block,
        // sixteen zeros (F0), or the zero run with any nonzero size; the value is at hand.
        ac.value = (fast & kFastEnd) != 0     ? 0
                   : (fast & kFastValue) != 0 ? ((advance - 1) << 4) | 1
                                              : 0xF0;
        value = static_cast<std::int16_t>(fast >> 16U);
      } else {
        ac = decode_symbol(ac_table, bits.window());
        if (ac.length == 0) {
          return false;
        }
        bits.skip(ac.length);
        const int size = ac.value & 0xF;
        if (size > 0) {
          value = extend(bits.window() >> (64U - size), size);
          bits.skip(size);
        }
      }
      const int run = ac.value >> 4;
      if ((ac.value & 0xF) == 0) {
        if (run != 15) {
          k = kCoefficients; // end of block
          break;
        }
        k += 16;
        continue;
      }
      k += run;
      if (k <= scan_.last_needed) {
        const auto sample = static_cast<float>(value);
        const float *weight = weights + static_cast<std::ptrdiff_t>(k) * kSamples;
        for (int s = 0; s < kSamples; ++s) {
          sums[s] += sample * weight[s];
        }
      }
      ++k;
    }
    // ... and those that are only read past.
    while (k < kCoefficients) {
      bits.refill();
      const std::uint32_t fast = ac_table.fast[bits.window() >> (64U - kFastBits)];
      if (fast != 0) {
        bits.skip(static_cast<int>(fast & kFastLength));
        if ((fast & kFastEnd) != 0) {
          break;
        }
        k += static_cast<int>((fast >> 5U) & 0x1FU);
        continue;
      }
      const Symbol ac = decode_symbol(ac_table, bits.window());
      if (ac.length == 0) {
        return false;
      }
      const int size = ac.value & 0xF;
      bits.skip(ac.length + size);
      if (size == 0 && (ac.value >> 4) != 15) {
        break;
      }
      k += size == 0 ? 16 : (ac.value >> 4) + 1;
    }
    std::int16_t *out = run_.acs.items.get() + run_.count * kSamples;
    for (int s = 0; s < kSamples; ++s) {
      out[s] = rounded(sums[s]);
    }
    return true;
  }

  static constexpr int kSamples = N * N;
  const Scan &scan_;
  Run &run_;
};

template <int N>
void read_run(const Scan &scan, Run &run, std::uint64_t bit, std::uint64_t stop_bit,
              std::uint64_t restart_before, std::uint64_t limit) {
  BlockReader<N>(scan, run).read(bit, stop_bit, restart_before, limit);
}

using RunReader = void (*)(const Scan &, Run &, std::uint64_t, std::uint64_t, std::uint64_t,
                           std::uint64_t);
constexpr std::array<RunReader, kBlockSide> kRunReaders = {read_run<1>, read_run<2>, read_run<3>,
                                                           read_run<4>, read_run<5>, read_run<6>,
                                                           read_run<7>, read_run<8>};

template <int N>
void read_intervals(const Scan &scan, Run &run, std::size_t first, std::size_t last) {
  BlockReader<N>(scan, run).read_intervals(first, last);
}

using IntervalReader = void (*)(const Scan &, Run &, std::size_t, std::size_t);
constexpr std::array<IntervalReader, kBlockSide> kIntervalReaders = {
    read_intervals<1>, read_intervals<2>, read_intervals<3>, read_intervals<4>,
    read_intervals<5>, read_intervals<6>, read_intervals<7>, read_intervals<8>};

// A stretch of one run that lies on the true decoding: its blocks [from, to) are the
// picture's blocks first_block onwards, with the DC values moved by `dc_shift`.
struct Piece {
  std::size_t run = 0;
  std::size_t from = 0;
  std::size_t to = 0;
  std::uint64_t first_block = 0;
  std::array<std::int32_t, kMaxComponents> dc_shift{};
};

// The DC predictor of `component` before block `index` of `run`, as that run counts it (its
// predictors start at zero, as they do again after it starts over).
std::int32_t predictor_before(const Scan &scan, const Run &run, std::size_t index, int component) {
  for (std::size_t k = index; k > 0; --k) {
    if (scan.mcu[(k - 1) % scan.mcu.size()].component == component) {
      return run.dcs[k - 1];
    }
  }
  return 0;
}

// Joins the runs into pieces along the true decoding; empty when a run cannot be joined or
// the blocks do not come out exactly.
std::optional<std::vector<Piece>> join_runs(const Scan &scan, const std::vector<Run> &runs,
                                            const std::vector<std::uint64_t> &stretch_starts) {
  std::vector<Piece> pieces{{0, 0, runs[0].count, 0, {}}};
  for (std::size_t t = 1; t < runs.size(); ++t) {
    Piece &last = pieces.back();
    const Run &before = runs[last.run];
    if (last.first_block + (last.to - last.from) >= scan.total_blocks) {
      break; // the picture ends before this stretch
    }
    const Run &after = runs[t];
    const std::uint32_t *first = before.starts.items.get();
    std::size_t i =
        std::lower_bound(first + static_cast<std::ptrdiff_t>(last.from),
                         first + static_cast<std::ptrdiff_t>(before.count), stretch_starts[t]) -
        first;
    std::size_t j = 0;
    bool joined = false;
    while (i < before.count && j < after.count) {
      if (before.starts[i] < after.starts[j]) {
        ++i;
      } else if (before.starts[i] > after.starts[j]) {
        ++j;
      } else if (i % scan.mcu.size() != j % scan.mcu.size()) {
        ++i;
        ++j;
      } else {
        joined = true;
        break;
      }
    }
    if (!joined) {
      return std::nullopt;
    }
    last.to = i;
    Piece next{t, j, after.count, last.first_block + (i - last.from), {}};
    for (int c = 0; c < static_cast<int>(scan.components.size()); ++c) {
      const std::int32_t truth = predictor_before(scan, before, i, c) + last.dc_shift[c];
      next.dc_shift[c] = truth - predictor_before(scan, after, j, c);
    }
    pieces.push_back(next);
  }
  // The picture's last block must end in the scan's final byte.
  Piece &last = pieces.back();
  const Run &run = runs[last.run];
  const std::uint64_t wanted = scan.total_blocks - last.first_block;
  if (last.to - last.from < wanted) {
    return std::nullopt;
  }
  last.to = last.from + wanted;
  const std::uint64_t end = last.to < run.count ? run.starts[last.to] : run.end_bit;
  if (end > scan.data_bits || scan.data_bits - end >= 8) {
    return std::nullopt;
  }
  return pieces;
}

std::uint8_t level_of(std::int32_t eighths_of_level) {
  return static_cast<std::uint8_t>(
      std::clamp((eighths_of_level + (1 << (kFractionShift - 1))) >> kFractionShift, 0, 255));
}

// Writes a piece's blocks into their planes, walking the MCUs along. Blocks of MCUs inside
// the planes are written whole; only those of the last MCU column and row are clipped.
template <int N>
void write_piece(const Scan &scan, const Run &run, const Piece &piece, ReducedPlanes &out,
                 const std::array<std::size_t, kMaxComponents> &plane_starts) {
  constexpr int kSamples = N * N;
  const std::size_t per_mcu = scan.mcu.size();
  // Per place in the MCU: its block's offset from the MCU's corner in its plane.
  std::array<std::size_t, kMaxBlocksPerMcu> offsets{};
  for (std::size_t p = 0; p < per_mcu; ++p) {
    const McuPlace &at = scan.mcu[p];
    offsets[p] = static_cast<std::size_t>(at.y) * N * out.plane_widths[at.component] +
                 static_cast<std::size_t>(at.x) * N;
  }
  std::size_t place = piece.first_block % per_mcu;
  int mcu_x = static_cast<int>(piece.first_block / per_mcu % scan.mcus_x);
  int mcu_y = static_cast<int>(piece.first_block / per_mcu / scan.mcus_x);
  for (std::size_t k = piece.from; k < piece.to; ++k) {
    const McuPlace &at = scan.mcu[place];
    const Component &component = scan.components[at.component];
    const int plane_width = out.plane_widths[at.component];
    const int left = mcu_x * component.h * N;
    const int top = mcu_y * component.v * N;
    const std::int32_t dc = run.dcs[k] + piece.dc_shift[at.component];
    const std::int32_t base = dc * scan.quant[component.quant][0] + kCentre * (1 << kFractionShift);
    const std::int16_t *ac = run.acs.items.get() + k * kSamples;
    unsigned char *corner = out.planes.data() + plane_starts[at.component] +
                            static_cast<std::size_t>(top) * plane_width + left;
    if (mcu_x + 1 < scan.mcus_x && mcu_y + 1 < scan.mcus_y) {
      unsigned char *row = corner + offsets[place];
      for (int i = 0; i < N; ++i, row += plane_width) {
        for (int j = 0; j < N; ++j) {
          row[j] = level_of(base + ac[i * N + j]);
        }
      }
    } else {
      const int rows = std::min(N, out.plane_heights[at.component] - top - at.y * N);
      const int columns = std::min(N, plane_width - left - at.x * N);
      unsigned char *row = corner + offsets[place];
      for (int i = 0; i < rows; ++i, row += plane_width) {
        for (int j = 0; j < columns; ++j) {
          row[j] = level_of(base + ac[i * N + j]);
        }
      }
    }
    if (++place == per_mcu) {
      place = 0;
      if (++mcu_x == scan.mcus_x) {
        mcu_x = 0;
        ++mcu_y;
      }
    }
  }
}

using PieceWriter = void (*)(const Scan &, const Run &, const Piece &, ReducedPlanes &,
                             const std::array<std::size_t, kMaxComponents> &);
constexpr std::array<PieceWriter, kBlockSide> kPieceWriters = {
    write_piece<1>, write_piece<2>, write_piece<3>, write_piece<4>,
    write_piece<5>, write_piece<6>, write_piece<7>, write_piece<8>};

ReducedPlanes empty_planes(const Scan &scan) {
  ReducedPlanes out;
  out.width = divide_up(scan.width * scan.eighths, kBlockSide);
  out.height = divide_up(scan.height * scan.eighths, kBlockSide);
  out.components = static_cast<int>(scan.components.size());
  out.luma_h = scan.max_h;
  out.luma_v = scan.max_v;
  const int luma_width = divide_up(out.width, scan.max_h) * scan.max_h;
  const int luma_height = divide_up(out.height, scan.max_v) * scan.max_v;
  std::size_t size = 0;
  for (int c = 0; c < out.components; ++c) {
    out.plane_widths[c] = c == 0 ? luma_width : luma_width / scan.max_h;
    out.plane_heights[c] = c == 0 ? luma_height : luma_height / scan.max_v;
    size += static_cast<std::size_t>(out.plane_widths[c]) * out.plane_heights[c];
  }
  out.planes.resize(size);
  return out;
}

// The picture's blocks when the data has restart markers: each thread decodes whole
// intervals, which start afresh, so every run is exact and nothing needs joining.
std::optional<std::vector<Piece>> read_between_restarts(const Scan &scan, unsigned threads,
                                                        std::vector<Run> &runs) {
  const std::uint64_t mcus = static_cast<std::uint64_t>(scan.mcus_x) * scan.mcus_y;
  const std::uint64_t intervals = (mcus + scan.restart_interval - 1) / scan.restart_interval;
  if (scan.restarts.size() + 1 != intervals) {
    return std::nullopt;
  }
  const std::size_t count = std::clamp<std::uint64_t>(threads, 1, intervals);
  runs = std::vector<Run>(count);
  std::vector<std::size_t> firsts(count + 1);
  for (std::size_t t = 0; t <= count; ++t) {
    firsts[t] = intervals * t / count;
  }
  const std::uint64_t blocks_per_interval =
      static_cast<std::uint64_t>(scan.restart_interval) * scan.mcu.size();
  const bool read = run_on_threads(count, [&](std::size_t t) {
    runs[t].make_room((firsts[t + 1] - firsts[t]) * blocks_per_interval,
                      scan.eighths * scan.eighths);
    kIntervalReaders[scan.eighths - 1](scan, runs[t], firsts[t], firsts[t + 1]);
  });
  if (!read) {
    return std::nullopt;
  }
  std::vector<Piece> pieces;
  for (std::size_t t = 0; t < count; ++t) {
    if (runs[t].failed) {
      return std::nullopt;
    }
    pieces.push_back({t, 0, runs[t].count, firsts[t] * blocks_per_interval, {}});
  }
  return pieces;
}

// The picture's blocks when the data has no restart markers: stretches of whole bytes, at
// least kLeastStretchBytes long, each run reading on into the next stretch, where it must
// meet the next run's decoding.
std::optional<std::vector<Piece>> read_in_stretches(const Scan &scan, unsigned threads,
                                                    std::vector<Run> &runs) {
  const std::uint64_t bytes = scan.data_bits / 8;
  const std::size_t count =
      std::clamp<std::uint64_t>(threads, 1, std::max<std::uint64_t>(1, bytes / kLeastStretchBytes));
  const std::uint64_t stretch = bytes / count * 8;
  const std::uint64_t overlap = std::min<std::uint64_t>(stretch / 2, kOverlapBits);
  std::vector<std::uint64_t> stretch_starts(count);
  for (std::size_t t = 0; t < count; ++t) {
    stretch_starts[t] = t * stretch;
  }
  runs = std::vector<Run>(count);
  const bool read = run_on_threads(count, [&](std::size_t t) {
    const bool last = t + 1 == count;
    const std::uint64_t stop =
        last ? scan.data_bits : std::min(scan.data_bits, stretch_starts[t] + stretch + overlap);
    const std::uint64_t restart_before = t == 0 ? 0 : stretch_starts[t] + overlap;
    const double share = static_cast<double>(stop - stretch_starts[t]) / scan.data_bits;
    runs[t].make_room(static_cast<std::size_t>(share * scan.total_blocks * 1.5) + 1024,
                      scan.eighths * scan.eighths);
    kRunReaders[scan.eighths - 1](scan, runs[t], stretch_starts[t], stop, restart_before,
                                  t == 0 ? scan.total_blocks : UINT64_MAX);
  });
  return read ? join_runs(scan, runs, stretch_starts) : std::nullopt;
}

} // namespace

std::optional<ReducedPlanes> decode_reduced(std::string_view jpeg, int eighths, unsigned threads) {
  Scan scan;
  scan.eighths = eighths;
  if (eighths < 1 || eighths > kBlockSide || !read_scan(jpeg, scan)) {
    return std::nullopt;
  }
  lay_out_blocks(scan);
  // A block takes at least two bits (a DC code and an end of block), so a frame claiming more
  // blocks than that is refused before anything is made for it.
  if (scan.data_bits == 0 || scan.total_blocks > scan.data_bits / 2 ||
      scan.data_bits > UINT32_MAX || scan.mcu.size() > kMaxBlocksPerMcu) {
    return std::nullopt;
  }
  make_weights(scan);

  std::vector<Run> runs;
  const auto pieces = scan.restart_interval > 0 ? read_between_restarts(scan, threads, runs)
                                                : read_in_stretches(scan, threads, runs);
  if (!pieces) {
    return std::nullopt;
  }
  ReducedPlanes out = empty_planes(scan);
  std::array<std::size_t, kMaxComponents> plane_starts{};
  for (int c = 1; c < out.components; ++c) {
    plane_starts[c] = plane_starts[c - 1] +
                      static_cast<std::size_t>(out.plane_widths[c - 1]) * out.plane_heights[c - 1];
  }
  const bool written = run_on_threads(pieces->size(), [&](std::size_t p) {
    const Piece &piece = (*pieces)[p];
    kPieceWriters[eighths - 1](scan, runs[piece.run], piece, out, plane_starts);
  });
  return written ? std::optional(std::move(out)) : std::nullopt;
}
