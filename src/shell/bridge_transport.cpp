#include "shell/bridge_transport.hpp"

#include "app/identity.hpp"
#include "app/page_origin.hpp"
#include "bridge/bridge_message.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/user_folders.hpp"
#include "shell/main_loop.hpp"

#include <memory>
#include <string_view>
#include <variant>

namespace {

constexpr std::string_view kForeignSenderRejection =
    "bridge call refused: only the app's own pages (velmora://localhost) may call commands";

struct ReplyRef {
  void operator()(WebKitScriptMessageReply *reply) const {
    webkit_script_message_reply_unref(reply);
  }
};
using ReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ReplyRef>;

// A record crosses to the page as its JSON text, one string, which the page's bridge doorway
// parses. Handing the page a value tree instead makes WebKit copy it field by field across the
// process boundary and build it on the page's thread: for a 10,000-entry listing that costs
// ten times the listing itself.
void send_reply(WebKitScriptMessageReply *reply, JSCContext *context, const Reply &answer) {
  if (!answer.resolved) {
    webkit_script_message_reply_return_error_message(reply, answer.text.c_str());
    return;
  }
  // JSON text holds no NUL byte (the serializer escapes it), so the C string is all of it.
  auto value = adopt_ref(jsc_value_new_string(context, answer.text.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
}

// The saved sessions' database under the user's state folder ($XDG_STATE_HOME, by default
// ~/.local/state), "" (none saved) without one; the session writer makes the folder on first use.
std::string sessions_database_path() {
  const auto state = user_state_folder();
  return state ? (*state / "velmora" / "sessions.sqlite3").string() : std::string();
}

// Runs in the page with `name` and `detail` (texts) as its arguments; the detail's JSON becomes
// the event's detail, so no text of the backend is ever read as script.
constexpr const char *kDispatchEvent =
    "window.dispatchEvent(new CustomEvent(name, { detail: JSON.parse(detail) }));";

void dispatch_page_event(WebKitWebView *view, const std::string &name, const std::string &detail) {
  const char *page = webkit_web_view_get_uri(view);
  if (page == nullptr || !is_app_page_uri(page)) {
    return;
  }
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "name", "s", name.c_str());
  g_variant_dict_insert(&arguments, "detail", "s", detail.c_str());
  // The call takes the floating dictionary; what the script returns is not waited for.
  webkit_web_view_call_async_javascript_function(view, kDispatchEvent, -1,
                                                 g_variant_dict_end(&arguments), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

} // namespace

BridgeTransport::BridgeTransport(WebKitWebView *view, GtkWindow *parent,
                                 OpenRequests &open_requests, PreviewScheduler &previews)
    : folder_dialog_(parent), open_requests_(open_requests),
      event_target_(std::make_shared<WebKitWebView *>(view)),
      dispatcher_(*this, CommandContext{std::string(kAppVersion), sessions_database_path()},
                  previews),
      view_(view) {
  WebKitUserContentManager *manager = webkit_web_view_get_user_content_manager(view);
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
  // The message handler carries no sender; the view is the only one using this manager, and
  // what it shows is the page that sent the message.
  const char *sender = webkit_web_view_get_uri(view_);
  if (sender == nullptr || !is_app_page_uri(sender)) {
    send_reply(held.get(), context.get(), {false, std::string(kForeignSenderRejection)});
    return;
  }
  // The page posts each call as JSON text; a value tree (from a script of its own making) is
  // written out as JSON here.
  GCharPtr json_text(jsc_value_is_string(message) ? jsc_value_to_string(message)
                                                  : jsc_value_to_json(message, 0));
  auto parsed = parse_bridge_message(json_text ? json_text.get() : "null");
  if (auto *rejection = std::get_if<std::string>(&parsed)) {
    send_reply(held.get(), context.get(), {false, std::move(*rejection)});
    return;
  }
  json_text.reset(); // the text of a photo's base64 is not kept beside its parsed copy
  BridgeCall &call = std::get<BridgeCall>(parsed);
  auto shared_reply = std::make_shared<ReplyPtr>(std::move(held));
  auto shared_context = std::make_shared<GObjectPtr<JSCContext>>(std::move(context));
  dispatcher_.dispatch(call.name, std::move(call.args),
                       [shared_reply, shared_context](const Reply &answer) {
                         send_reply(shared_reply->get(), shared_context->get(), answer);
                       });
}

void BridgeTransport::post_to_main(std::function<void()> task) {
  run_on_main_loop(std::move(task));
}

void BridgeTransport::choose_folder(std::function<void(std::optional<std::string>)> done) {
  folder_dialog_.choose(std::move(done));
}

std::optional<std::vector<std::string>> BridgeTransport::take_open_request() {
  return open_requests_.take();
}

void BridgeTransport::send_event(std::string_view name, std::string detail_json) {
  run_on_main_loop([target = std::weak_ptr<WebKitWebView *>(event_target_),
                    name = std::string(name), detail = std::move(detail_json)] {
    if (const auto view = target.lock()) {
      dispatch_page_event(*view, name, detail);
    }
  });
}
