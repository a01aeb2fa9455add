/*
 * Finds the page for a URL path in a table of compressed files and unpacks it on each request. The
 * lookup tries several spellings of the path in turn, and the first match is decompressed whole
 * into memory.
 */
#include "app/packed_pages.hpp"

#include "app/url_decoding.hpp"

#include <brotli/decode.h>
#include <memory>

namespace {

const PackedFile *find_packed(std::span<const PackedFile> files, std::string_view key) {
  for (const PackedFile &file : files) {
    // Table paths start with a slash and keys do not: "index.html" (10) matches "/index.html"
    // (11).
    if (file.path.size() == key.size() + 1 && file.path.substr(1) == key) {
      return &file;
    }
  }
  return nullptr;
}

} // namespace

std::optional<std::string> brotli_decompress(const unsigned char *data, std::size_t size) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!state) {
    return std::nullopt;
  }
  std::string out;
  std::size_t available_in = size;
  const std::uint8_t *next_in = data;
  char buffer[65536];
  for (;;) {
    std::size_t available_out = sizeof buffer;
    auto *next_out = reinterpret_cast<std::uint8_t *>(buffer);
    BrotliDecoderResult result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                                               &available_out, &next_out, nullptr);
    // Output is taken before the result is looked at, because the call that reports success may
    // also have written the last bytes.
    out.append(buffer, sizeof buffer - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      return out;
    }
    // All input was given at the start, so a request for more means the data is cut short and
    // counts as a failure, like corrupt data.
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      return std::nullopt;
    }
  }
}

PageLookup lookup_page(std::span<const PackedFile> files, std::string_view url_path) {
  const std::string decoded = percent_decode_to_utf8(url_path);
  std::string key = decoded;
  if (key.empty()) {
    key = "index.html";
  } else if (key.front() == '/') {
    key.erase(0, 1);
  }
  const PackedFile *file = find_packed(files, key);
  if (file == nullptr) {
    file = find_packed(files, key + ".html");
  }
  if (file == nullptr) {
    file = find_packed(files, key + "/index.html");
  }
  if (file == nullptr) {
    // An unknown path therefore gets the start page, and so does "/", whose key is empty. The
    // error below is left for a table without that page.
    file = find_packed(files, "index.html");
  }
  if (file == nullptr) {
    return {std::nullopt, "asset not found: " + decoded};
  }
  auto body = brotli_decompress(file->data, file->size);
  if (!body) {
    return {std::nullopt, "asset not found: " + decoded};
  }
  return {PageAnswer{std::string(file->path), std::move(*body)}, {}};
}
