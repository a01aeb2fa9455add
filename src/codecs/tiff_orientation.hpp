#pragma once

#include <optional>
#include <string_view>

// The EXIF orientation of a TIFF-structured camera file (NEF, CR2, ARW, DNG, PEF, ORF, RW2 …),
// read from the first image directory in the head of the file: a few hundred bytes of byte
// logic instead of handing the head to a general EXIF reader.

struct TiffOrientation {
  // The Orientation tag (0x0112) of IFD0 as stored (1 to 8 for a sound file); none when the
  // directory has no such tag.
  std::optional<int> value;
};

// The orientation in `head` (the leading bytes of the file), or none when the head does not
// hold a TIFF header and a complete first directory: the file is of another kind (CR3, RAF,
// CRW …) or its directory lies beyond the head.
std::optional<TiffOrientation> tiff_orientation(std::string_view head);
