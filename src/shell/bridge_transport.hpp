#pragma once

#include "bridge/bridge_host.hpp"
#include "bridge/dispatcher.hpp"
#include "shell/folder_dialog.hpp"
#include "shell/open_requests.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

// Connects the page's `window.webkit.messageHandlers.bridge.postMessage({cmd, args})` to the
// dispatcher and sends each answer back as the resolution or rejection of that Promise.
// Messages are answered only while `view` shows one of the app's own pages.
class BridgeTransport : public BridgeHost {
public:
  BridgeTransport(WebKitWebView *view, GtkWindow *parent, OpenRequests &open_requests);
  BridgeTransport(const BridgeTransport &) = delete;
  BridgeTransport &operator=(const BridgeTransport &) = delete;

  void post_to_main(std::function<void()> task) override;
  void choose_folder(std::function<void(std::optional<std::string>)> done) override;
  std::optional<std::vector<std::string>> take_open_request() override;

private:
  static gboolean on_message(WebKitUserContentManager *manager, JSCValue *message,
                             WebKitScriptMessageReply *reply, gpointer self);
  void handle(JSCValue *message, WebKitScriptMessageReply *reply);

  // Declared first so that it is destroyed last: the dispatcher's workers finish their
  // tasks (which post back through this object) before anything else goes away.
  FolderDialog folder_dialog_;
  OpenRequests &open_requests_; // the application's; outlives the window
  Dispatcher dispatcher_;
  WebKitWebView *view_; // owned by the window; read only while it delivers a message
};
