#pragma once

#include <optional>
#include <string>

// YUV planes in TurboJPEG's layout (tjBufSizeYUV2 with no row padding) encoded as one baseline
// JPEG, in bands of MCU rows encoded at the same time on `threads` cores. Every MCU row starts
// a restart interval, so each band's scan stands on its own: the bands are joined with the
// restart marker that comes next in the count, and their own markers renumbered. A browser
// decodes the result like any other JPEG. Standard Huffman tables and the DCT TurboJPEG uses,
// `quality` as TurboJPEG reads it. Empty on any encoder failure.
std::optional<std::string> encode_planes_in_bands(const unsigned char *planes, int width,
                                                  int height, int subsampling, int quality,
                                                  unsigned threads);
