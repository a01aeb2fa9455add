#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// One file of the UI page set, Brotli-compressed at build time under its absolute path.
struct PackedFile {
  std::string_view path;
  const unsigned char *data;
  std::size_t size;
};

// The table and the inline-script digests written by the build-time packer.
std::span<const PackedFile> packed_files();
std::string_view packed_inline_script_hashes();

struct PageAnswer {
  std::string path; // the packed file's path, e.g. "/index.html"
  std::string body; // decompressed bytes
};

// Looks a requested URL path up in `files`: the path, then + ".html", then + "/index.html",
// then "index.html". Returns the error text "asset not found: <path>" when nothing fits.
struct PageLookup {
  std::optional<PageAnswer> page;
  std::string error;
};
PageLookup lookup_page(std::span<const PackedFile> files, std::string_view url_path);

std::optional<std::string> brotli_decompress(const unsigned char *data, std::size_t size);
