/*
 * Moves a task to the heap and hands it to GLib's default main context, which deletes it after its
 * single run. On the thread that already owns that context, the task runs before the call returns.
 */
#include "shell/main_loop.hpp"

#include <glib.h>
#include <memory>

void run_on_main_loop(std::function<void()> task) {
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()> *>(data))();
        return G_SOURCE_REMOVE;
      },
      owned.release(),
      [](gpointer data) {
        std::unique_ptr<std::function<void()>>(static_cast<std::function<void()> *>(data));
      });
}
