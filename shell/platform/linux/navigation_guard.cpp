/*
 * Puts a web view's navigations and new-window requests to the navigation policy and carries out
 * the verdict: let the engine load the address, pass it to the link opener, or drop it.
 * guard_navigation attaches the handler together with a small record of the configuration and
 * opener. The handler reads that record for each such decision.
 */
#include "navigation_guard.hpp"

#include <cstdio>
#include <string>

#include "navigation_policy.hpp"

namespace tavelo::linux_shell {
namespace {

struct guard {
  const app_config& config;
  link_opener& opener;
};

void report_failed_opening(std::expected<void, std::string> opened) {
  // The page asked nothing and waits for nothing: the reason can only go to the log.
  if (!opened) std::fprintf(stderr, "tavelo: %s\n", opened.error().c_str());
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  // Responses (what a load returns) keep the engine's own handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  const auto& rules = *static_cast<guard*>(data);
  // This cast fits only the two action types; a response decision is another class, so the early
  // return must stay above it.
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string url = uri ? uri : "";
  navigation_request request{
      .url = url,
      .target = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? navigation_target::new_window
                                                                      : navigation_target::frame,
      .user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE,
  };
  switch (decide_navigation(rules.config, request)) {
    case navigation_verdict::load:
      webkit_policy_decision_use(decision);
      break;
    case navigation_verdict::open_outside:
      webkit_policy_decision_ignore(decision);
      rules.opener.open(url, report_failed_opening);
      break;
    case navigation_verdict::refuse:
      webkit_policy_decision_ignore(decision);
      break;
  }
  // TRUE tells WebKit the decision is answered here, so each verdict has to call use or ignore
  // first.
  return TRUE;
}

}  // namespace

void guard_navigation(WebKitWebView* view, const app_config& config, link_opener& opener) {
  // The closure owns the guard: GLib runs the lambda once the handler is disconnected or the view
  // is finalized.
  g_signal_connect_data(
      view, "decide-policy", G_CALLBACK(on_decide_policy), new guard{config, opener},
      [](gpointer data, GClosure*) { delete static_cast<guard*>(data); }, GConnectFlags{});
}

}  // namespace tavelo::linux_shell
