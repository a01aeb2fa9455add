#pragma once

#include "codecs/tiff_directory.hpp"

// A reader of the bytes of the open file `fd` (which must outlive it), for the byte logic of
// codecs/ that reads a camera file piece by piece instead of whole.
ByteReader file_byte_reader(int fd);
