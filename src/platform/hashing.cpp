/*
 * Feeds the whole buffer to a GLib checksum in one update; the hex text belongs to that checksum,
 * so it is copied out before the checksum is freed.
 */
#include "platform/hashing.hpp"

#include <glib.h>
#include <memory>

namespace {

struct ChecksumFree {
  void operator()(GChecksum *checksum) const { g_checksum_free(checksum); }
};

} // namespace

std::string sha256_hex(std::string_view bytes) {
  const std::unique_ptr<GChecksum, ChecksumFree> checksum(g_checksum_new(G_CHECKSUM_SHA256));
  g_checksum_update(checksum.get(), reinterpret_cast<const guchar *>(bytes.data()),
                    static_cast<gssize>(bytes.size()));
  return g_checksum_get_string(checksum.get());
}
