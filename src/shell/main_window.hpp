#pragma once

#include "shell/bridge_transport.hpp"
#include "shell/schemes.hpp"

#include <gtk/gtk.h>
#include <memory>
#include <webkit/webkit.h>

// The window `main`: a GTK window holding the web view that shows the packed UI.
class MainWindow {
public:
  // `previews` serves the asset and preview schemes of the process's web context and outlives
  // the window.
  MainWindow(GtkApplication *app, bool automation, PreviewWorkers &previews);
  MainWindow(const MainWindow &) = delete;
  MainWindow &operator=(const MainWindow &) = delete;

  GtkWindow *window() const { return window_; }
  WebKitWebView *web_view() const { return web_view_; }
  void present();

private:
  GtkWindow *window_;       // owned by GTK (destroyed when closed)
  WebKitWebView *web_view_; // owned by the window
  std::unique_ptr<BridgeTransport> bridge_;
};
