#include "command_bridge.hpp"

#include <fmt/core.h>

namespace tavelo {
namespace {

// The promise of postMessage resolves with the envelope text; a rejection of postMessage itself
// (the handler went away) is turned into an Error as well, so callers always see Error objects.
constexpr std::string_view script = R"js((() => {
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tavelo;
  if (!channel || window.__TAVELO__) return;
  const asError = (reason) => (reason instanceof Error ? reason : new Error(String(reason)));
  const invoke = (command, args) => {
    if (typeof command !== "string") return Promise.reject(new Error("the command name must be a string"));
    let message;
    try {
      message = JSON.stringify({ command, args: args === undefined ? null : args });
    } catch (reason) {
      return Promise.reject(new Error("the arguments cannot be sent: " + asError(reason).message));
    }
    return channel.postMessage(message).then(
      (text) => {
        const reply = JSON.parse(text);
        if (reply.ok) return reply.value === undefined ? null : reply.value;
        throw new Error(reply.error);
      },
      (reason) => { throw asError(reason); });
  };
  Object.defineProperty(window, "__TAVELO__", {
    value: Object.freeze({ invoke }), enumerable: false, configurable: false, writable: false,
  });
})();)js";

std::string envelope(const command_result& result) {
  nlohmann::json reply;
  if (result) {
    reply = {{"ok", true}, {"value", *result}};
  } else {
    reply = {{"ok", false}, {"error", result.error()}};
  }
  // Invalid UTF-8 in a value must not make the reply itself fail.
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string_view bridge_script() { return script; }

void command_bridge::receive(std::string_view window, std::string_view page_url, std::string_view message,
                             std::function<void(std::string)> send) const {
  if (!is_local_content(config_, page_url)) {
    send(envelope(std::unexpected(fmt::format("native commands are not available to {}", page_url))));
    return;
  }
  auto parsed = nlohmann::json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("command") || !parsed["command"].is_string()) {
    send(envelope(std::unexpected(std::string("malformed command message"))));
    return;
  }
  auto args = parsed.contains("args") ? parsed["args"] : nlohmann::json();
  dispatcher_.dispatch(window, parsed["command"].get<std::string>(), args,
                       [send = std::move(send)](command_result result) { send(envelope(result)); });
}

}  // namespace tavelo
