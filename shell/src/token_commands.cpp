/*
 * Registers the token operations as asynchronous commands. Each handler moves its reply into a
 * callback for the token store, so it may return before the answer exists. The store is captured
 * by reference and must outlive the handlers.
 */
#include "token_commands.hpp"

namespace tavelo {
namespace {

// Adapts a command reply to the callback the token store expects: success answers null, and
// failure passes the error text on.
credential_store::done_reply null_when_done(command_reply reply) {
  return [reply = std::move(reply)](std::expected<void, std::string> done) {
    if (!done) return reply(std::unexpected(std::move(done.error())));
    reply(nullptr);
  };
}

}  // namespace
void add_token_commands(command_dispatcher& dispatcher, token_store& tokens) {
  // The program's own commands: the bridge already limits them to the application's content.
  dispatcher.add({
      .name = "store_token",
      .args = {{.name = "key", .kind = arg_kind::text}, {.name = "value", .kind = arg_kind::text}},
      .scope = command_scope::own,
      .handler =
          [&tokens](const command_args& args, command_reply reply) {
            tokens.store(args.text("key"), args.text("value"), null_when_done(std::move(reply)));
          },
  });
  dispatcher.add({
      .name = "get_token",
      .args = {{.name = "key", .kind = arg_kind::text}},
      .scope = command_scope::own,
      .handler =
          [&tokens](const command_args& args, command_reply reply) {
            tokens.get(args.text("key"), [reply = std::move(reply)](auto found) {
              if (!found) return reply(std::unexpected(std::move(found.error())));
              // found holds an optional inside an expected, hence the two dereferences. A token
              // that does not exist answers null, whereas a failed lookup has already answered
              // with an error.
              reply(*found ? nlohmann::json(**found) : nlohmann::json(nullptr));
            });
          },
  });
  dispatcher.add({
      .name = "clear_tokens",
      .args = {},
      .scope = command_scope::own,
      .handler = [&tokens](const command_args&,
                           command_reply reply) { tokens.clear(null_when_done(std::move(reply))); },
  });
}

}  // namespace tavelo
