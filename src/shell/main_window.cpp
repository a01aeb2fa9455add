#include "shell/main_window.hpp"

#include "app/window_settings.hpp"
#include "platform/gobject_ptr.hpp"
#include "shell/install_paths.hpp"
#include "shell/navigation_guard.hpp"
#include "shell/window_state_file.hpp"

#include <filesystem>
#include <string>
#include <utility>

namespace {

WebKitWebContext *shared_context(bool automation, PreviewWorkers &previews) {
  WebKitWebContext *context = webkit_web_context_get_default();
  static bool registered = false;
  if (!registered) {
    registered = true;
    register_page_scheme(context);
    register_asset_scheme(context, previews);
    register_preview_scheme(context, previews);
    webkit_web_context_set_automation_allowed(context, automation);
    // The document-browser model keeps the web view's memory cache small (dead pictures are
    // dropped once it holds a few megabytes) but on: the card, the histogram and the list then
    // share the one load and decode of a preview address the loader made ahead. The
    // document-viewer model turns the cache off, and every element fetched and decoded its
    // picture again, which tripled the time from key to painted card.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    // The extension that tunes the web content process's heap (src/web_process).
    if (const auto prefix = install_prefix(); !prefix.empty()) {
      const auto folder = prefix / "lib" / "velmora" / "web-process";
      webkit_web_context_set_web_process_extensions_directory(context, folder.c_str());
    }
  }
  return context;
}

// A GPU shows up as a DRM render node. Without one, GL is emulated on the CPU (Mesa's
// llvmpipe), and compositing through it costs every large preview extra texture uploads and
// copies: drawing the page straight into the window is then much cheaper (while culling at
// three photos a second it halved both the web view's memory and the time to the next picture).
bool has_gpu_render_node() {
  std::error_code ignored;
  for (const auto &entry : std::filesystem::directory_iterator("/dev/dri", ignored)) {
    if (entry.path().filename().string().starts_with("renderD")) {
      return true;
    }
  }
  return false;
}

void apply_settings(WebKitWebView *view) {
  WebKitSettings *settings = webkit_web_view_get_settings(view);
  if (!has_gpu_render_node()) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  const GdkRGBA background{static_cast<float>(kMainWindow.background_red),
                           static_cast<float>(kMainWindow.background_green),
                           static_cast<float>(kMainWindow.background_blue), 1.0f};
  webkit_web_view_set_background_color(view, &background);
}

void paint_window_background(GtkWindow *window) {
  GtkCssProvider *provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, "window.velmora-main { background: #0D0D0F; }", -1);
  gtk_style_context_add_provider_for_display(gtk_widget_get_display(GTK_WIDGET(window)),
                                             GTK_STYLE_PROVIDER(provider),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
  gtk_widget_add_css_class(GTK_WIDGET(window), "velmora-main");
}

// Waits for the page's hook that finishes its held-back writes; a page without it has none.
const char *const kFinishPageWork = "if (typeof window.__velmoraFinishWrites === 'function') {"
                                    "  await window.__velmoraFinishWrites();"
                                    "}"
                                    "return true;";

} // namespace

MainWindow::MainWindow(GtkApplication *app, bool automation, PreviewWorkers &previews,
                       OpenRequests &open_requests)
    : previews_(previews) {
  window_ = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_title(window_, std::string(kMainWindow.title).c_str());
  const SavedWindow saved = load_window_state();
  gtk_window_set_default_size(window_, saved.width, saved.height);
  if (saved.maximized) {
    gtk_window_maximize(window_);
  }
  gtk_window_set_resizable(window_, TRUE);
  gtk_window_set_icon_name(window_, "com.velmora.desktop");
  paint_window_background(window_);

  WebKitUserContentManager *content_manager = webkit_user_content_manager_new();
  web_view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", shared_context(automation, previews),
      "user-content-manager", content_manager, "is-controlled-by-automation", automation, nullptr));
  g_object_unref(content_manager); // the web view holds it
  apply_settings(web_view_);
  keep_to_app_pages(web_view_);
  // The minimum size belongs to the content: the window cannot shrink below it.
  gtk_widget_set_size_request(GTK_WIDGET(web_view_), kMainWindow.min_width, kMainWindow.min_height);
  gtk_window_set_child(window_, GTK_WIDGET(web_view_));

  bridge_ =
      std::make_unique<BridgeTransport>(web_view_, window_, open_requests, previews.scheduler());

  // GTK keeps the default size at the window's size while it is neither maximised nor full
  // screen, so it is the size to come back to.
  for (const char *property :
       {"notify::default-width", "notify::default-height", "notify::maximized"}) {
    g_signal_connect(window_, property, G_CALLBACK(&MainWindow::on_size_changed), this);
  }
  g_signal_connect(window_, "close-request", G_CALLBACK(&MainWindow::on_close_request), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&MainWindow::on_destroy), this);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(&MainWindow::on_load_changed), this);

  const std::string start = std::string(kPageOrigin) + "/" + std::string(kMainWindow.start_page);
  webkit_web_view_load_uri(web_view_, start.c_str());
}

void MainWindow::on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_FINISHED) {
    return;
  }
  g_signal_handlers_disconnect_by_func(
      view, reinterpret_cast<gpointer>(&MainWindow::on_load_changed), self);
  // The page is up, so GTK and WebKit are done starting. libvips reads the environment as it
  // starts; started beside them, it once crashed the app in getenv.
  static_cast<MainWindow *>(self)->previews_.warm_up();
}

MainWindow::~MainWindow() {
  save_state();
}

void MainWindow::on_size_changed(GObject *, GParamSpec *, gpointer self) {
  auto *window = static_cast<MainWindow *>(self);
  if (window->save_timer_ != 0) {
    g_source_remove(window->save_timer_);
  }
  // A drag of the window's edge changes the size many times a second: write once it rests.
  window->save_timer_ = g_timeout_add(
      500,
      [](gpointer self) -> gboolean {
        auto *window = static_cast<MainWindow *>(self);
        window->save_timer_ = 0;
        window->save_state_now();
        return G_SOURCE_REMOVE;
      },
      window);
}

gboolean MainWindow::on_close_request(GtkWindow *, gpointer self) {
  auto *window = static_cast<MainWindow *>(self);
  window->save_state();
  if (window->page_work_done_) {
    return FALSE; // let the window close
  }
  // The page's last decisions reach their sidecars first; the window closes after.
  window->finish_page_work([window] {
    if (window->window_ != nullptr) {
      gtk_window_close(window->window_);
    }
  });
  return TRUE;
}

void MainWindow::finish_page_work(std::function<void()> then) {
  if (web_view_ == nullptr || page_work_done_) {
    then();
    return;
  }
  after_page_work_.push_back(std::move(then));
  if (after_page_work_.size() > 1) {
    return; // already asked
  }
  webkit_web_view_call_async_javascript_function(web_view_, kFinishPageWork, -1, nullptr, nullptr,
                                                 nullptr, nullptr, &MainWindow::on_page_work_answer,
                                                 this);
  page_work_timer_ = g_timeout_add(
      kPageWorkWaitMs,
      [](gpointer self) -> gboolean {
        auto *window = static_cast<MainWindow *>(self);
        window->page_work_timer_ = 0;
        window->page_work_finished();
        return G_SOURCE_REMOVE;
      },
      this);
}

void MainWindow::on_page_work_answer(GObject *view, GAsyncResult *result, gpointer self) {
  GError *raw_error = nullptr;
  JSCValue *value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                          result, &raw_error);
  const GErrorPtr error(raw_error);
  if (value != nullptr) {
    g_object_unref(value);
  }
  static_cast<MainWindow *>(self)->page_work_finished();
}

void MainWindow::page_work_finished() {
  if (after_page_work_.empty()) {
    return; // the wait ended before the answer came
  }
  if (page_work_timer_ != 0) {
    g_source_remove(page_work_timer_);
    page_work_timer_ = 0;
  }
  page_work_done_ = true;
  for (auto &then : std::exchange(after_page_work_, {})) {
    then();
  }
}

void MainWindow::on_destroy(GtkWidget *, gpointer self) {
  auto *window = static_cast<MainWindow *>(self);
  window->save_state();
  window->window_ = nullptr;
  window->web_view_ = nullptr;
}

void MainWindow::save_state() {
  if (save_timer_ == 0) {
    return;
  }
  g_source_remove(save_timer_);
  save_timer_ = 0;
  save_state_now();
}

void MainWindow::save_state_now() {
  if (window_ == nullptr) {
    return;
  }
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(window_, &width, &height);
  save_window_state(SavedWindow{width, height, gtk_window_is_maximized(window_) != FALSE});
}

void MainWindow::quit_after_next_frame(GApplication *app) {
  if (!page_work_done_) {
    finish_page_work([this, app] { quit_after_next_frame(app); });
    return;
  }
  GdkFrameClock *clock = window_ != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window_)) != FALSE
                             ? gtk_widget_get_frame_clock(GTK_WIDGET(window_))
                             : nullptr;
  if (clock == nullptr) {
    g_application_quit(app);
    return;
  }
  // A new size reaches the window's default size in the layout of the frame after it arrives;
  // that frame is painted right after. Quitting twice is harmless, so the fallback for a frame
  // that never comes (a window the compositor stopped drawing) simply runs as well.
  g_signal_connect_object(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock *, gpointer app) {
                            g_application_quit(G_APPLICATION(app));
                          }),
                          app, static_cast<GConnectFlags>(0));
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_LAYOUT);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 250,
      [](gpointer app) -> gboolean {
        g_application_quit(G_APPLICATION(app));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(app), g_object_unref);
}

void MainWindow::announce_open_request() {
  if (window_ == nullptr) {
    return;
  }
  // A fixed script: the paths travel through take_open_request, never inside script text.
  webkit_web_view_evaluate_javascript(web_view_,
                                      "window.dispatchEvent(new Event('velmora-open-request'))", -1,
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void MainWindow::toggle_fullscreen() {
  if (window_ == nullptr) {
    return;
  }
  if (gtk_window_is_fullscreen(window_)) {
    gtk_window_unfullscreen(window_);
  } else {
    gtk_window_fullscreen(window_);
  }
}

void MainWindow::present() {
  if (window_ == nullptr) {
    return;
  }
  gtk_window_present(window_);
  gtk_widget_grab_focus(GTK_WIDGET(web_view_));
}
