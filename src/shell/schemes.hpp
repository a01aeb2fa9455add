#pragma once

#include "app/rendition_service.hpp"
#include "bridge/worker_pool.hpp"

#include <webkit/webkit.h>

// The JPEG renditions the asset scheme serves for TIFF and HEIC photos, made on worker
// threads of their own (a slow conversion never holds up a bridge command, nor the other
// way round) and kept in a small cache.
class AssetRenditions {
public:
  AssetRenditions();
  AssetRenditions(const AssetRenditions &) = delete;
  AssetRenditions &operator=(const AssetRenditions &) = delete;

  RenditionService &service() { return service_; }

private:
  // Declared first so that it goes last: running conversions finish before the pool goes.
  WorkerPool workers_;
  RenditionService service_;
};

// Registers the page scheme (velmora://, the packed UI) and the local-file scheme
// (asset://) on `context`. `renditions` must outlive the requests of the context.
void register_page_scheme(WebKitWebContext *context);
void register_asset_scheme(WebKitWebContext *context, AssetRenditions &renditions);
