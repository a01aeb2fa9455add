#pragma once

#include <memory>
#include <vips/vips.h>

// One reference to a libvips picture the codec tests draw.
struct VipsImageUnref {
  void operator()(VipsImage *image) const {
    if (image != nullptr) {
      g_object_unref(image);
    }
  }
};
using Image = std::unique_ptr<VipsImage, VipsImageUnref>;
