#pragma once

#include "bridge/bridge_host.hpp"
#include "bridge/dispatcher.hpp"
#include "shell/folder_dialog.hpp"
#include "shell/main_loop_probe.hpp"
#include "shell/open_requests.hpp"

#include <gtk/gtk.h>
#include <memory>
#include <string>
#include <string_view>
#include <webkit/webkit.h>

// Connects the page's `window.webkit.messageHandlers.bridge.postMessage({cmd, args})` to the
// dispatcher and sends each answer back as the resolution or rejection of that Promise.
// Messages are answered, and events dispatched on the page's window, only while `view` shows
// one of the app's own pages.
class BridgeTransport : public BridgeHost {
public:
  // `previews`, the application's preview queue, runs the decode commands and must outlive
  // this object.
  BridgeTransport(WebKitWebView *view, GtkWindow *parent, OpenRequests &open_requests,
                  PreviewScheduler &previews);
  BridgeTransport(const BridgeTransport &) = delete;
  BridgeTransport &operator=(const BridgeTransport &) = delete;

  void post_to_main(std::function<void()> task) override;
  void choose_folder(std::function<void(std::optional<std::string>)> done) override;
  std::optional<std::vector<std::string>> take_open_request() override;
  void send_event(std::string_view name, std::string detail_json) override;

private:
  static gboolean on_message(WebKitUserContentManager *manager, JSCValue *message,
                             WebKitScriptMessageReply *reply, gpointer self);
  void handle(JSCValue *message, WebKitScriptMessageReply *reply);

  // Declared before the dispatcher so that they are destroyed after it: the dispatcher's
  // workers finish their tasks (which post back through this object) first.
  FolderDialog folder_dialog_;
  OpenRequests &open_requests_; // the application's; outlives the window
  // The view events go to, for as long as this object lives; events already posted to the
  // main loop look it up there and are dropped once it is gone.
  std::shared_ptr<WebKitWebView *> event_target_;
  Dispatcher dispatcher_;
  WebKitWebView *view_; // owned by the window; read only while it delivers a message
  // How long the loop that answers the page stands still, for the end-to-end tests.
  std::unique_ptr<MainLoopProbe> probe_ = MainLoopProbe::from_environment();
};
