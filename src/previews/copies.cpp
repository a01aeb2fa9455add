/*
 * Decides when a preview needs a smaller copy and makes it. JPEGs try DCT scaling first and fall
 * back to a general reduction. The check builders return callbacks that judge candidate JPEGs, and
 * some keep the reduced picture as a by-product.
 */
#include "previews/copies.hpp"

#include "platform/image_converter.hpp"

#include <algorithm>

int reduced_long_side(PreviewKind kind) {
  switch (kind) {
  case PreviewKind::display:
    return kDisplayLongSide;
  case PreviewKind::card:
    return kCardLongSide;
  case PreviewKind::thumb:
    return kThumbLongSide;
  case PreviewKind::full:
  case PreviewKind::developed:
    break;
  }
  return 0;
}

int served_as_is_long_side(PreviewKind kind) {
  const int reduced = reduced_long_side(kind);
  // For a card, 1600 + 400 = 2000; for a thumb, 200 + 50 = 250.
  return reduced + reduced / 4;
}

int long_side_of(const PreviewPicture &picture) {
  if (picture.mime_type == "image/jpeg") {
    return jpeg_long_side(picture.bytes);
  }
  const auto size = picture_size_of(picture.bytes);
  return size ? std::max(size->width, size->height) : 0;
}

bool wants_display_copy(const PreviewPicture &full) {
  return long_side_of(full) > kDisplayServedAsIs;
}

std::optional<std::string> display_copy_of_jpeg(std::string_view jpeg, bool refuse_damaged,
                                                unsigned threads, int long_side) {
  if (auto scaled = dct_scaled_jpeg(jpeg, long_side, refuse_damaged, threads)) {
    return scaled;
  }
  // An empty first result does not tell damage from an unsupported picture, so the fallback must
  // refuse damage too.
  return refuse_damaged ? reduced_complete_jpeg(jpeg, long_side) : reduced_jpeg(jpeg, long_side);
}

std::optional<std::string> reduced_copy_of(const PreviewPicture &picture, const std::string &path,
                                           int long_side, unsigned threads) {
  return picture.mime_type == "image/jpeg"
             ? display_copy_of_jpeg(picture.bytes, false, threads, long_side)
             : display_copy_of_file(path, long_side);
}

JpegCheck complete_on(unsigned threads) {
  return [threads](std::string_view jpeg) { return is_complete_jpeg(jpeg, threads); };
}

JpegCheck checked_by_reducing(std::optional<std::string> &reduced, int served_as_is, int long_side,
                              unsigned threads) {
  // `reduced` is captured by reference and must outlive the check. With limits 2000 and 1600, a
  // 1900-pixel JPEG is only checked and `reduced` stays untouched; a 2400-pixel one is reduced,
  // and failure leaves `reduced` empty.
  return [&reduced, served_as_is, long_side, threads](std::string_view jpeg) {
    if (jpeg_long_side(jpeg) <= served_as_is) {
      return is_complete_jpeg(jpeg, threads);
    }
    reduced = display_copy_of_jpeg(jpeg, true, threads, long_side);
    return reduced.has_value();
  };
}

JpegCheck checked_by_display_copy(std::optional<std::string> &display, unsigned threads) {
  return checked_by_reducing(display, kDisplayServedAsIs, kDisplayLongSide, threads);
}
