#include "shell/bridge_transport.hpp"

#include "app/identity.hpp"
#include "platform/gobject_ptr.hpp"

#include <memory>

namespace {

struct ReplyRef {
  void operator()(WebKitScriptMessageReply *reply) const {
    webkit_script_message_reply_unref(reply);
  }
};
using ReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ReplyRef>;

void send_reply(WebKitScriptMessageReply *reply, JSCContext *context, const Reply &answer) {
  if (!answer.resolved) {
    webkit_script_message_reply_return_error_message(reply, answer.text.c_str());
    return;
  }
  auto value = adopt_ref(jsc_value_new_from_json(context, answer.text.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
}

} // namespace

BridgeTransport::BridgeTransport(WebKitUserContentManager *manager, GtkWindow *parent)
    : folder_dialog_(parent), dispatcher_(*this, CommandContext{std::string(kAppVersion)}) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bridge",
                                                                         nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::bridge",
                   G_CALLBACK(&BridgeTransport::on_message), this);
}

gboolean BridgeTransport::on_message(WebKitUserContentManager *, JSCValue *message,
                                     WebKitScriptMessageReply *reply, gpointer self) {
  static_cast<BridgeTransport *>(self)->handle(message, reply);
  return TRUE;
}

void BridgeTransport::handle(JSCValue *message, WebKitScriptMessageReply *reply) {
  ReplyPtr held(webkit_script_message_reply_ref(reply));
  auto context = take_ref(jsc_value_get_context(message));
  GCharPtr json_text(jsc_value_to_json(message, 0));
  const auto call = nlohmann::json::parse(json_text ? json_text.get() : "null", nullptr, false);
  const nlohmann::json *name = call.is_object() && call.contains("cmd") ? &call["cmd"] : nullptr;
  if (name == nullptr || !name->is_string()) {
    send_reply(held.get(), context.get(), {false, "invalid bridge message: missing cmd"});
    return;
  }
  const nlohmann::json args = call.contains("args") ? call["args"] : nlohmann::json::object();
  auto shared_reply = std::make_shared<ReplyPtr>(std::move(held));
  auto shared_context = std::make_shared<GObjectPtr<JSCContext>>(std::move(context));
  dispatcher_.dispatch(name->get<std::string>(), args,
                       [shared_reply, shared_context](const Reply &answer) {
                         send_reply(shared_reply->get(), shared_context->get(), answer);
                       });
}

void BridgeTransport::post_to_main(std::function<void()> task) {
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

void BridgeTransport::choose_folder(std::function<void(std::optional<std::string>)> done) {
  folder_dialog_.choose(std::move(done));
}
