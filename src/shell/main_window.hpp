#pragma once

#include "shell/bridge_transport.hpp"
#include "shell/open_requests.hpp"
#include "shell/schemes.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <memory>
#include <vector>
#include <webkit/webkit.h>

// The window `main`: a GTK window holding the web view that shows the packed UI.
class MainWindow {
public:
  // `previews` serves the asset and preview schemes of the process's web context and
  // `open_requests` holds what launches asked to open; both outlive the window. The window starts
  // at the size and maximised state it had when last used.
  MainWindow(GtkApplication *app, bool automation, PreviewWorkers &previews,
             OpenRequests &open_requests);
  MainWindow(const MainWindow &) = delete;
  MainWindow &operator=(const MainWindow &) = delete;
  ~MainWindow();

  GtkWindow *window() const { return window_; }
  WebKitWebView *web_view() const { return web_view_; }
  void present();
  // Tells the page that a launch asked to open paths: it takes them with take_open_request.
  void announce_open_request();
  void toggle_fullscreen();
  // Writes the window's size and maximised state now, if they changed since the last write.
  void save_state();
  // Quits `app` once the window has laid out its next frame, so that a size it was given just
  // before is the one kept for the next start. Quits at once when the window shows no frames.
  void quit_after_next_frame(GApplication *app);
  // Lets the page finish the writes it still holds back (decisions waiting for their sidecar),
  // then runs `then`; `then` runs anyway once kPageWorkWaitMs have passed without an answer, and
  // at once when the page has been asked before and answered.
  void finish_page_work(std::function<void()> then);

  static constexpr guint kPageWorkWaitMs = 3000;

private:
  static void on_size_changed(GObject *window, GParamSpec *, gpointer self);
  static gboolean on_close_request(GtkWindow *window, gpointer self);
  static void on_destroy(GtkWidget *window, gpointer self);
  static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer self);
  static void on_page_work_answer(GObject *view, GAsyncResult *result, gpointer self);
  void save_state_now();
  void page_work_finished();

  GtkWindow *window_;       // owned by GTK (destroyed when closed)
  WebKitWebView *web_view_; // owned by the window
  std::unique_ptr<BridgeTransport> bridge_;
  PreviewWorkers &previews_;
  // The timer that writes the state a moment after the last change (0 when none is due).
  guint save_timer_ = 0;
  // What waits for the page to finish its writes, and the timer that stops the wait.
  std::vector<std::function<void()>> after_page_work_;
  guint page_work_timer_ = 0;
  // The page has finished its writes: the window may close.
  bool page_work_done_ = false;
};
