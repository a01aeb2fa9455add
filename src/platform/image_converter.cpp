#include "platform/image_converter.hpp"

#include "codecs/jpeg_structure.hpp"
#include "formats/photo_formats.hpp"
#include "platform/gobject_ptr.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vips/vips.h>

namespace {

constexpr int kJpegQuality = 85;

using ImagePtr = GObjectPtr<VipsImage>;

constexpr const char *kProgramName = "velmora";

// Starts libvips once per process. The operation cache is turned off: nothing is ever
// converted twice, and cached buffer-backed images would outlive the caller's memory.
bool vips_ready() {
  static const bool ready = [] {
    if (VIPS_INIT(kProgramName) != 0) {
      return false;
    }
    vips_cache_set_max(0);
    return true;
  }();
  return ready;
}

// Runs a vips call that produces an image; empty (with the error buffer cleared) on failure.
template <typename Call> ImagePtr make_image(Call &&call) {
  VipsImage *out = nullptr;
  if (call(&out) != 0 || out == nullptr) {
    if (out != nullptr) {
      g_object_unref(out);
    }
    vips_error_clear();
    return nullptr;
  }
  return ImagePtr(out);
}

// True when every pixel holds the same value: each band's minimum equals its maximum.
std::optional<bool> is_uniform(VipsImage *image) {
  ImagePtr stats = make_image([&](VipsImage **out) { return vips_stats(image, out, nullptr); });
  if (!stats || vips_image_wio_input(stats.get()) != 0) {
    vips_error_clear();
    return std::nullopt;
  }
  // Row 0 covers all bands together, rows 1..bands one band each; columns 0 and 1 are the
  // minimum and the maximum.
  for (int row = 1; row < stats->Ysize; ++row) {
    const auto *values = reinterpret_cast<const double *>(VIPS_IMAGE_ADDR(stats.get(), 0, row));
    if (values[0] != values[1]) {
      return false;
    }
  }
  return true;
}

// Scales `image` so that its long side is `long_side` pixels; each axis lands on its whole
// pixel count. Reducing uses `kernel` (libvips' lanczos3 unless told). Enlarging first repeats
// every pixel a whole number of times (cheap) and then reduces that with a linear kernel: the same
// look as a bilinear enlargement at well under half the cost of libvips' general affine path.
ImagePtr resize_long_side(VipsImage *image, int long_side,
                          VipsKernel kernel = VIPS_KERNEL_LANCZOS3) {
  const int longest = std::max(image->Xsize, image->Ysize);
  if (longest <= 0) {
    return nullptr;
  }
  const double scale = static_cast<double>(long_side) / longest;
  const auto target = [&](int size) {
    return size == longest ? long_side : std::max(1.0, std::round(size * scale));
  };
  if (scale <= 1.0) {
    return make_image([&](VipsImage **out) {
      return vips_resize(image, out, (target(image->Xsize) + 0.25) / image->Xsize, "vscale",
                         (target(image->Ysize) + 0.25) / image->Ysize, "kernel", kernel, nullptr);
    });
  }
  const int factor = static_cast<int>(std::ceil(scale));
  ImagePtr zoomed =
      make_image([&](VipsImage **out) { return vips_zoom(image, out, factor, factor, nullptr); });
  if (!zoomed) {
    return nullptr;
  }
  // The repeated image is never smaller than the target; where it is just as large, the
  // reduction leaves that axis alone.
  const auto shrink = [&](int zoomed_size, int size) {
    return std::max(1.0, zoomed_size / (target(size) + 0.25));
  };
  return make_image([&](VipsImage **out) {
    return vips_reduce(zoomed.get(), out, shrink(zoomed->Xsize, image->Xsize),
                       shrink(zoomed->Ysize, image->Ysize), "kernel", VIPS_KERNEL_LINEAR, nullptr);
  });
}

std::optional<std::string> save_jpeg(VipsImage *image, bool strip) {
  void *buffer = nullptr;
  std::size_t length = 0;
  if (vips_jpegsave_buffer(image, &buffer, &length, "Q", kJpegQuality, "strip",
                           strip ? TRUE : FALSE, nullptr) != 0) {
    vips_error_clear();
    g_free(buffer);
    return std::nullopt;
  }
  const GFreePtr<void> owned(buffer);
  return std::string(static_cast<const char *>(buffer), length);
}

std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return lowered;
}

} // namespace

void prepare_image_converter_environment() {
  // The same name VIPS_INIT is given below, so that libvips finds the prefix already set.
  vips_guess_prefix(kProgramName, "VIPSHOME");
}

void warm_image_converter() {
  vips_ready();
}

std::optional<std::string> developed_tiff_to_jpeg(std::string_view tiff_bytes, int long_side) {
  if (!vips_ready() || tiff_bytes.empty()) {
    return std::nullopt;
  }
  ImagePtr tiff = make_image([&](VipsImage **out) {
    return vips_tiffload_buffer(const_cast<char *>(tiff_bytes.data()), tiff_bytes.size(), out,
                                "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
  });
  if (!tiff) {
    return std::nullopt;
  }
  const auto uniform = is_uniform(tiff.get());
  if (!uniform || *uniform) {
    return std::nullopt;
  }
  ImagePtr sized = resize_long_side(tiff.get(), long_side);
  if (!sized) {
    return std::nullopt;
  }
  return save_jpeg(sized.get(), true);
}

namespace {

std::optional<std::string> reduce_jpeg(std::string_view jpeg_bytes, int long_side, bool strict) {
  if (!vips_ready() || jpeg_bytes.empty()) {
    return std::nullopt;
  }
  const auto load = [&](int shrink) {
    return make_image([&](VipsImage **out) {
      return vips_jpegload_buffer(const_cast<char *>(jpeg_bytes.data()), jpeg_bytes.size(), out,
                                  "shrink", shrink, "fail_on",
                                  strict ? VIPS_FAIL_ON_WARNING : VIPS_FAIL_ON_NONE, nullptr);
    });
  };
  // Loading reads the header only; pixels are decoded when the reduced copy is saved.
  ImagePtr header = load(1);
  if (!header) {
    return std::nullopt;
  }
  const int longest = std::max(header->Xsize, header->Ysize);
  if (longest <= long_side) {
    return std::nullopt;
  }
  // The JPEG decoder shrinks by 2, 4 or 8 while it decodes, at a fraction of the cost of a
  // full decode (a 6000-pixel preview decodes at 3000); the rest is a linear reduction, which
  // at less than half is as sharp as lanczos3 here and costs half as much.
  int shrink = 1;
  while (shrink < 8 && longest / (shrink * 2) >= long_side) {
    shrink *= 2;
  }
  ImagePtr shrunk = shrink == 1 ? std::move(header) : load(shrink);
  if (!shrunk) {
    return std::nullopt;
  }
  ImagePtr reduced = std::max(shrunk->Xsize, shrunk->Ysize) == long_side
                         ? std::move(shrunk)
                         : resize_long_side(shrunk.get(), long_side, VIPS_KERNEL_LINEAR);
  if (!reduced) {
    return std::nullopt;
  }
  return save_jpeg(reduced.get(), false);
}

} // namespace

std::optional<std::string> reduced_jpeg(std::string_view jpeg_bytes, int long_side) {
  return reduce_jpeg(jpeg_bytes, long_side, false);
}

std::optional<std::string> reduced_complete_jpeg(std::string_view jpeg_bytes, int long_side) {
  if (!has_complete_jpeg_structure(jpeg_bytes)) {
    return std::nullopt;
  }
  return reduce_jpeg(jpeg_bytes, long_side, true);
}

std::optional<std::string> jpeg_rendition_of_file(const std::string &path,
                                                  std::uint64_t max_pixels) {
  // Shrinks while loading where the format allows it (HEIC's own thumbnail, TIFF pyramids).
  return display_copy_of_file(path, kRenditionLongSide, max_pixels);
}

std::optional<std::string> jpeg_rendition_of_bytes(std::string_view bytes,
                                                   std::uint64_t max_pixels) {
  if (!vips_ready() || bytes.empty()) {
    return std::nullopt;
  }
  ImagePtr header = make_image([&](VipsImage **out) {
    *out = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "access",
                                      VIPS_ACCESS_SEQUENTIAL, nullptr);
    return *out == nullptr ? -1 : 0;
  });
  if (!header || static_cast<std::uint64_t>(header->Xsize) * header->Ysize > max_pixels) {
    return std::nullopt;
  }
  header.reset();
  ImagePtr image = make_image([&](VipsImage **out) {
    return vips_thumbnail_buffer(const_cast<char *>(bytes.data()), bytes.size(), out,
                                 kRenditionLongSide, "height", kRenditionLongSide, "size",
                                 VIPS_SIZE_DOWN, "no_rotate", TRUE, nullptr);
  });
  if (!image) {
    return std::nullopt;
  }
  return save_jpeg(image.get(), false);
}

std::optional<PixelSize> picture_size_of(std::string_view bytes) {
  if (!vips_ready() || bytes.empty()) {
    return std::nullopt;
  }
  ImagePtr header = make_image([&](VipsImage **out) {
    *out = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "access",
                                      VIPS_ACCESS_SEQUENTIAL, nullptr);
    return *out == nullptr ? -1 : 0;
  });
  if (!header) {
    return std::nullopt;
  }
  return PixelSize{header->Xsize, header->Ysize};
}

std::optional<std::string> display_copy_of_file(const std::string &path, int long_side,
                                                std::uint64_t max_pixels) {
  if (!vips_ready()) {
    return std::nullopt;
  }
  ImagePtr header = make_image([&](VipsImage **out) {
    *out = vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    return *out == nullptr ? -1 : 0;
  });
  if (!header || static_cast<std::uint64_t>(header->Xsize) * header->Ysize > max_pixels) {
    return std::nullopt;
  }
  header.reset();
  ImagePtr image = make_image([&](VipsImage **out) {
    return vips_thumbnail(path.c_str(), out, long_side, "height", long_side, "size", VIPS_SIZE_DOWN,
                          "no_rotate", TRUE, nullptr);
  });
  if (!image) {
    return std::nullopt;
  }
  return save_jpeg(image.get(), false);
}

bool needs_jpeg_rendition(std::string_view file_name) {
  if (const auto slash = file_name.rfind('/'); slash != std::string_view::npos) {
    file_name.remove_prefix(slash + 1);
  }
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return false;
  }
  const PhotoFormat *format = photo_format_of(lower_ascii(file_name.substr(dot + 1)));
  return format != nullptr && format->route == PhotoRoute::rendition;
}
