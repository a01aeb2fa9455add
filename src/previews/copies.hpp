#pragma once

#include "codecs/jpeg_scaling.hpp"
#include "platform/raw_preview_files.hpp"
#include "previews/dcraw.hpp"
#include "previews/memory_cache.hpp"

#include <optional>
#include <string>
#include <string_view>

// The smaller copies of a photo's largest preview: the display copy for the screen, the card
// copy and the picture of the photo's row in the list.

// The long side of a display copy: pictures larger than kDisplayServedAsIs are reduced to this
// for the screen. One up to a quarter larger is served as it is: decoding its few extra pixels
// costs the web view less than a reduction costs (a 2784-pixel camera preview is shown at once
// instead of decoded, resized and encoded again).
inline constexpr int kDisplayLongSide = kPreviewLongSide;
inline constexpr int kDisplayServedAsIs = kDisplayLongSide + kDisplayLongSide / 4;
// The card copy, for a card box of up to 1200 screen pixels (a window of usual size at one
// device pixel per CSS pixel): a quarter of the display copy's pixels to decode, paint and
// hold. The reduction never goes below three quarters of the target, so a card copy is at
// least 1200 pixels long unless the picture itself is smaller.
inline constexpr int kCardLongSide = 1600;
// The picture of a photo's row in the list (a square of a few dozen pixels): made from the
// card copy in the DCT domain, an eighth of it, 150 to 200 pixels long.
inline constexpr int kThumbLongSide = 200;

// The long side a copy of `kind` is reduced to, and the longest served as it is: up to a
// quarter more (0 and 0 for the full preview, which is never reduced).
int reduced_long_side(PreviewKind kind);
int served_as_is_long_side(PreviewKind kind);

// The long side of a picture in pixels (0 when it cannot be read).
int long_side_of(const PreviewPicture &picture);

// True when a full preview is larger than the screen, so that a display copy is shown instead.
bool wants_display_copy(const PreviewPicture &full);

// A JPEG larger than the screen reduced for it: in the DCT domain where the route takes the
// picture, else through libvips (a CMYK JPEG, say). With `refuse_damaged`, empty for a
// damaged picture.
std::optional<std::string> display_copy_of_jpeg(std::string_view jpeg, bool refuse_damaged,
                                                unsigned threads, int long_side = kDisplayLongSide);

// `picture` (a preview of the file at `path`) reduced to `long_side`: a JPEG in the DCT domain,
// another type from the file itself. Empty when it cannot be reduced.
std::optional<std::string> reduced_copy_of(const PreviewPicture &picture, const std::string &path,
                                           int long_side, unsigned threads);

// The check that a camera preview decodes whole, on up to `threads` cores.
JpegCheck complete_on(unsigned threads);

// A check of a camera preview that, for one longer than `served_as_is`, makes its copy reduced
// to `long_side` (into `reduced`) instead: one decode where a caller needs both pictures.
JpegCheck checked_by_reducing(std::optional<std::string> &reduced, int served_as_is, int long_side,
                              unsigned threads);

// The same for the display copy.
JpegCheck checked_by_display_copy(std::optional<std::string> &display, unsigned threads);
