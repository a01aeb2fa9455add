/*
 * Turns one command line into a run of the GTK application: the exit status comes from the option
 * handler when that ends the launch, else from the main loop. Options are read first in every
 * process, and only a launch that passes them goes on to register. Startup then sets up the icons
 * and actions, and activate or open makes the window on first need and raises it. All the handlers
 * share one AppState, which lives in run_application's frame for the whole run.
 */
#include "shell/application.hpp"

#include "app/identity.hpp"
#include "app/packed_pages.hpp"
#include "platform/gobject_ptr.hpp"
#include "shell/install_paths.hpp"
#include "shell/main_window.hpp"
#include "shell/open_requests.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtk/gtk.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Under --automation each process is an instance of its own, so that end-to-end tests can run
// several apps side by side; a test of the single instance sets this variable to one.
constexpr const char *kSingleInstanceUnderAutomation = "VELMORA_SINGLE_INSTANCE";

// One object serves every signal handler through its data pointer. Members are destroyed in
// reverse order of declaration, so the window goes before the queue and workers it holds
// references to; keep it last.
struct AppState {
  bool automation = false;
  PreviewWorkers previews;    // outlives the window and its requests
  OpenRequests open_requests; // outlives the window too
  std::unique_ptr<MainWindow> window;
};

// Names the app to the automation session and answers its request for a web view. The session gets
// the view of the window that already exists, not a new one, and null while there is no window.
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

// The icons live in share/icons beside the executable's bin folder (build or install tree).
void add_icon_folder() {
  const auto prefix = install_prefix();
  if (prefix.empty()) {
    return;
  }
  const auto icons = prefix / "share" / "icons";
  std::error_code error;
  // The error_code overload makes a missing or unreadable folder count as no folder instead of
  // throwing.
  if (std::filesystem::is_directory(icons, error)) {
    gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(gdk_display_get_default()),
                                   icons.c_str());
  }
}

// Registers a parameterless action on the application and binds one key to it. The connection is
// swapped, so `activate` receives `data` as its first argument; that is why the handlers passed in
// take a single pointer.
void add_action(GtkApplication *app, const char *name, GCallback activate, gpointer data,
                const char *accel) {
  // The action map takes a reference of its own, so the action outlives this local owner.
  auto action = adopt_ref(g_simple_action_new(name, nullptr));
  g_signal_connect_swapped(action.get(), "activate", activate, data);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action.get()));
  // Accelerators are looked up by prefixed name: "quit" in the application's map is "app.quit"
  // here.
  const std::string detailed = std::string("app.") + name;
  const char *accels[] = {accel, nullptr};
  gtk_application_set_accels_for_action(app, detailed.c_str(), accels);
}

// Runs in the first instance only, once, before its window is made.
void on_startup(GtkApplication *app, gpointer data) {
  g_set_application_name(std::string(kAppName).c_str());
  add_icon_folder();
  gtk_window_set_default_icon_name(std::string(kAppId).c_str());
  add_action(app, "quit", G_CALLBACK(+[](gpointer data) {
               auto *state = static_cast<AppState *>(data);
               GApplication *app = g_application_get_default();
               // With a window, quitting is left to it so that the page can finish its writes and
               // the last size is stored; without one there is nothing to wait for.
               if (state->window) {
                 state->window->quit_after_next_frame(app);
               } else {
                 g_application_quit(app);
               }
             }),
             data, "<Control>q");
  add_action(app, "fullscreen", G_CALLBACK(+[](gpointer data) {
               auto *state = static_cast<AppState *>(data);
               if (state->window) {
                 state->window->toggle_fullscreen();
               }
             }),
             data, "F11");
  const char *close_accels[] = {"<Control>w", nullptr};
  // GTK windows bring the "window.close" action themselves, so only the key is set. It goes
  // through the window's close-request handler, as the close button does.
  gtk_application_set_accels_for_action(app, "window.close", close_accels);
}

// Makes the window on the first call and returns the same one afterwards, so activate and open can
// arrive in either order and any number of times.
MainWindow &main_window(GtkApplication *app, AppState &state) {
  if (!state.window) {
    state.window =
        std::make_unique<MainWindow>(app, state.automation, state.previews, state.open_requests);
    // The context is reached through the view, so this can only be connected once the window
    // exists; being inside the creation branch, it is connected once.
    if (state.automation) {
      g_signal_connect(webkit_web_view_get_context(state.window->web_view()), "automation-started",
                       G_CALLBACK(on_automation_started), &state);
    }
  }
  return *state.window;
}

// A launch without paths: this one, or a later one that found this instance running.
void on_activate(GtkApplication *app, gpointer data) {
  main_window(app, *static_cast<AppState *>(data)).present();
}

// A launch with paths. A later launch's paths arrive here over D-Bus, already made absolute
// against that launch's own working folder.
void on_open(GtkApplication *app, GFile **files, int count, const char *, gpointer data) {
  auto &state = *static_cast<AppState *>(data);
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    GCharPtr path(g_file_get_path(files[i]));
    // A file without a local path, such as one on a remote share, is passed on as its URI. Exactly
    // one of the two pointers is set, so the line below never reads a null.
    GCharPtr uri(path ? nullptr : g_file_get_uri(files[i]));
    paths.emplace_back(path ? path.get() : uri.get());
  }
  // The paths are stored before the window is made or told. A page still loading misses the event
  // sent below, but can still take the stored request when it asks for it.
  state.open_requests.add(std::move(paths));
  MainWindow &window = main_window(app, state);
  window.announce_open_request();
  window.present();
}

// Looks for the exact path "/index.html" among the packed pages; an empty set gives false.
bool context_is_complete() {
  for (const PackedFile &file : packed_files()) {
    if (file.path == "/index.html") {
      return true;
    }
  }
  return false;
}

// After the options are read, before the instance registers: --version, and the checks that
// the window can be made. Returns an exit status, or -1 to go on.
int on_local_options(GApplication *app, GVariantDict *options, gpointer data) {
  auto &state = *static_cast<AppState *>(data);
  // Answered before the checks below, so the version can be printed without a display.
  if (g_variant_dict_contains(options, "version")) {
    std::printf("%s %s\n", std::string(kAppName).c_str(), std::string(kAppVersion).c_str());
    return 0;
  }
  // Must be set before the window is made, since main_window passes it to the constructor and
  // connects the automation signal by it.
  state.automation = g_variant_dict_contains(options, "automation");
  const char *single = std::getenv(kSingleInstanceUnderAutomation);
  // With --automation, an unset variable or "0" makes the process an instance of its own; only the
  // exact text "1" keeps it single. The flag is added to the present ones, so opening files still
  // works, and it has to be set before registration to count.
  if (state.automation && (single == nullptr || std::string(single) != "1")) {
    g_application_set_flags(app, static_cast<GApplicationFlags>(g_application_get_flags(app) |
                                                                G_APPLICATION_NON_UNIQUE));
  }
  if (!context_is_complete()) {
    std::fprintf(stderr,
                 "error while running %s: the application context failed during "
                 "creation (the packed page set has no index.html)\n",
                 std::string(kAppName).c_str());
    return 1;
  }
  // The checking form returns false without a display, where plain gtk_init would end the process
  // itself.
  if (!gtk_init_check()) {
    std::fprintf(stderr, "fatal error: the window system could not be started (no display)\n");
    return 1;
  }
  return -1;
}

} // namespace

// Locals are destroyed in reverse order, so `state` is declared before `app`: the handlers hold
// its address for as long as the application lives.
int run_application(int argc, char **argv) {
  AppState state;
  auto app =
      adopt_ref(gtk_application_new(std::string(kAppId).c_str(), G_APPLICATION_HANDLES_OPEN));
  const GOptionEntry options[] = {
      {"version", 'v', G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, nullptr, "Print the version and exit",
       nullptr},
      {"automation", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, nullptr,
       "Let WebKitWebDriver drive the window (for the end-to-end tests)", nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
  GApplication *application = G_APPLICATION(app.get());
  g_application_add_main_option_entries(application, options);
  g_application_set_option_context_parameter_string(application, "[PATH…]");
  g_application_set_option_context_summary(
      application, "Culls a shoot: opens one folder of photos, or photo files, in the window of\n"
                   "the running Velmora (starting it when none runs).");
  g_signal_connect(application, "handle-local-options", G_CALLBACK(on_local_options), &state);
  g_signal_connect(application, "startup", G_CALLBACK(on_startup), &state);
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), &state);
  g_signal_connect(application, "open", G_CALLBACK(on_open), &state);
  const int status = g_application_run(application, argc, argv);
  // Destroys the window while the application object still exists; left to the end of the scope,
  // it would go only after `app` was released.
  state.window.reset();
  return status;
}
