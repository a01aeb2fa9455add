#pragma once

#include "bridge/worker_pool.hpp"
#include "previews/scheduler.hpp"

#include <webkit/webkit.h>

// The one preview queue: the previews the preview scheme serves, the JPEG renditions the asset
// scheme serves for TIFF and HEIC photos and the bridge's decode commands, made by the shared
// preview service on worker threads of their own (a slow preview never holds up a file
// operation), most urgent first.
class PreviewWorkers {
public:
  PreviewWorkers();
  PreviewWorkers(const PreviewWorkers &) = delete;
  PreviewWorkers &operator=(const PreviewWorkers &) = delete;

  PreviewScheduler &scheduler() { return scheduler_; }

  // Starts, on a worker, what the first previews need (the image library).
  void warm_up();

private:
  // Declared first so that it goes last: running previews finish before the pool goes.
  WorkerPool workers_;
  PreviewScheduler scheduler_;
};

// Registers the page scheme (velmora://, the packed UI), the local-file scheme (asset://) and
// the preview scheme (preview://) on `context`. `previews` must outlive the requests of the
// context.
void register_page_scheme(WebKitWebContext *context);
void register_asset_scheme(WebKitWebContext *context, PreviewWorkers &previews);
void register_preview_scheme(WebKitWebContext *context, PreviewWorkers &previews);
