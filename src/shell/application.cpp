#include "shell/application.hpp"

#include "app/identity.hpp"
#include "app/packed_pages.hpp"
#include "platform/gobject_ptr.hpp"
#include "shell/install_paths.hpp"
#include "shell/main_window.hpp"

#include <cstdio>
#include <filesystem>
#include <gtk/gtk.h>
#include <memory>
#include <string>

namespace {

struct AppState {
  bool automation = false;
  PreviewWorkers previews; // outlives the window and its requests
  std::unique_ptr<MainWindow> window;
};

void on_automation_started(WebKitWebContext *, WebKitAutomationSession *session, gpointer data) {
  auto *state = static_cast<AppState *>(data);
  WebKitApplicationInfo *info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(kAppName).c_str());
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession *, gpointer data) -> WebKitWebView * {
                     auto *state = static_cast<AppState *>(data);
                     return state->window ? state->window->web_view() : nullptr;
                   }),
                   state);
}

void add_shortcuts(GtkApplication *app) {
  GSimpleAction *quit = g_simple_action_new("quit", nullptr);
  g_signal_connect_swapped(quit, "activate", G_CALLBACK(g_application_quit), app);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quit));
  g_object_unref(quit);
  const char *quit_accels[] = {"<Control>q", nullptr};
  gtk_application_set_accels_for_action(app, "app.quit", quit_accels);
  const char *close_accels[] = {"<Control>w", nullptr};
  gtk_application_set_accels_for_action(app, "window.close", close_accels);
}

void on_activate(GtkApplication *app, gpointer data) {
  auto *state = static_cast<AppState *>(data);
  if (state->window) {
    state->window->present();
    return;
  }
  add_shortcuts(app);
  state->window = std::make_unique<MainWindow>(app, state->automation, state->previews);
  if (state->automation) {
    g_signal_connect(webkit_web_view_get_context(state->window->web_view()), "automation-started",
                     G_CALLBACK(on_automation_started), state);
  }
  state->window->present();
}

// The icons live in share/icons beside the executable's bin folder (build or install tree).
void add_icon_folder() {
  const auto prefix = install_prefix();
  if (prefix.empty()) {
    return;
  }
  const auto icons = prefix / "share" / "icons";
  std::error_code error;
  if (std::filesystem::is_directory(icons, error)) {
    gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(gdk_display_get_default()),
                                   icons.c_str());
  }
}

bool context_is_complete() {
  for (const PackedFile &file : packed_files()) {
    if (file.path == "/index.html") {
      return true;
    }
  }
  return false;
}

} // namespace

int run_application(bool automation) {
  if (!context_is_complete()) {
    std::fprintf(stderr,
                 "error while running %s: the application context failed during "
                 "creation (the packed page set has no index.html)\n",
                 std::string(kAppName).c_str());
    return 1;
  }
  if (!gtk_init_check()) {
    std::fprintf(stderr, "fatal error: the window system could not be started (no display)\n");
    return 1;
  }
  g_set_application_name(std::string(kAppName).c_str());
  add_icon_folder();
  gtk_window_set_default_icon_name(std::string(kAppId).c_str());
  AppState state;
  state.automation = automation;
  // Automation sessions may start a second instance; keep each process on its own.
  auto app = adopt_ref(
      gtk_application_new(std::string(kAppId).c_str(),
                          automation ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS));
  g_signal_connect(app.get(), "activate", G_CALLBACK(on_activate), &state);
  char *no_args[] = {nullptr};
  const int status = g_application_run(G_APPLICATION(app.get()), 0, no_args);
  state.window.reset();
  return status;
}
