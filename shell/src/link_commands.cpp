/*
 * Registers one asynchronous command that admits a URL only if it passes the external-link rule,
 * then lets the opener's callback answer with null or the opener's error.
 */
#include "link_commands.hpp"

#include <fmt/core.h>

#include "navigation_policy.hpp"

namespace tavelo {

// The handler holds opener by reference, so opener must outlive the registered command.
void add_link_commands(command_dispatcher& dispatcher, link_opener& opener) {
  // The program's own command, like the token commands: links are part of the interface itself.
  dispatcher.add({
      .name = "open_url",
      .args = {{.name = "url", .kind = arg_kind::text}},
      .scope = command_scope::own,
      .handler =
          [&opener](const command_args& args, command_reply reply) {
            auto url = args.text("url");
            if (!is_external_link(url)) {
              return reply(std::unexpected(
                  fmt::format("`open_url` opens only http, https, mailto and tel addresses, not {}", url)));
            }
            // The reply moves into the callback, because the opener may finish after this handler
            // has returned.
            opener.open(url, [reply = std::move(reply)](std::expected<void, std::string> opened) {
              if (!opened) return reply(std::unexpected(std::move(opened.error())));
              reply(nullptr);
            });
          },
  });
}

}  // namespace tavelo
