#include "command_bridge.hpp"

#include <fmt/core.h>

#include <array>
#include <random>

namespace tavelo {
namespace {

// 128 random bits: not guessable by a frame that tries.
constexpr std::size_t frame_key_words = 4;
constexpr std::string_view key_placeholder = "@KEY@";

// The promise of postMessage resolves with the envelope text; a rejection of postMessage itself
// (the handler went away) is turned into an Error as well, so callers always see Error objects.
// The channel's functions are taken before any page script runs, so later changes to the
// page's globals cannot see the key.
constexpr std::string_view script_template = R"js((() => {
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tavelo;
  if (!channel || window.__TAVELO__) return;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const key = "@KEY@";
  const asError = (reason) => (reason instanceof Error ? reason : new Error(String(reason)));
  const invoke = (command, args) => {
    if (typeof command !== "string") return Promise.reject(new Error("the command name must be a string"));
    let message;
    try {
      message = stringify({ key, command, args: args === undefined ? null : args });
    } catch (reason) {
      return Promise.reject(new Error("the arguments cannot be sent: " + asError(reason).message));
    }
    return post(message).then(
      (text) => {
        const reply = parse(text);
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

void refuse(const std::function<void(std::string)>& send, std::string message) {
  send(envelope(std::unexpected(std::move(message))));
}

}  // namespace

std::string new_frame_key() {
  std::random_device source;
  std::array<std::uint32_t, frame_key_words> words{};
  for (auto& word : words) word = source();
  return fmt::format("{:08x}{:08x}{:08x}{:08x}", words[0], words[1], words[2], words[3]);
}

std::string command_bridge::page_script() const {
  std::string script(script_template);
  script.replace(script.find(key_placeholder), key_placeholder.size(), frame_key_);
  return script;
}

void command_bridge::receive(std::string_view window, const page_state& page, std::string_view message,
                             std::function<void(std::string)> send) const {
  auto caller = page.caller();
  if (!caller) return refuse(send, caller.error());
  if (!is_local_content(config_, *caller)) {
    return refuse(send, fmt::format("native commands are not available to {}", *caller));
  }
  auto parsed = nlohmann::json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return refuse(send, "malformed command message");
  auto key = parsed.find("key");
  if (key == parsed.end() || !key->is_string() || key->get<std::string>() != frame_key_) {
    return refuse(send, "native commands are available only through window.__TAVELO__ of the app's own page");
  }
  if (!parsed.contains("command") || !parsed["command"].is_string()) return refuse(send, "malformed command message");
  auto args = parsed.contains("args") ? parsed["args"] : nlohmann::json();
  dispatcher_.dispatch(window, parsed["command"].get<std::string>(), args,
                       [send = std::move(send)](command_result result) { send(envelope(result)); });
}

}  // namespace tavelo
