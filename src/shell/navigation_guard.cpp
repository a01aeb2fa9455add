/*
 * Settles a web view's policy decisions by the requested URI: navigations to app pages go ahead
 * and others are ignored with a line on stderr. New windows are ignored whatever their URI, and
 * other decisions go back to WebKit. The handler keeps no state.
 */
#include "shell/navigation_guard.hpp"

#include "app/page_origin.hpp"

#include <cstdio>

namespace {

const char *requested_uri(WebKitPolicyDecision *decision) {
  WebKitNavigationAction *action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest *request = webkit_navigation_action_get_request(action);
  return request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
}

gboolean on_decide_policy(WebKitWebView *, WebKitPolicyDecision *decision,
                          WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
  case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
    const char *uri = requested_uri(decision);
    // A navigation without a request has no URI and is refused like a foreign one.
    if (uri != nullptr && is_app_page_uri(uri)) {
      webkit_policy_decision_use(decision);
    } else {
      std::fprintf(stderr, "velmora: refused a navigation away from the app's pages\n");
      webkit_policy_decision_ignore(decision);
    }
    // TRUE tells WebKit that the decision was settled here.
    return TRUE;
  }
  case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
    webkit_policy_decision_ignore(decision);
    return TRUE;
  case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
  default:
    return FALSE; // only app pages get this far; WebKit's own handling applies
  }
}

} // namespace

void keep_to_app_pages(WebKitWebView *view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}
