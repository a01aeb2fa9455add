#pragma once

#include <optional>
#include <string>
#include <string_view>

// Display copies of large JPEG pictures made in the DCT domain with libjpeg-turbo: the decoder
// produces the picture at M/8 of its size (M = 1..15) straight from its coefficients, as YUV
// planes that are encoded again as they are. No resampling and no colour conversion either
// way, which halves the cost of a reduction through libvips for a 24-megapixel camera preview.

// The scale (M of M/8) for a picture whose long side is `long_side`: the largest whose result
// is at most `target`, unless that comes out below three quarters of it, then the smallest
// whose result reaches three quarters. 0 when the picture is no larger than `target`.
int dct_scale_for(int long_side, int target);

// How many cores the decoding and encoding of one camera-sized picture may use: every core
// (the default), or the count given (1: the calling thread alone). TurboJPEG decodes and
// encodes each picture on the calling thread, so today every count runs the same way.
//
// A decoder that split one picture's scan over several threads was measured against
// TurboJPEG's scaled decode on the D7100's camera preview (6000 x 4000, 4:2:2, 2.3 MB) and
// removed: on two cores it never won. Wall-clock milliseconds, medians of 5 repetitions:
//
//   load average about 1.6     1 thread   2 threads   4 threads   TurboJPEG
//     3/8 (display copy)          71.1        86.3        88.3        60.4
//     1/8 (decoding check)        45.5        48.3        48.5        48.3
//   load average about 5
//     3/8                         90.2       102          96.0        73.9
//     1/8                         51.0        59.8        57.9        47.3
//
// (bench/split_decode_bench.cpp, with the decoder, in the commit before its removal.)
inline constexpr unsigned kAllDecodeCores = 0;

// `jpeg` decoded at the scale dct_scale_for picks and encoded at quality 85 with the same
// chroma subsampling, keeping the source's Exif, XMP and ICC segments (pixels unturned).
// With `refuse_damaged`, a single decoder warning refuses the picture. Empty when the picture
// needs no reduction, when it is not a YCbCr or greyscale JPEG this route handles (CMYK, for
// one), or when it does not decode.
std::optional<std::string> dct_scaled_jpeg(std::string_view jpeg, int target, bool refuse_damaged,
                                           unsigned threads = kAllDecodeCores);

// The long side a JPEG's header claims (nothing is decoded); 0 when it does not load.
int jpeg_long_side(std::string_view jpeg_bytes);

// True when `bytes` are one complete JPEG: start-of-image, well-formed segments, a frame
// header and at least one scan whose entropy-coded data runs to an end-of-image marker, and
// image data that the JPEG decoder reads without a single warning (decoded at an eighth of
// the size). Bytes after the end-of-image marker are ignored.
bool is_complete_jpeg(std::string_view bytes, unsigned threads = kAllDecodeCores);
