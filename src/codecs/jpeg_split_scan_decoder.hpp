#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

// A baseline JPEG decoded at a reduced size on several threads at once, for camera previews
// whose entropy-coded data has no restart markers and so cannot be handed to libjpeg-turbo
// in parts. (Data with restart markers is simply shared out by whole intervals, each of which
// starts afresh.)
//
// The scan's data is cut into one stretch per thread. The first thread decodes from the
// start; every other one starts at its stretch's first bit as if a block began there. Huffman
// decoding that starts at a wrong place falls into step with the true decoding after a few
// blocks: from the first block that both decodings start at the same bit, in the same place
// of the MCU, they read the same codes. Each thread runs on a little past its stretch, the
// stretches are joined at such a shared block, and the DC values of the later stretch are
// moved by the difference of the two decodings' predictors there. Where no shared block is
// found, nothing is guessed: the picture is refused and the caller decodes it as a whole.
//
// Each block is reduced as it is decoded, with an N-point inverse DCT of its N x N
// lowest-frequency coefficients (N = eighths), so the output is the picture at N/8 of its
// size, as YUV planes in TurboJPEG's layout, ready to be encoded again.
//
// What it earns, on the D7100's camera preview (6000 x 4000, 4:2:2, 2.3 MB), in wall-clock
// milliseconds, medians of 5 repetitions on a 2-core machine (load average about 5: other
// builds running), TurboJPEG's scaled decode to the same planes beside it:
//
//   VELMORA_FIXTURES_DIR=$PWD/fixtures/raw build/bench/split_decode_bench \
//       --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
//   eighths   1 thread   2 threads   4 threads   TurboJPEG
//   3/8         90.2       102         96.0        73.9
//   1/8         51.0        59.8       57.9        47.3
//
// On two cores the split decoder is slower than TurboJPEG at every thread count.

struct ReducedPlanes {
  int width = 0; // the picture's size at N/8
  int height = 0;
  int components = 0; // 1 (grey) or 3 (YCbCr)
  int luma_h = 1;     // the luma's sampling factors; chroma always has one sample per MCU
  int luma_v = 1;
  std::array<int, 3> plane_widths{};  // luma padded to whole MCUs, chroma that divided by
  std::array<int, 3> plane_heights{}; // the luma's factors
  std::vector<unsigned char> planes;  // one after the other, rows without padding
};

// `jpeg` at eighths/8 of its size (eighths 1..8), decoded by `threads` threads (1 decodes in
// one run, which the tests compare the others with). Empty for anything but a single-scan
// baseline Huffman JPEG with 8-bit samples, one or three components and chroma sampled once
// per MCU, and for data that does not decode exactly to the end of the scan and of every
// restart interval (damage included): the caller then takes libjpeg-turbo's route, which
// tells damage apart from what this decoder does not handle.
std::optional<ReducedPlanes> decode_reduced(std::string_view jpeg, int eighths, unsigned threads);
